import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DEFAULT_TASKS,
  seedTaskGroups,
  makeTaskGroupId,
  makeSubtaskId,
  normalizeTaskTitle,
  newTaskGroup,
  newSubtask,
  isTaskColor,
  taskColorForStyle,
  nextSubtaskStatus,
  setSubtaskStatus,
  cycleSubtaskStatus,
  isTaskGroupCompleted,
  isTaskGroupActive,
  taskGroupProgress,
  countTaskItems,
  collectTaskTags,
  filterTaskGroups,
  orderSubtasksForDetails,
  trashTaskGroup,
  restoreTaskGroup,
  formatDuration,
  parseTaskGroups,
} from '../../src/page/tasks/rules.js';

const sub = (status, extra = {}) => ({ id: `s_${Math.random()}`, title: status, status, ...extra });
const group = (id, created_at, subs, extra = {}) => ({
  id,
  title: id,
  tag: '',
  color: '#10b981',
  created_at,
  subtasks: subs,
  ...extra,
});

test('seed lists: five lists, newest last, with the fixed counts', () => {
  const seeds = seedTaskGroups(100000);
  assert.deepEqual(
    seeds.map((g) => g.id),
    ['group_const_1', 'group_const_2', 'group_const_3', 'group_const_4', 'group_const_5'],
  );
  assert.deepEqual(
    seeds.map((g) => g.created_at),
    [95000, 96000, 97000, 98000, 99000],
  );
  assert.deepEqual(countTaskItems(seeds), { total: 9, completed: 5, pending: 4 });
  assert.equal(filterTaskGroups(seeds)[0].title, 'Branding & Package');
  assert.deepEqual(seeds[0].subtasks[0], {
    id: 'sub_const_1_1',
    title: 'Offline-only storage with highest security encryption (AES-256-GCM) using user-managed master keys',
    status: 'completed',
  });
  assert.deepEqual(Object.keys(seeds[1]), ['id', 'title', 'tag', 'color', 'created_at', 'subtasks']);
  assert.deepEqual(
    seeds.map((g) => [g.tag, g.color]),
    [
      ['Security', '#10b981'],
      ['Editor', '#3b82f6'],
      ['Tasks', '#8b5cf6'],
      ['Design', '#f59e0b'],
      ['Distribution', '#ef4444'],
    ],
  );
});

test('seed lists are fresh deep copies: changes to one seeding never reach the next', () => {
  const first = seedTaskGroups(5000);
  first[0].title = 'Changed';
  first[0].subtasks[0].status = 'pending';
  first[0].subtasks.push(sub('pending'));
  trashTaskGroup(first[1], 1);
  first.pop();
  const second = seedTaskGroups(5000);
  assert.equal(second.length, 5);
  assert.equal(second[0].title, 'Security & Encryption');
  assert.equal(second[0].subtasks.length, 2);
  assert.equal(second[0].subtasks[0].status, 'completed');
  assert.equal(second[1].is_trashed, undefined);
  assert.notEqual(second[0].subtasks, first[0].subtasks);
  assert.ok(Object.isFrozen(DEFAULT_TASKS) && Object.isFrozen(DEFAULT_TASKS[0]));
});

test('ids: kind prefix, time, and up to 7 or 3 base-36 characters', () => {
  assert.equal(
    makeTaskGroupId(1700000000000, 0.123456789),
    `group_1700000000000_${(0.123456789).toString(36).slice(2, 9)}`,
  );
  assert.match(makeTaskGroupId(1, Math.random()), /^group_1_[0-9a-z]{1,7}$/);
  assert.match(makeSubtaskId(2, Math.random()), /^sub_2_[0-9a-z]{1,3}$/);
  assert.equal(makeSubtaskId(3, 0.5), 'sub_3_i');
  assert.equal(makeTaskGroupId(3, 0), 'group_3_');
});

test('titles are trimmed, refused when empty, first character upper-cased', () => {
  const cases = [
    ['  write book ', 'Write book'],
    ['', null],
    ['   ', null],
    [null, null],
    ['élan', 'Élan'],
    ['a\nb', 'A\nb'],
    ['1 thing', '1 thing'],
  ];
  for (const [input, want] of cases) assert.equal(normalizeTaskTitle(input), want, JSON.stringify(input));
});

