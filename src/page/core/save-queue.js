// The one queue every document save goes through.

import { sessionToken } from './session.js';

// All document saves (notes, index, task lists) go through this one queue,
// in the order they were asked for: a note's file is written before the
// index that describes it, and nothing of a session is written after that
// session ended (the lock waits for the queue first).
let saveChain = Promise.resolve();

const SESSION_ENDED = 'The profile was locked before this save ran';

export function enqueueSave(job) {
  const token = sessionToken();
  const run = saveChain.then(() => {
    if (token !== sessionToken()) throw SESSION_ENDED;
    return job();
  });
  saveChain = run.catch(() => {});
  return run;
}

// Resolves once every save queued so far has finished.
export function whenSavesSettled() {
  return saveChain;
}
