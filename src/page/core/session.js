// Who is signed in, and the session every open of a profile runs in.

// The profile record as it stands before a profile is open.
export function blankProfileInfo() {
  return { username: '', avatar: null, theme: 'light', trash_retention: 90, auto_lock_time: 0 };
}

// Who is signed in: the open profile's name and its clear record.
export const session = {
  isAuthenticated: false,
  currentProfile: '',
  profileInfo: blankProfileInfo(),
};

// Every open of a profile runs in one session; leaving the profile ends it.
// A flow that awaited something (a command, a dialog) checks its session
// token afterwards and stops when the profile was locked or switched
// meanwhile, so it never acts on the profile that is open now.
let sessionEpoch = 0;

export function sessionToken() {
  return sessionEpoch;
}

export function sessionActive(token) {
  return token === sessionEpoch && session.isAuthenticated;
}

// Ends the current session: queued saves of it are dropped from now on.
export function endSession() {
  sessionEpoch += 1;
}
