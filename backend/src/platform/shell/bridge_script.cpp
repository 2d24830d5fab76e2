/*
 * Builds the script that gives a page its `window.__LANTERNFLY__` object and carries its calls to
 * the shell. A call goes through `exchange`, which sends KEY, the command and its arguments as one
 * JSON text and parses the reply; `call` and `plugin` turn that reply into a value or a rejection.
 * Events travel the other way: the shell calls `__LANTERNFLY_DELIVER__` with the id that `listen`
 * registered. A fetch is a chain of such calls: `fetch` returns an id, `fetch_send` waits for the
 * head, and `fetch_read_body` repeats until a chunk says `done`.
 */
#include "platform/shell/bridge_script.h"

#include "core/json.h"

namespace lf::shell {

namespace {

// Runs in the top frame of the application's pages before any page script. It keeps its own
// references to what it needs, so later changes to the page's globals do not redirect messages.
constexpr std::string_view kBridgeBody = R"lfjs(
  "use strict";
  const handler = window.webkit.messageHandlers.lanternfly;
  const postMessage = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const freeze = Object.freeze;
  const ErrorType = Error;

  // The shell's answer as it came: {ok: true, value} or {ok: false, error, code?, detail?}; a message that
  // could not be sent rejects with its text.
  function exchange(command, args) {
    let text;
    try {
      text = stringify({ key: KEY, command, args: args ?? {} });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return postMessage(text).then(
      (answer) => {
        const reply = parse(answer);
        if (reply.ok && reply.value === null) reply.value = undefined;
        return freeze(reply);
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      },
    );
  }
  function call(command, args) {
    return exchange(command, args).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }
  // A facility's failure the shell classified (an operation the window holds no permission for)
  // rejects as an Error with the code beside the text, which the page acts on; any other rejects
  // with the text alone.
  function refusal(reply) {
    if (typeof reply.code !== "string") return reply.error;
    const error = new ErrorType(String(reply.error));
    error.code = reply.code;
    return freeze(error);
  }
  const plugin = (facility, operation, args) =>
    exchange(`plugin:${facility}|${operation}`, args).then((reply) => {
      if (reply.ok) return reply.value;
      throw refusal(reply);
    });

  // Events: handlers live in the page; the shell delivers each raised event to the windows that
  // registered a listener for its name.
  const listeners = new Map();
  let lastListenerId = 0;
  Object.defineProperty(window, "__LANTERNFLY_DELIVER__", {
    value: (event, id, payloadText) => {
      const handlerFor = listeners.get(id);
      if (!handlerFor || handlerFor.event !== event) return;
      try {
        handlerFor.handler(payloadText === undefined ? undefined : parse(payloadText));
      } catch (error) {
        console.error(error);
      }
    },
  });

  const windows = freeze({
    currentLabel: LABEL,
    create: (label, options) => plugin("webview", "create_webview_window", { label, options }).then(() => undefined),
    list: () => plugin("window", "list"),
    show: (label) => plugin("window", "show", { label }).then(() => undefined),
    focus: (label) => plugin("window", "focus", { label }).then(() => undefined),
    unminimize: (label) => plugin("window", "unminimize", { label }).then(() => undefined),
  });

  const events = freeze({
    emit: (event, payload) => plugin("event", "emit", { event, payload }).then(() => undefined),
    emitTo: (label, event, payload) => plugin("event", "emit_to", { label, event, payload }).then(() => undefined),
    // The handler is in place before the shell learns of it: the shell may deliver an event as
    // soon as it has the registration, before this page has seen the registration's answer.
    listen: (event, handlerFn) => {
      const id = ++lastListenerId;
      listeners.set(id, { event, handler: handlerFn });
      return plugin("event", "listen", { event, id }).then(
        () => () => {
          listeners.delete(id);
          return plugin("event", "unlisten", { event, id }).catch(() => undefined);
        },
        (error) => {
          listeners.delete(id);
          throw error;
        },
      );
    },
  });

  const dialogs = freeze({
    openFolder: (options) =>
      plugin("dialog", "open", { directory: true, title: options?.title, defaultPath: options?.defaultPath }).then(
        (path) => path ?? null,
      ),
    message: (text) => plugin("dialog", "message", { message: String(text) }).then(() => undefined),
    confirm: (text) => plugin("dialog", "confirm", { message: String(text) }).then((answer) => answer === true),
  });

  const opener = freeze({
    openUrl: (url) => plugin("opener", "open_url", { url: String(url) }).then(() => undefined),
    openPath: (path) => plugin("opener", "open_path", { path: String(path) }).then(() => undefined),
  });

  const store = freeze({
    get: (file, key) => plugin("store", "get", { file, key }),
    set: (file, key, value) => plugin("store", "set", { file, key, value }).then(() => undefined),
    delete: (file, key) => plugin("store", "delete", { file, key }).then((removed) => removed === true),
    save: (file) => plugin("store", "save", { file }).then(() => undefined),
  });

  // fetch() through the shell: the request is started, its head awaited, and the body read chunk
  // by chunk as the page consumes it. The abort signal cancels the request or the body read.
  function toBase64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }
  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  function abortReason(signal) {
    return signal.reason !== undefined ? signal.reason : new DOMException("The operation was aborted.", "AbortError");
  }

