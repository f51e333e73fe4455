#include "bridge.h"

#include "app_impl.h"
#include "invoke_key.h"

namespace tisko::shell {

namespace {

// A string property's UTF-8 bytes, whole: a NUL inside stays part of it.
std::optional<std::string> string_property(JSCValue* obj, const char* name) {
    g_autoptr(JSCValue) p = jsc_value_object_get_property(obj, name);
    if (!p || !jsc_value_is_string(p)) return std::nullopt;
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(p);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
}

// The text is handed to the bytes rather than copied: an answer can be a
// note of many megabytes.
JSCValue* new_string(JSCContext* ctx, std::string&& text) {
    auto* owned = new std::string(std::move(text));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    return jsc_value_new_string_from_bytes(ctx, bytes);
}

// The answer goes back as {ok: true, json: <the JSON text>} or {ok: false,
// error: <text>}. The bridge script parses the text itself: a value crossing
// to the page as an object would lose the order of its members.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* ctx, Reply& r) {
    g_autoptr(JSCValue) envelope = jsc_value_new_object(ctx, nullptr, nullptr);
    g_autoptr(JSCValue) ok = jsc_value_new_boolean(ctx, r.ok ? TRUE : FALSE);
    g_autoptr(JSCValue) body = new_string(ctx, std::move(r.ok ? r.value_json : r.error));
    jsc_value_object_set_property(envelope, "ok", ok);
    jsc_value_object_set_property(envelope, r.ok ? "json" : "error", body);
    webkit_script_message_reply_return_value(reply, envelope);
}

}  // namespace

JSCValue* JscArgs::prop(std::string_view key) const {
    if (!v_ || !jsc_value_is_object(v_)) return nullptr;
    std::string k(key);
    return jsc_value_object_get_property(v_, k.c_str());
}

namespace {

// A text argument whole: a NUL inside stays part of it, and each lone
// surrogate becomes U+FFFD, as in the page's own text encoding. Converted
// as it stands, a text would end at its first lone surrogate (UTF-8 has no
// form for one) and, through a C string, at its first NUL.
std::optional<std::string> whole_text(JSCValue* v) {
    if (!v || !jsc_value_is_string(v)) return std::nullopt;
    g_autoptr(JSCValue) formed = jsc_value_object_invoke_method(v, "toWellFormed", G_TYPE_NONE);
    JSCContext* ctx = jsc_value_get_context(v);
    if (jsc_context_get_exception(ctx)) {
        jsc_context_clear_exception(ctx);
        return std::nullopt;
    }
    if (!formed || !jsc_value_is_string(formed)) return std::nullopt;
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(formed);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
}

}  // namespace

std::optional<std::string> JscArgs::string(std::string_view key) const {
    g_autoptr(JSCValue) p = prop(key);
    return whole_text(p);
}

std::optional<std::vector<std::string>> JscArgs::strings(std::string_view key) const {
    g_autoptr(JSCValue) p = prop(key);
    if (!p || !jsc_value_is_array(p)) return std::nullopt;
    g_autoptr(JSCValue) len = jsc_value_object_get_property(p, "length");
    const int n = jsc_value_to_int32(len);
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i) {
        g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(p, static_cast<guint>(i));
        auto text = whole_text(item);
        if (!text) return std::nullopt;
        items.push_back(std::move(*text));
    }
    return items;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply, gpointer data) {
    auto* app = static_cast<App::Impl*>(data);
    // A request without the right key is dropped with no answer at all.
    if (!msg || !jsc_value_is_object(msg)) {
        app->drop(reply);
        return TRUE;
    }
    auto key = string_property(msg, "key");
    if (!key || !keys_equal(*key, app->key)) {
        app->drop(reply);
        return TRUE;
    }
    // The bridge script sends the arguments as JSON text, made and checked
    // in the page.
    auto cmd = string_property(msg, "cmd");
    auto args_json = string_property(msg, "args");
    Reply r;
    JSCContext* ctx = jsc_value_get_context(msg);
    if (!cmd) {
        r.reject("invalid command request: no command name");
    } else if (!args_json) {
        r.reject("invalid command request: the arguments are not JSON text");
    } else {
        // The shell has one window; the message handler is shared by it.
        Window* window = app->windows.empty() ? nullptr : app->windows.front().get();
        app->handle(*cmd, *args_json, ctx, window, r);
    }
    send_reply(reply, ctx, r);
    return TRUE;
}

}  // namespace tisko::shell
