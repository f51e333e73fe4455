// The command bridge's native end: requests from the page's bridge script,
// checked against the invoke key, and their answers.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace tisko::shell {

// Plugin arguments read straight from the page's value (JSON parsed in the
// page's context); a value that is no object has no keys.
class JscArgs final : public PluginArgs {
public:
    explicit JscArgs(JSCValue* v) : v_(v) {}
    std::optional<std::string> string(std::string_view key) const override;
    std::optional<std::vector<std::string>> strings(std::string_view key) const override;

private:
    JSCValue* prop(std::string_view key) const;
    JSCValue* v_;
};

// The "script-message-with-reply-received" handler; data is the App::Impl.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply, gpointer data);

}  // namespace tisko::shell