  async function shellFetch(input, init) {
    const request = new Request(input, init);
    const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
    if (signal?.aborted) throw abortReason(signal);
    const body = request.body === null ? null : toBase64(new Uint8Array(await request.arrayBuffer()));
    if (signal?.aborted) throw abortReason(signal);
    const headers = [];
    request.headers.forEach((value, name) => headers.push([name, value]));
    const id = await plugin("http", "fetch", { method: request.method, url: request.url, headers, body }).catch(
      (error) => {
        throw new TypeError(String(error && error.message ? error.message : error));
      },
    );
    let finished = false;
    const cancel = () => {
      if (!finished) plugin("http", "fetch_cancel", { id }).catch(() => undefined);
    };
    let failPending = null;
    const onAbort = () => {
      cancel();
      if (failPending) failPending(abortReason(signal));
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    let head;
    try {
      head = await new Promise((resolve, reject) => {
        failPending = reject;
        plugin("http", "fetch_send", { id }).then(resolve, (error) => reject(new TypeError(String(error))));
      });
    } catch (error) {
      finished = true;
      signal?.removeEventListener("abort", onAbort);
      throw error;
    }
    const stream = new ReadableStream({
      pull(controller) {
        if (signal?.aborted) {
          controller.error(abortReason(signal));
          return undefined;
        }
        return new Promise((resolve, reject) => {
          failPending = reject;
          plugin("http", "fetch_read_body", { id }).then(resolve, (error) => reject(new TypeError(String(error))));
        }).then(
          (chunk) => {
            failPending = null;
            if (chunk.done) {
              finished = true;
              signal?.removeEventListener("abort", onAbort);
              controller.close();
            } else {
              controller.enqueue(fromBase64(chunk.data));
            }
          },
          (error) => {
            failPending = null;
            finished = true;
            signal?.removeEventListener("abort", onAbort);
            controller.error(signal?.aborted ? abortReason(signal) : error);
          },
        );
      },
      cancel() {
        cancel();
        finished = true;
        signal?.removeEventListener("abort", onAbort);
      },
    });
    const nullBody = head.status === 204 || head.status === 205 || head.status === 304 || request.method === "HEAD";
    const response = new Response(nullBody ? null : stream, {
      status: head.status,
      statusText: head.statusText,
      headers: head.headers,
    });
    Object.defineProperty(response, "url", { value: head.url });
    if (nullBody) {
      finished = true;
      signal?.removeEventListener("abort", onAbort);
      cancel();
    }
    return response;
  }

  Object.defineProperty(window, "__LANTERNFLY__", {
    enumerable: true,
    value: freeze({
      invoke: (command, args) => call(command, args),
      answer: (command, args) => exchange(command, args),
      window: windows,
      event: events,
      dialog: dialogs,
      opener,
      store,
      http: freeze({ fetch: shellFetch }),
    }),
  });

  // The page's alert and confirm become the shell's native dialogs; confirm answers a promise.
  window.alert = (text) => {
    dialogs.message(text === undefined ? "" : String(text)).catch((error) => console.error(error));
  };
  window.confirm = (text) => dialogs.confirm(text === undefined ? "" : String(text));
)lfjs";

}  // namespace

// The result has to run once per document, after the `lanternfly` message handler is registered.
// The body binds `handler.postMessage` first, so without the handler it throws before defining
// anything; a second run throws too, because `__LANTERNFLY_DELIVER__` is defined as neither
// writable nor configurable. `key` goes into the messages that `exchange` sends and is not placed
// on `window`. `label` only becomes `currentLabel` for the page to read: `exchange` does not add
// it to messages, so the shell cannot learn the sending window from it.
std::string bridge_script(std::string_view key, std::string_view label) {
  // A JSON string is also a JavaScript string literal, so quotes and backslashes in either value
  // arrive escaped and cannot end the literal early: the label `main` gives `const LABEL =
  // "main";`, and a key `a"b` is written as `"a\"b"`. The names KEY and LABEL must match those
  // used in the body. Both lines have to come before it, since the body reads LABEL at once while
  // building its `windows` object, and reading a `const` ahead of its declaration throws. KEY is
  // read later, on each `exchange`.
  std::string script = "(() => {\n  const KEY = " + dump_compact(Json(std::string(key))) +
                       ";\n  const LABEL = " + dump_compact(Json(std::string(label))) + ";\n";
  // In the body's fetch, an abort both sends `fetch_cancel` and rejects the pending step through
  // `failPending`, so the page need not wait for the shell to answer; an abort between two reads
  // is noticed by the next `pull`. `finished` keeps a later abort from cancelling a request that
  // has ended. Request bodies are encoded 0x8000 bytes at a time because `apply` passes each byte
  // as an argument and engines limit their number: 100000 bytes take four rounds, the last of
  // 1696. A null value in a successful reply becomes undefined, which `openFolder` turns back into
  // null for its caller.
  script += kBridgeBody;
  // Closes the function opened in the first line and calls it at once, which keeps the constants,
  // the listener map and the helpers local to it. What the page can reach afterwards is what the
  // body put on `window`: the two `__LANTERNFLY` properties and the replaced `alert` and
  // `confirm`. Listener ids count up from 1 within this one run, so they are unique only inside a
  // document; delivery therefore checks the event name as well as the id and ignores a pair it
  // does not know.
  script += "})();\n";
  return script;
}

}  // namespace lf::shell
