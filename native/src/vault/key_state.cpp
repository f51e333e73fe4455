/*
 * Guards every access to AppState's key with its mutex. Storing and clearing both wipe the held
 * bytes before dropping them, and reading returns a HeldKey built from the key along with the
 * profile directory it was stored for.
 */
#include "key_state.h"

namespace tisko::vault {

namespace {
// Called only with state.mutex already held, by both store_key and clear_key.
void wipe_held(AppState& state) {
    if (state.key) wipe(state.key->data(), state.key->size());
    state.key.reset();
    state.key_profile.clear();
}
}  // namespace

Result<HeldKey> current_key(AppState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.key) return Fail{"App is locked"};
    return HeldKey{SecretKey(*state.key), state.key_profile};
}

bool is_locked(AppState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.key.has_value();
}

void store_key(AppState& state, const KeyBytes& key, const std::string& profile_dir) {
    std::lock_guard<std::mutex> lock(state.mutex);
    wipe_held(state);
    state.key = key;
    state.key_profile = profile_dir;
}

void clear_key(AppState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    wipe_held(state);
}

}  // namespace tisko::vault
