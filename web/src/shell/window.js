// Windows: the current one, one by label, all of them. Operations on a
// window that no longer exists are rejected by the shell with a text.
import { invoke, listen } from "./core.js";

export const CLOSE_REQUESTED = "vlt://close-requested";

/** The event handed to a close-request handler. */
export class CloseRequestedEvent {
  #prevented = false;
  constructor(event) {
    this.event = event?.event ?? CLOSE_REQUESTED;
    this.payload = event?.payload ?? null;
  }
  /** Keeps the window open. */
  preventDefault() {
    this.#prevented = true;
  }
  isPreventDefault() {
    return this.#prevented;
  }
}

export class Window {
  /** @param {string|null} label null: the calling window */
  constructor(label) {
    this.label = label;
  }

  #call(name, args = {}) {
    return invoke(name, this.label == null ? args : { label: this.label, ...args });
  }

  setTitle(title) {
    return this.#call("window:set_title", { title });
  }
  show() {
    return this.#call("window:show");
  }
  setFocus() {
    return this.#call("window:set_focus");
  }
  destroy() {
    return this.#call("window:destroy");
  }

  /**
   * Called when the user or the system asks this window to close. The
   * window closes once the handler has returned (or its promise settled)
   * without event.preventDefault(). Only for the page's own window.
   * Resolves with a function that stops listening.
   */
  async onCloseRequested(handler) {
    return listen(CLOSE_REQUESTED, async (e) => {
      const event = new CloseRequestedEvent(e);
      try {
        await handler(event);
      } catch (error) {
        console.error(error);
      }
      if (!event.isPreventDefault()) await this.destroy();
    });
  }

  /** The window labelled `label`, or null when there is none. */
  static async getByLabel(label) {
    const labels = await invoke("window:list");
    return labels.includes(label) ? new Window(label) : null;
  }
}

/** This page's window. */
export function getCurrentWindow() {
  return new Window(globalThis.window?.__vltWindowLabel ?? null);
}

/** Every window, in the order they were made. */
export async function getAllWindows() {
  const labels = await invoke("window:list");
  return labels.map((label) => new Window(label));
}
