// The bodies of the vault's commands, after dispatch has taken their
// arguments. Each answers the JSON text of its answer or its error text.
#pragma once

#include <string>
#include <string_view>

#include "crypto.h"
#include "vault/dispatch.h"
#include "key_state.h"
#include "records.h"
#include "base/result.h"

namespace tisko::vault {

using Answer = Result<std::string>;

Answer list_profiles(const CommandContext& ctx);
Answer delete_profile(const CommandContext& ctx, std::string_view profile);
Answer has_keys(const CommandContext& ctx, std::string_view profile);

Answer init_keys(const CommandContext& ctx, std::string_view profile, std::string_view password);
Answer unlock(const CommandContext& ctx, std::string_view profile, std::string_view password);

Answer save_note(const CommandContext& ctx, std::string_view profile, std::string_view note_id, std::string_view text);
Answer load_note(const CommandContext& ctx, std::string_view profile, std::string_view note_id);
Answer delete_note_file(const CommandContext& ctx, std::string_view profile, std::string_view note_id);
Answer save_index(const CommandContext& ctx, std::string_view profile, std::string_view text);
Answer load_index(const CommandContext& ctx, std::string_view profile);
Answer save_tasks(const CommandContext& ctx, std::string_view profile, std::string_view text);
Answer load_tasks(const CommandContext& ctx, std::string_view profile);

Answer save_media(const CommandContext& ctx, std::string_view profile, std::string_view media_id,
                  std::string_view base64);
Answer load_media(const CommandContext& ctx, std::string_view profile, std::string_view media_id);
Answer delete_media_file(const CommandContext& ctx, std::string_view profile, std::string_view media_id);

Answer save_profile_info(const CommandContext& ctx, std::string_view profile, const ProfileInfo& info);
Answer load_profile_info(const CommandContext& ctx, std::string_view profile);

Answer change_password(const CommandContext& ctx, std::string_view profile, std::string_view new_password);

// Moves an older one-profile vault lying directly in the data directory into
// the profile layout; does nothing when there is none. A failed move is
// undone as far as it can be.
Status migrate_legacy_layout(std::string_view app_identifier);
// The move as list_profiles and has_keys run it: once it has failed, the
// rest of this run goes on without it, so one entry that cannot move keeps
// no profile from opening; the next start tries again.
Status run_legacy_move(const CommandContext& ctx);

// Finishes or undoes a password change that was cut off, given the key that
// the profile's keys.json accepts now: staged copies sealed under that key are
// put in place (the change had been committed), all others are removed.
Status recover_password_change(const std::string& profile_dir, const KeyBytes& key);

// A key command's first steps: the held key ("App is locked"), the profile
// directory ("Invalid profile name"), and the key must be this profile's.
Result<HeldKey> key_for_profile(const CommandContext& ctx, std::string_view profile);

// Suffix of the staged copies a password change writes beside each file.
inline constexpr std::string_view kStagedSuffix = ".pwnew";

// Where a password change stages the new copy of the file at path: beside
// it, named <name>.pwnew; or, where that would pass the file-name limit (a
// long note or picture id), with the ".enc" ending replaced by ".pwn", which
// keeps the length. Neither form ends in ".enc".
std::string staged_path(const std::string& path);

}  // namespace tisko::vault
