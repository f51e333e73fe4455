// "Latest request wins": work of one kind that waits (for a command, for the
// next batch) asks, after each wait, whether a newer start has overtaken it,
// and stops when one has.

// Each start() hands out a check that answers true until the next start().
export function latestRequest() {
  let latest = 0;
  return {
    start() {
      const mine = ++latest;
      return () => mine === latest;
    },
  };
}
