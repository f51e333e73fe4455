// The command bridge to the native program.

// The command bridge, taken once. Null when the page is not shown by the shell.
const shellBridge =
  typeof window !== 'undefined' && window.NativeShell && typeof window.NativeShell.invoke === 'function'
    ? window.NativeShell
    : null;

// The failure of a command as the one text the page shows.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// `invoke(name, args)`: a promise of the command's JSON result, rejected with
// the command's error text (always a string).
export const invoke = shellBridge
  ? (name, args = {}) =>
      Promise.resolve()
        .then(() => shellBridge.invoke(name, args))
        .catch((err) => {
          throw errorText(err);
        })
  : null;
