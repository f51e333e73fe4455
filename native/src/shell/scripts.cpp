/*
 * Builds the JavaScript text injected into the program's pages by splicing names and the invoke
 * key between raw string pieces. The bridge script grabs the message handler and the built-ins it
 * uses, checks that arguments can be carried as JSON, posts {key, cmd, args} and turns the shell's
 * {ok, json} or {error} answer into a resolved or rejected promise. global_api_script runs only
 * where those internals already exist and exposes their invoke as window.NativeShell.
 */
#include "scripts.h"

#include "shell/shell.h"

namespace tisko::shell {

// The result is one self-running function. It returns at once when window.<internals> already
// exists, so a second injection neither captures the channel again nor redefines the frozen
// internals.
std::string bridge_script(std::string_view invoke_key, const BridgeNames& names) {
    // The Z85 alphabet holds no quote or backslash, so the key sits in a
    // string literal as it is.
    std::string s = R"JS((function () {
  'use strict';
  if (window.)JS";
    // names.internals is spliced in unquoted, as a property of window, and later inside a quoted
    // string, so it has to be a plain identifier for the script to parse.
    s += names.internals;
    s += R"JS() return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.)JS";
    // The handler name selects which window.webkit.messageHandlers entry becomes the channel;
    // without that entry the script stops and publishes nothing.
    s += names.message_handler;
    s += R"JS(;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var KEY = ")JS";
    s += invoke_key;
    // Each built-in is copied into a local at this point, so a page script that later replaces
    // Promise, JSON or the prototypes cannot change how requests are built or answers read. Worked
    // check: for args {a: 1, b: [f]} with f a function, unsendable finds 'a function' two levels
    // down. argumentsText then tests each top-level member at depth 2 and names b, rejecting with
    // "invalid args `b` for command `x`: a function cannot be carried as JSON".
    s += R"JS(";
  var NativePromise = Promise;
  var then = Promise.prototype.then;
  var toText = String;
  var wellFormed = String.prototype.toWellFormed;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var isArray = Array.isArray;
  var protoOf = Object.getPrototypeOf;
  var keysOf = Object.keys;
  var apply = Reflect.apply;
  var tagOf = Object.prototype.toString;
  var indexOf = Array.prototype.indexOf;
  var plain = Object.prototype;
  // The vault reads arrays and objects nested at most this deep.
  var MAX_DEPTH = 128;
  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : toText(e);
  }
  // Why value cannot be carried as JSON, or '' when it can. JSON.stringify
  // would drop a function or a Symbol without a word, hand the call to a
  // toJSON, make {} of a DOM node and fail deep inside a cycle; so these are
  // refused, naming what they are. Undefined members and holes are left out
  // or made null, as JSON.stringify does.
  function unsendable(value, depth, ancestors) {
    var type = typeof value;
    if (type === 'function') return 'a function';
    if (type === 'symbol') return 'a Symbol';
    if (type === 'bigint') return 'a BigInt';
    if (type !== 'object' || value === null) return '';
    if (apply(indexOf, ancestors, [value]) >= 0) return 'a cyclic object';
    if (depth > MAX_DEPTH) return 'nesting more than ' + MAX_DEPTH + ' deep';
    var array = isArray(value);
    if (!array) {
      var proto = protoOf(value);
      if (proto !== plain && proto !== null) {
        return 'an object of type ' + apply(tagOf, value, []).slice(8, -1);
      }
    }
    if (typeof value.toJSON === 'function') return 'an object with toJSON';
    ancestors.push(value);
    var why = '';
    if (array) {
      for (var i = 0, n = value.length; i < n && !why; i++) {
        var item = value[i];
        if (typeof item === 'object' || typeof item === 'function' || typeof item === 'symbol' ||
            typeof item === 'bigint') why = unsendable(item, depth + 1, ancestors);
      }
    } else {
      var keys = keysOf(value);
      for (var k = 0; k < keys.length && !why; k++) why = unsendable(value[keys[k]], depth + 1, ancestors);
    }
    ancestors.pop();
    return why;
  }
  // The arguments as JSON text, or a refusal that names the member at fault.
  function argumentsText(cmd, args) {
    if (args === undefined) return { text: '{}' };
    var why = unsendable(args, 1, []);
    var member = '';
    if (why && args !== null && typeof args === 'object' && !isArray(args) && typeof args.toJSON !== 'function') {
      var keys = keysOf(args);
      for (var k = 0; k < keys.length; k++) {
        if (unsendable(args[keys[k]], 2, [args])) {
          member = keys[k];
          break;
        }
      }
    }
    if (why) {
      return { error: 'invalid args ' + (member ? '`' + member + '` ' : '') + 'for command `' + cmd + '`: ' + why +
        ' cannot be carried as JSON' };
    }
    return { text: stringify(args) };
  }
  function invoke(cmd, args) {
    return new NativePromise(function (resolve, reject) {
      var sent;
      try {
        // The shell reads each text of the request as UTF-8, which has no
        // form for a lone surrogate: the name would end there, and a longer
        // name could run as a shorter command. As in the page's own text
        // encoding, each lone one becomes U+FFFD. The arguments need no
        // such step: their JSON text escapes lone surrogates.
        var name = apply(wellFormed, toText(cmd), []);
        var carried = argumentsText(name, args);
        if (carried.error) {
          reject(carried.error);
          return;
        }
        sent = post({ key: KEY, cmd: name, args: carried.text });
      } catch (e) {
        reject(errorText(e));
        return;
      }
      // The answer comes as JSON text, parsed here, so that an object keeps
      // its members in the order the vault wrote them.
      then.call(sent, function (answer) {
        if (answer && answer.ok === true && typeof answer.json === 'string') {
          var value;
          try {
            value = parse(answer.json);
          } catch (e) {
            reject('the command answered no valid JSON');
            return;
          }
          resolve(value);
        } else if (answer && typeof answer.error === 'string') {
          reject(answer.error);
        } else {
          reject('no answer from the shell');
        }
      }, function (e) {
        reject(errorText(e));
      });
    });
  }
  Object.defineProperty(window, ')JS";
    // The internals object is frozen and the property is neither writable, enumerable nor
    // configurable, so a page script cannot swap invoke or redefine window.<internals> while the
    // page lives.
    s += names.internals;
    s += R"JS(', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";
    return s;
}

std::string global_api_script(const BridgeNames& names) {
    return R"JS((function () {
  'use strict';
  var internals = window.)JS" +
           names.internals + R"JS(;
  if (!internals || window.NativeShell) return;
  var invoke = internals.invoke;
  Object.defineProperty(window, 'NativeShell', {
    value: { invoke: function (cmd, args) { return invoke(cmd, args); } },
    enumerable: true, configurable: false, writable: false
  });
})();
)JS";
}

}  // namespace tisko::shell
