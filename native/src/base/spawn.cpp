/*
 * Starts a program with posix_spawnp. The child's argument vector is the program name followed by
 * args, so argv[0] is the name exactly as given. The file actions redirect the standard streams
 * and close every descriptor from 3 up. The attributes reset signal dispositions and the mask.
 * Both objects are destroyed on every return after they have been initialised.
 */
#include "base/spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <csignal>

// environ is passed to posix_spawnp so that the child gets this process's current environment.
extern char** environ;

namespace tisko::base {

int spawn_program(std::string_view program, const std::vector<std::string>& args, const SpawnOptions& options,
                  pid_t& pid) {
    const std::string name(program);
    std::vector<char*> argv;
    // The pointers point into name and args, which both outlive the posix_spawnp call; the
    // interface takes char*, hence the const_cast.
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err != 0) return err;
    err = posix_spawnattr_init(&attr);
    if (err != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    // The child starts with default signal handling and nothing blocked,
    // whatever the toolkit set up in this process.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // err is 0 here, so each later step runs only while every earlier one succeeded, and the first
    // failure's code is returned.
    if (options.stdin_from_dev_null) err = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (err == 0 && options.stdout_fd != -1) err = posix_spawn_file_actions_adddup2(&actions, options.stdout_fd, 1);
    // File actions run in order, so the descriptor copied onto 1 stays open even if closing from 3
    // up closes its source.
    if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (err == 0) err = posix_spawnp(&pid, name.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

}  // namespace tisko::base
