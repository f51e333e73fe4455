import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sidebarDragWidth, listDragWidth, expandButtonsVisibility } from '../../src/page/layout/rules.js';

test('dragging the sidebar handle snaps to the rail and stops at 400', () => {
  const cases = [
    [100, '60px', true],
    [119, '60px', true],
    [120, '120px', false],
    [130, '130px', false],
    [350, '350px', false],
    [900, '400px', false],
  ];
  for (const [x, width, collapsed] of cases) {
    assert.deepEqual(sidebarDragWidth(x), { width, collapsed }, `x=${x}`);
  }
});

test('dragging the list handle measures from the sidebar and stops at 500', () => {
  const cases = [
    [300, 260, '0px', true],
    [309, 260, '0px', true],
    [310, 260, '50px', false],
    [580, 260, '320px', false],
    [900, 260, '500px', false],
    [100, 60, '0px', true],
  ];
  for (const [x, side, width, collapsed] of cases) {
    assert.deepEqual(listDragWidth(x, side), { width, collapsed }, `x=${x} sidebar=${side}`);
  }
});

test('expand buttons follow the collapsed columns', () => {
  assert.deepEqual(expandButtonsVisibility(true, true), { sidebarAlt: true, sidebarInList: false, list: true });
  assert.deepEqual(expandButtonsVisibility(true, false), { sidebarAlt: false, sidebarInList: true, list: false });
  assert.deepEqual(expandButtonsVisibility(false, true), { sidebarAlt: false, sidebarInList: false, list: true });
  assert.deepEqual(expandButtonsVisibility(false, false), { sidebarAlt: false, sidebarInList: false, list: false });
});
