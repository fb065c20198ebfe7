// The page side of the shell's command channel. Every command and service
// operation is one POST to the shell's "ipc" scheme; the answer is the
// result as JSON, or an error text, which is what the returned promise
// rejects with (a plain string, not an Error).

const ENDPOINT = "ipc://localhost/";

// Byte arrays cross as binary where the page would see the same value: the
// answer of read_figure as raw bytes, and a save_figure whose every element
// is a byte as a body of its own (the path's length in UTF-8 and the number
// of bytes, 4 bytes each, least significant first; the path; the bytes). A
// JSON array of numbers costs up to four characters a byte, and the engine
// carries a large body slowly.
const BYTES = "application/octet-stream";
const PATH_AND_BYTES = "application/x-veltrisca-path-and-bytes";

const encoder = new TextEncoder();

/** True when the page runs inside the desktop shell. */
export function inShell() {
  return typeof window !== "undefined" && !!window.__vltShell;
}

const own = (object, key) => {
  const d = Object.getOwnPropertyDescriptor(object, key);
  return d && d.enumerable && "value" in d ? d : null;
};
const wellFormed = (text) =>
  typeof text.isWellFormed === "function"
    ? text.isWellFormed()
    : !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);

/**
 * The binary form of save_figure's arguments, or null where JSON would say
 * something else: anything but a plain {path, bytes} of a text and bytes.
 */
export function pathAndBytes(args) {
  if (args === null || typeof args !== "object" || args.toJSON !== undefined) return null;
  const keys = Object.keys(args);
  if (keys.length !== 2 || !keys.includes("path") || !keys.includes("bytes")) return null;
  const path = own(args, "path")?.value;
  const bytes = own(args, "bytes")?.value;
  if (typeof path !== "string" || !wellFormed(path) || !Array.isArray(bytes) || bytes.toJSON !== undefined) return null;
  const name = encoder.encode(path);
  const n = bytes.length;
  const body = new Uint8Array(8 + name.length + n);
  const head = new DataView(body.buffer);
  head.setUint32(0, name.length, true);
  head.setUint32(4, n, true);
  body.set(name, 8);
  for (let i = 0, at = 8 + name.length; i < n; i++, at++) {
    const v = bytes[i];
    if (typeof v !== "number" || !Number.isInteger(v) || v < 0 || v > 255) return null;
    body[at] = v;
  }
  return body;
}

/** The array of integers that the JSON answer would have been. */
export function bytesToArray(bytes) {
  // Filling an array made at its length measured fastest in WebKit
  // (against push, Array.from, spreading and Array.prototype.slice).
  const n = bytes.length;
  const array = new Array(n);
  for (let i = 0; i < n; i++) array[i] = bytes[i];
  return array;
}

/**
 * Calls a shell command, or a service operation "<service>:<operation>".
 * @param {string} name
 * @param {object} [args] one JSON object of arguments
 * @returns {Promise<any>} the command's result; rejects with the error text
 */
export async function invoke(name, args = {}) {
  let response;
  try {
    const binary = name === "save_figure" ? pathAndBytes(args) : null;
    const headers = { "Content-Type": binary ? PATH_AND_BYTES : "text/plain;charset=UTF-8" };
    if (name === "read_figure") headers.Accept = BYTES;
    response = await fetch(ENDPOINT + encodeURIComponent(name), {
      method: "POST",
      body: binary ?? JSON.stringify(args),
      headers,
    });
  } catch (e) {
    throw String(e?.message ?? e);
  }
  if (!response.ok) throw await response.text();
  if (response.headers?.get("Content-Type") === BYTES) return bytesToArray(new Uint8Array(await response.arrayBuffer()));
  return response.json();
}

/**
 * Listens to an event that the shell or a page emits. The handler receives
 * {event, payload}. Resolves, once the shell has admitted the subscription,
 * with a function that stops listening.
 */
export async function listen(event, handler) {
  const handlers = window.__vltShell.handlers;
  if (!handlers.has(event)) handlers.set(event, new Set());
  const set = handlers.get(event);
  set.add(handler);
  try {
    await invoke("event:listen", { event });
  } catch (e) {
    set.delete(handler);
    throw e;
  }
  let listening = true;
  return async () => {
    if (!listening) return;
    listening = false;
    set.delete(handler);
    await invoke("event:unlisten", { event });
  };
}

/** Sends an event to every page and to the shell's own listeners. */
export function emit(event, payload = null) {
  return invoke("event:emit", { event, payload });
}

/** Sends an event to the window or web view labelled `target`. */
export function emitTo(target, event, payload = null) {
  return invoke("event:emit_to", { target, event, payload });
}
