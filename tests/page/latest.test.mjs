import { test } from 'node:test';
import assert from 'node:assert/strict';
import { latestRequest } from '../../src/page/core/latest.js';

test('only the check of the latest start answers true, however often it is asked', () => {
  const openings = latestRequest();
  const first = openings.start();
  assert.equal(first(), true);
  const second = openings.start();
  assert.deepEqual([first(), second(), first(), second()], [false, true, false, true]);
  const third = openings.start();
  assert.deepEqual([first(), second(), third()], [false, false, true]);
  // Another kind of work counts its own starts.
  const saves = latestRequest();
  const save = saves.start();
  assert.deepEqual([third(), save()], [true, true]);
  saves.start();
  assert.deepEqual([third(), save()], [true, false]);
});
