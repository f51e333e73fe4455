// Failures are texts: a command's end up, unchanged, as the error the page
// sees. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tisko {

// nullopt: success; otherwise the error text.
using Status = std::optional<std::string>;

struct Fail {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Fail f) : v_(std::in_place_index<1>, std::move(f.text)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const std::string& error() const { return std::get<1>(v_); }

private:
    std::variant<T, std::string> v_;
};

// The answer to one command of the page: exactly one of a JSON value
// (compact text, "null" for nothing) or an error text that rejects the
// page's promise with that text.
struct Reply {
    bool ok = false;
    std::string value_json;
    std::string error;

    void resolve(std::string json) {
        ok = true;
        value_json = std::move(json);
        error.clear();
    }
    void reject(std::string text) {
        ok = false;
        error = std::move(text);
        value_json.clear();
    }
};

// A command body's outcome as its reply: the JSON text, or the error.
inline void answer(Reply& reply, Result<std::string> result) {
    if (result) reply.resolve(std::move(*result));
    else reply.reject(result.error());
}
// "null" on success.
inline void answer_status(Reply& reply, const Status& status) {
    if (status) reply.reject(*status);
    else reply.resolve("null");
}

}  // namespace tisko
