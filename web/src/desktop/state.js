// The bridge's module state, shared by its modules: the editor object once
// it exists, the platform name, the desktop preferences, and the promise
// chain that opened and dropped files are handled on, one batch after the other.
import { isApple } from "../kernel/kernel.js";

/** The product name: window title, dialog titles, the macOS application menu. */
export const appTitle = "Veltrisca";

export const state = {
  /** @type {any} the editor, set once it is loaded */
  vltApp: null,
  /** @type {string} the answer of get_platform */
  platform: "",
  /** @type {Record<string, any>} the desktop preferences */
  prefs: {},
  /** @type {Promise<void>} */
  osFilesQueue: Promise.resolve(),
  /** @type {boolean} the storage held nothing before the bridge wrote (a first launch) */
  wasStorageEmpty: false,
  /** @type {boolean} debug lines go to the console and the shell */
  isDebug: false,
  /** @type {HTMLElement|null} on mobile platforms, the wrapper that keeps the editor in the safe area */
  safeZone: null,
};

/** "android" and "ios" are mobile. */
export function isMobilePlatform(platform = state.platform) {
  return platform === "android" || platform === "ios";
}

/** "macos" and "ios" are Apple; before the platform is known, the browser's own test decides. */
export function isApplePlatform(platform = state.platform) {
  return platform ? platform === "macos" || platform === "ios" : isApple;
}
