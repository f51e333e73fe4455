// Access to AppState's key. The lock is held only to copy, set or clear it.
#pragma once

#include <string>

#include "crypto.h"
#include "vault/dispatch.h"
#include "base/result.h"

namespace tisko::vault {

struct HeldKey {
    SecretKey key;
    std::string profile_dir;  // whose key it is
};

// A copy of the held key, or "App is locked".
Result<HeldKey> current_key(AppState& state);
bool is_locked(AppState& state);
// Replaces whatever key was held (the old one is wiped).
void store_key(AppState& state, const KeyBytes& key, const std::string& profile_dir);
void clear_key(AppState& state);

}  // namespace tisko::vault
