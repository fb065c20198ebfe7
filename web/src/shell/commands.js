// The shell's ten commands, one wrapper each. This is the only place in the
// page code that spells their names; everything else calls these functions.
// Each returns the command's promise: it resolves with the command's JSON
// result and rejects with the shell's error text (a plain string).
import { invoke } from "./core.js";

/** @returns {Promise<number[]>} the whole file as integers 0..255 */
export const readFigure = (path) => invoke("read_figure", { path });

/** @returns {Promise<null>} */
export const saveFigure = (path, bytes) => invoke("save_figure", { path, bytes });

/** @returns {Promise<null>} */
export const saveTextFile = (path, content) => invoke("save_text_file", { path, content });

/** @returns {Promise<null>} */
export const saveBinaryBase64 = (path, dataBase64) => invoke("save_binary_base64", { path, dataBase64 });

/** @returns {Promise<string>} the final component of a path or file URL */
export const fileName = (path) => invoke("file_name", { path });

/** @returns {Promise<number>} the file's length in bytes */
export const fileSize = (path) => invoke("file_size", { path });

/** @returns {Promise<string[]>} the opened files waiting for the page, once */
export const getPendingFiles = () => invoke("get_pending_files");

/** @returns {Promise<string>} "linux", "macos", "windows", "android" or "ios" */
export const getPlatform = () => invoke("get_platform");

/** Starts an independent second instance of the program. */
export const newInstance = () => invoke("new_instance");

/** Hands a debug line to the shell. */
export const shellLog = (message) => invoke("shell_log", { message });
