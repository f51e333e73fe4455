// What a running application holds: its description, the invoke key, the
// plugins and the command handler, the web context, and its windows.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace tisko::shell {

struct App::Impl {
    AppDescription description;
    std::string origin;  // "<scheme>://localhost"
    std::string key;
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler handler;
    BuildOptions options;
    AssetTable assets{*description.assets};
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    // Replies to dropped requests, held so that WebKit sends no automatic
    // answer; released when the page that sent them goes away.
    std::deque<WebKitScriptMessageReply*> dropped;
    int open_windows = 0;
    // Pages the shell has asked a view to load and whose navigation has not
    // been decided yet: the only loads, besides a reload, a view may take.
    std::vector<std::pair<WebKitWebView*, std::string>> pending_loads;
    // Where the content filter was compiled when the cache directory could
    // not take it; removed when the program ends.
    std::string temp_filter_dir;

    explicit Impl(AppDescription d) : description(std::move(d)), origin(description.names.scheme + "://localhost") {}

    ~Impl() {
        release_dropped();
        if (content) g_object_unref(content);
        if (context) g_object_unref(context);
        if (!temp_filter_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(temp_filter_dir, ec);
        }
    }

    void release_dropped() {
        for (auto* r : dropped) webkit_script_message_reply_unref(r);
        dropped.clear();
    }

    void drop(WebKitScriptMessageReply* reply) {
        constexpr std::size_t kMaxHeld = 4096;
        if (dropped.size() >= kMaxHeld) {
            webkit_script_message_reply_unref(dropped.front());
            dropped.pop_front();
        }
        dropped.push_back(webkit_script_message_reply_ref(reply));
    }

    // Whether the view shows one of the program's own pages.
    bool own_page(WebKitWebView* view) const {
        const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
        if (!uri) return false;
        std::string_view u = uri;
        return u.substr(0, origin.size()) == origin && (u.size() == origin.size() || u[origin.size()] == '/');
    }

    // Routes one command: plugin commands through the grants to their
    // plugin, every other one to the command handler.
    void handle(std::string_view name, const std::string& args_json, JSCContext* ctx, Window* window, Reply& reply);
};

}  // namespace tisko::shell
