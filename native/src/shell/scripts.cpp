#include "shell/scripts.h"

namespace tisko::shell {

std::string bridge_script(std::string_view invoke_key) {
    // The Z85 alphabet holds no quote or backslash, so the key sits in a
    // string literal as it is.
    std::string s = R"JS((function () {
  'use strict';
  if (window.__TISKO_INTERNALS__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.)JS";
    s += kBridgeHandler;
    s += R"JS(;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var KEY = ")JS";
    s += invoke_key;
    s += R"JS(";
  var NativePromise = Promise;
  var then = Promise.prototype.then;
  var toText = String;
  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : toText(e);
  }
  function invoke(cmd, args) {
    return new NativePromise(function (resolve, reject) {
      var sent;
      try {
        sent = post({ key: KEY, cmd: toText(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        reject(errorText(e));
        return;
      }
      then.call(sent, function (answer) {
        if (answer && answer.ok === true) resolve(answer.value === undefined ? null : answer.value);
        else if (answer && typeof answer.error === 'string') reject(answer.error);
        else reject('no answer from the shell');
      }, function (e) {
        reject(errorText(e));
      });
    });
  }
  Object.defineProperty(window, '__TISKO_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";
    return s;
}

std::string global_api_script() {
    return R"JS((function () {
  'use strict';
  var internals = window.__TISKO_INTERNALS__;
  if (!internals || window.NativeShell) return;
  var invoke = internals.invoke;
  Object.defineProperty(window, 'NativeShell', {
    value: { invoke: function (cmd, args) { return invoke(cmd, args); } },
    enumerable: true, configurable: false, writable: false
  });
})();
)JS";
}

std::string opener_api_script() {
    return R"JS((function () {
  'use strict';
  var shell = window.NativeShell;
  if (!shell || shell.opener) return;
  var invoke = shell.invoke;
  shell.opener = Object.freeze({
    openUrl: function (url) { return invoke('plugin:opener|open_url', { url: url }); },
    openPath: function (path) { return invoke('plugin:opener|open_path', { path: path }); },
    revealItemInDir: function (paths) {
      return invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
    }
  });
  Object.freeze(shell);
})();
)JS";
}

}  // namespace tisko::shell
