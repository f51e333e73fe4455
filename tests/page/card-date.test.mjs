import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatCardDate } from '../../src/page/notes/rules.js';

test('card dates read as toLocaleDateString with month, day and year gives them', () => {
  const opts = { month: 'short', day: 'numeric', year: 'numeric' };
  for (const ms of [0, 1700000000000, 1765700000000, -86400000, 8.64e15, -8.64e15]) {
    assert.equal(formatCardDate(ms), new Date(ms).toLocaleDateString(undefined, opts), String(ms));
  }
  // Times the list cannot show as dates.
  assert.equal(formatCardDate(8.64e15 + 1), 'Invalid Date');
  assert.equal(formatCardDate(1e300), 'Invalid Date');
  assert.equal(formatCardDate(undefined), new Date(0).toLocaleDateString(undefined, opts));
  assert.equal(formatCardDate('1700000000000'), new Date(0).toLocaleDateString(undefined, opts));
});
