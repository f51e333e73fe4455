// The task lists of the open profile in memory.

// The open profile's task lists, and what the task screens show of them.
export const tasksState = {
  tasks: [],
  activeTaskFilter: 'all',
  taskSearchQuery: '',
  taskTagFilter: '',
  activeTaskGroupId: null,
};

export function findTaskGroup(groupId) {
  return tasksState.tasks.find((g) => g.id === groupId) || null;
}
