// Starting another program.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace tisko::base {

struct SpawnOptions {
    int stdout_fd = -1;  // when not -1, the child's standard output
    bool stdin_from_dev_null = false;  // else standard input is inherited
};

// Starts `program` from the search path with `args` as its arguments (no
// shell, so nothing in an argument is ever interpreted), the environment and
// the standard streams inherited unless `options` say otherwise, default
// signal handling and nothing blocked, and every other descriptor closed so
// that the child holds none of ours. Answers 0 with the child's id in `pid`,
// or the errno for why it could not start. Reaping the child is the
// caller's.
int spawn_program(std::string_view program, const std::vector<std::string>& args, const SpawnOptions& options,
                  pid_t& pid);

}  // namespace tisko::base
