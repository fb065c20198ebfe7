// The page side of the shell's command channel. Every command and service
// operation is one POST to the shell's "ipc" scheme; the answer is the
// result as JSON, or an error text, which is what the returned promise
// rejects with (a plain string, not an Error).

const ENDPOINT = "ipc://localhost/";

/** True when the page runs inside the desktop shell. */
export function inShell() {
  return typeof window !== "undefined" && !!window.__vltShell;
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
    response = await fetch(ENDPOINT + encodeURIComponent(name), {
      method: "POST",
      body: JSON.stringify(args),
      headers: { "Content-Type": "text/plain;charset=UTF-8" },
    });
  } catch (e) {
    throw String(e?.message ?? e);
  }
  if (!response.ok) throw await response.text();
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
