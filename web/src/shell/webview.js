// The page's own web view: native file drops.
import { listen } from "./core.js";

export const DRAG_EVENTS = {
  "vlt://drag-enter": "enter",
  "vlt://drag-over": "over",
  "vlt://drag-drop": "drop",
  "vlt://drag-leave": "leave",
};

/**
 * The drop event handed to pages, from the shell's event: type "enter",
 * "over", "drop" or "leave", the dropped paths (empty on leave) and the
 * position in CSS pixels of the page (null on leave).
 */
export function dragDropEvent(name, payload) {
  const type = DRAG_EVENTS[name];
  return {
    type,
    paths: Array.isArray(payload?.paths) ? payload.paths : [],
    position: payload?.position ? { x: payload.position.x, y: payload.position.y } : null,
  };
}

class Webview {
  /**
   * Calls handler({event, payload: {type, paths, position}}) for each drag
   * of files from outside over this page. Resolves, once every subscription
   * is in place, with a function that stops listening.
   */
  async onDragDropEvent(handler) {
    const stops = [];
    try {
      for (const name of Object.keys(DRAG_EVENTS))
        stops.push(await listen(name, (e) => handler({ event: name, payload: dragDropEvent(name, e.payload) })));
    } catch (error) {
      await Promise.all(stops.map((stop) => stop()));
      throw error;
    }
    return () => Promise.all(stops.map((stop) => stop())).then(() => {});
  }
}

/** This page's web view. */
export function getCurrentWebview() {
  return new Webview();
}
