// A plugin of the shell: commands named "plugin:<name>|<command>" that a
// grant lets through reach its handle(); its page script runs in every page
// before the page's own scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tisko::shell {

// The arguments of a plugin command, read by key.
class PluginArgs {
public:
    virtual ~PluginArgs() = default;
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual std::optional<std::vector<std::string>> strings(std::string_view key) const = 0;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Runs at the start of every page, after the bridge, before the page.
    virtual std::string page_script() const { return {}; }
    // False when the plugin has no such command.
    virtual bool handle(std::string_view command, const PluginArgs& args, Reply& reply) = 0;
};

}  // namespace tisko::shell
