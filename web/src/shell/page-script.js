// Runs in every page before the page's own scripts: the table of event
// handlers and the dispatch through which the shell delivers events. Events
// arrive as two JSON string literals and are parsed here, so no value from a
// file or a user can run as script. The shell embeds this text when it is
// built; it is no module of the page.
(() => {
  if (window.__vltShell) return;
  const handlers = new Map();
  Object.defineProperty(window, "__vltShell", { value: Object.freeze({
    handlers,
    dispatch(name, text) {
      const set = handlers.get(name);
      if (!set || set.size === 0) return;
      const payload = JSON.parse(text);
      for (const handler of [...set]) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  }) });
})();

// Engine workaround (WebKitGTK 2.50): the shell reads a channel call's body
// with webkit_uri_scheme_request_get_http_body, which ends the program when
// the body holds a Blob (a Blob or File, or a FormData with one): the engine
// resolves blob references through a registry that the shell's process does
// not have, and nothing in the request tells of its body before. So no call
// to the channel leaves this page with such a body: fetch sends a Blob's
// body as the bytes it reads here and refuses a FormData with files (which
// the engine cannot read as bytes either); XMLHttpRequest refuses both.
// A frame's own fetch is beyond this script (see the hostile-page tests).
// Remove once the engine reads blob bodies of scheme requests: the hostile
// body test passes without this block.
(() => {
  const channel = (url) => {
    try {
      return new URL(String(url), location.href).protocol === "ipc:";
    } catch {
      return false;
    }
  };
  const formWithFiles = (body) => body instanceof FormData && [...body.values()].some((v) => v instanceof Blob);
  const holdsBlob = (body) => body instanceof Blob || formWithFiles(body);
  const refused = "a Blob, File or FormData with files cannot be sent to the shell's channel";
  const fetch = window.fetch;
  window.fetch = async function (input, init) {
    const request = input instanceof Request;
    if (!channel(request ? input.url : input) || !(request ? input.body !== null : holdsBlob(init?.body)))
      return fetch.call(this, input, init);
    if (formWithFiles(init?.body)) throw new TypeError(refused);
    const whole = new Request(input, init);
    const body = await whole.arrayBuffer();
    return fetch.call(this, whole.url, { method: whole.method, headers: whole.headers, body, signal: whole.signal });
  };
  const targets = new WeakMap();
  const { open, send } = XMLHttpRequest.prototype;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    targets.set(this, channel(url));
    return open.call(this, method, url, ...rest);
  };
  XMLHttpRequest.prototype.send = function (body) {
    if (targets.get(this) && holdsBlob(body)) throw new TypeError(refused);
    return send.call(this, body);
  };
})();
