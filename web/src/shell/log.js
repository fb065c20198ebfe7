// Records in the program's log, with the calling file and line as location
// when the engine's stack shows it.
import { invoke } from "./core.js";

const LEVELS = { trace: 5, debug: 4, info: 3, warn: 2, error: 1 };

/**
 * The "file:line" of the frame `depth` frames down `stack` (the frames of
 * this module come first: write, then the level function), or undefined.
 * Reads both "fn@url:line:col" and "at fn (url:line:col)" frames; counting
 * frames, not files, keeps it right when a bundle holds caller and module.
 */
export function callerLocation(stack, depth = 2) {
  if (typeof stack !== "string") return undefined;
  const frames = [];
  for (const line of stack.split("\n")) {
    const m = /(?:@|\(|at )([^()@\s]+?):(\d+)(?::\d+)?\)?\s*$/.exec(line.trim());
    if (m) frames.push(m);
  }
  const m = frames[depth];
  if (!m) return undefined;
  let file = m[1];
  try {
    file = new URL(file).pathname;
  } catch {
    // not a URL: keep it as it is
  }
  return `${file}:${m[2]}`;
}

function write(level, message, options = {}) {
  const location = options.location ?? callerLocation(new Error().stack);
  return invoke("log:log", { level: LEVELS[level], message: String(message), location });
}

export const error = (message, options) => write("error", message, options);
export const warn = (message, options) => write("warn", message, options);
export const info = (message, options) => write("info", message, options);
export const debug = (message, options) => write("debug", message, options);
export const trace = (message, options) => write("trace", message, options);
