// Updates. The shell does not provide the updater yet: check() rejects with
// the shell's text until it does.
import { invoke } from "./core.js";

/** An offered update. */
export class Update {
  constructor({ version, currentVersion, date, body }) {
    this.version = version;
    this.currentVersion = currentVersion;
    this.date = date;
    this.body = body;
  }
  /** Downloads and installs the update. */
  downloadAndInstall() {
    return invoke("updater:download_and_install");
  }
}

/** Resolves with the offered Update, or null when there is none. */
export async function check() {
  const answer = await invoke("updater:check");
  return answer ? new Update(answer) : null;
}
