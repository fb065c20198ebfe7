// Records in the program's log, with the calling file and line as location
// when the engine's stack shows it.
import { invoke } from "./core.js";

const LEVELS = { trace: 5, debug: 4, info: 3, warn: 2, error: 1 };

/**
 * The "file:line" of the frame `depth` frames down `stack` (the first one is
 * the level function's, which made the stack), or undefined. Reads both
 * "fn@url:line:col" and "at fn (url:line:col)" frames; counting frames, not
 * files, keeps it right when a bundle holds caller and module.
 */
export function callerLocation(stack, depth = 1) {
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

// Each level function makes the stack itself: a call in tail position would
// take its frame away in engines with proper tail calls (JavaScriptCore).
function write(level, message, options, stack) {
  const location = options?.location ?? callerLocation(stack);
  return invoke("log:log", { level: LEVELS[level], message: String(message), location });
}

function level(name) {
  return function (message, options) {
    const stack = new Error().stack;
    return write(name, message, options, stack);
  };
}

export const error = level("error");
export const warn = level("warn");
export const info = level("info");
export const debug = level("debug");
export const trace = level("trace");