test('a new list and a new item carry their fields in order', () => {
  const g = newTaskGroup({ title: 'Groceries', tag: '  Home ', color: '#AABBCC' }, 42, 0.5);
  assert.deepEqual(g, {
    id: 'group_42_i',
    title: 'Groceries',
    tag: 'Home',
    color: '#aabbcc',
    created_at: 42,
    subtasks: [],
  });
  assert.equal(newTaskGroup({ title: 'X', tag: '', color: 'red' }, 1, 0.5).color, '#10b981');
  const s = newSubtask('Milk', 43, 0.5);
  assert.deepEqual(s, { id: 'sub_43_i', title: 'Milk', status: 'pending', created_at: 43, completed_at: null });
  assert.deepEqual(Object.keys(s), ['id', 'title', 'status', 'created_at', 'completed_at']);
});

test('colours reach a style only as "#" and six hex digits', () => {
  const cases = [
    ['#10b981', '#10b981'],
    ['#ABCDEF', '#ABCDEF'],
    [undefined, 'var(--accent)'],
    ['', 'var(--accent)'],
    [null, 'var(--accent)'],
    ['red', '#10b981'],
    ['#fff', '#10b981'],
    ['#1234567', '#10b981'],
    ['#12345g', '#10b981'],
    ['#000000; background-image: url(http://x/)', '#10b981'],
    ['url(javascript:1)', '#10b981'],
    [0x10b981, '#10b981'],
  ];
  for (const [input, want] of cases) assert.equal(taskColorForStyle(input), want, String(input));
  assert.equal(isTaskColor('#10b981\n'), false);
});

test('status cycle: pending, in progress, completed, pending; completed_at only while completed', () => {
  assert.equal(nextSubtaskStatus('pending'), 'in_progress');
  assert.equal(nextSubtaskStatus('in_progress'), 'completed');
  assert.equal(nextSubtaskStatus('completed'), 'pending');
  assert.equal(nextSubtaskStatus('bogus'), 'in_progress');
  const s = { id: 'a', title: 'A', status: 'pending', created_at: 1, completed_at: null };
  assert.deepEqual(cycleSubtaskStatus(s, 10), { ...s, status: 'in_progress', completed_at: null });
  assert.deepEqual(cycleSubtaskStatus(s, 20), { ...s, status: 'completed', completed_at: 20 });
  assert.deepEqual(cycleSubtaskStatus(s, 30), { ...s, status: 'pending', completed_at: null });
  // The checkbox jumps straight between pending and completed.
  const seed = { id: 'sub_const_1_1', title: 'T', status: 'in_progress' };
  assert.equal(setSubtaskStatus(seed, 'completed', 99).completed_at, 99);
  assert.equal(setSubtaskStatus(seed, 'pending', 100).completed_at, null);
});

test('derived list states and progress', () => {
  const cases = [
    { subs: [], completed: false, progress: { total: 0, completed: 0, pct: 0 } },
    { subs: [sub('completed')], completed: true, progress: { total: 1, completed: 1, pct: 100 } },
    { subs: [sub('completed'), sub('in_progress')], completed: false, progress: { total: 2, completed: 1, pct: 50 } },
    {
      subs: [sub('completed'), sub('pending'), sub('pending')],
      completed: false,
      progress: { total: 3, completed: 1, pct: 33 },
    },
    {
      subs: [sub('completed'), sub('completed'), sub('pending')],
      completed: false,
      progress: { total: 3, completed: 2, pct: 67 },
    },
    { subs: undefined, completed: false, progress: { total: 0, completed: 0, pct: 0 } },
  ];
  for (const c of cases) {
    const g = group('g', 1, c.subs);
    assert.equal(isTaskGroupCompleted(g), c.completed);
    assert.equal(isTaskGroupActive(g), !c.completed);
    assert.deepEqual(taskGroupProgress(g), c.progress);
  }
});

test('counts cover every item of the lists not in the trash', () => {
  const groups = [
    group('a', 1, [sub('completed'), sub('pending'), sub('in_progress')]),
    group('b', 2, [sub('completed')], { is_trashed: true, trashed_at: 5 }),
    group('c', 3, [sub('completed')], { is_trashed: false }),
    group('d', 4, undefined),
  ];
  assert.deepEqual(countTaskItems(groups), { total: 4, completed: 2, pending: 2 });
  assert.deepEqual(countTaskItems([]), { total: 0, completed: 0, pending: 0 });
});

