// The bridge's module state, shared by its modules: the editor object once
// it exists, the platform name, the desktop preferences, and the promise
// chain that opened and dropped files are handled on, one batch after the other.
export const state = {
  /** @type {any} the editor, set once it is loaded */
  vltApp: null,
  /** @type {string} the answer of get_platform */
  platform: "",
  /** @type {Record<string, any>} the desktop preferences */
  prefs: {},
  /** @type {Promise<void>} */
  osFilesQueue: Promise.resolve(),
};
