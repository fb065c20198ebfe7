// The program's process.
import { invoke } from "./core.js";

/** Starts the program anew and ends this process. */
export function relaunch() {
  return invoke("process:restart");
}