test('filters: status, search, tag, newest first', () => {
  const empty = group('empty', 10, []);
  const done = group('done', 20, [sub('completed')], { title: 'Groceries Today', tag: 'Home' });
  const half = group('half', 30, [sub('completed'), sub('pending')], { title: 'Write Book', tag: 'Work' });
  const trashed = group('gone', 40, [sub('completed')], { is_trashed: true, trashed_at: 1, tag: 'Old' });
  const noTime = group('notime', undefined, [sub('pending')], { tag: 'Home' });
  const all = [empty, done, half, trashed, noTime];
  const ids = (opts) => filterTaskGroups(all, opts).map((g) => g.id);
  assert.deepEqual(ids({ filter: 'all' }), ['half', 'done', 'empty', 'notime']);
  assert.deepEqual(ids({ filter: 'something' }), ['half', 'done', 'empty', 'notime']);
  assert.deepEqual(ids({ filter: 'pending' }), ['half', 'empty', 'notime']);
  assert.deepEqual(ids({ filter: 'completed' }), ['done']);
  assert.deepEqual(ids({ filter: 'trash' }), ['gone']);
  assert.deepEqual(ids({ filter: 'all', query: 'book' }), ['half']);
  assert.deepEqual(ids({ filter: 'all', query: 'o' }), ['half', 'done', 'notime']);
  assert.deepEqual(ids({ filter: 'all', tag: 'Home' }), ['done', 'notime']);
  assert.deepEqual(ids({ filter: 'all', tag: 'home' }), []);
  assert.deepEqual(ids({ filter: 'pending', query: 'groceries' }), []);
  // Completing the only item of an empty-then-filled list moves it to "completed".
  empty.subtasks.push(sub('pending'));
  cycleSubtaskStatus(empty.subtasks[0], 1);
  cycleSubtaskStatus(empty.subtasks[0], 2);
  assert.deepEqual(ids({ filter: 'completed' }), ['done', 'empty']);
  // Equal times keep stored order.
  assert.deepEqual(
    filterTaskGroups([group('x', 5, []), group('y', 5, [])]).map((g) => g.id),
    ['x', 'y'],
  );
});

test('tags of the lists not in the trash, in order of first use', () => {
  const groups = [
    group('a', 1, [], { tag: 'Work' }),
    group('b', 2, [], { tag: '' }),
    group('c', 3, [], { tag: 'Home' }),
    group('d', 4, [], { tag: 'Work' }),
    group('e', 5, [], { tag: 'Old', is_trashed: true }),
    group('f', 6, [], { tag: undefined }),
  ];
  assert.deepEqual(collectTaskTags(groups), ['Work', 'Home']);
});

test('detail order: open items first, completed last, each in stored order', () => {
  const subs = [
    sub('completed', { id: 1 }),
    sub('pending', { id: 2 }),
    sub('completed', { id: 3 }),
    sub('in_progress', { id: 4 }),
  ];
  assert.deepEqual(
    orderSubtasksForDetails(subs).map((s) => s.id),
    [2, 4, 1, 3],
  );
});

test('trash and restore: restore sets is_trashed false and removes trashed_at', () => {
  const g = group('a', 1, []);
  trashTaskGroup(g, 777);
  assert.equal(g.is_trashed, true);
  assert.equal(g.trashed_at, 777);
  restoreTaskGroup(g);
  assert.equal(g.is_trashed, false);
  assert.equal('trashed_at' in g, false);
  assert.equal(JSON.stringify(g).includes('trashed_at'), false);
});

test('formatDuration', () => {
  const cases = [
    [undefined, ''],
    [null, ''],
    [0, ''],
    [-5, ''],
    [NaN, ''],
    [500, '< 1s'],
    [999, '< 1s'],
    [1000, '1s'],
    [59999, '59s'],
    [61000, '1m 1s'],
    [3600000, '1h'],
    [3661000, '1h 1m'],
    [86400000, '1d'],
    [90061000, '1d 1h 1m'],
    [86401000, '1d'],
    [86460000, '1d 1m'],
    [3 * 86400000 + 5000, '3d'],
  ];
  for (const [ms, want] of cases) assert.equal(formatDuration(ms), want, String(ms));
});

test('stored text: lists are kept, empty or null reads as no lists, damaged text is refused', () => {
  assert.deepEqual(parseTaskGroups('[]'), []);
  assert.deepEqual(parseTaskGroups('null'), []);
  assert.deepEqual(parseTaskGroups('[{"id":"a","title":"A"}]'), [{ id: 'a', title: 'A' }]);
  for (const bad of ['', '{', '{}', '"x"', '3', '[1]', '[null]', '[[]]']) {
    assert.throws(() => parseTaskGroups(bad), undefined, bad);
  }
});
