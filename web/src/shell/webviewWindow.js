// Windows with their own web view, made from a page. The page address is a
// path of the shell's own origin, like "/aide/fr/index.html".
import { invoke } from "./core.js";
import { Window } from "./window.js";

export const CREATED = "vlt://created";
export const ERROR = "vlt://error";

export class WebviewWindow extends Window {
  /**
   * Asks the shell for the window at once; `created` settles with the
   * answer (rejecting with the shell's text).
   * @param {string} label
   * @param {{url?: string, title?: string, width?: number, height?: number}} options
   */
  constructor(label, options = {}, { create = true } = {}) {
    super(label);
    const { url, title, width, height } = options;
    this.created = create
      ? invoke("webview:create_webview_window", { label, url, title, width, height })
      : Promise.resolve(null);
    this.created.catch(() => {});  // the caller may only use once(ERROR)
  }

  /**
   * Tells handler({event, payload}) of the creation's outcome, even when it
   * came already: CREATED (payload null) or ERROR (payload the error text).
   */
  async once(event, handler) {
    if (event !== CREATED && event !== ERROR) throw `unknown event ${event}`;
    this.created.then(
      () => event === CREATED && handler({ event, payload: null }),
      (error) => event === ERROR && handler({ event, payload: error }),
    );
    return () => {};
  }

  /** The window labelled `label`, or null when there is none. */
  static async getByLabel(label) {
    const labels = await invoke("window:list");
    return labels.includes(label) ? new WebviewWindow(label, {}, { create: false }) : null;
  }
}
