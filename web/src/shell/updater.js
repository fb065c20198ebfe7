// Updates. check() asks the shell's updater for a newer version; an offered
// Update keeps the shell's handle of that offer, which its later calls pass
// on, until close() releases it.
import { invoke } from "./core.js";

/** An offered update. */
export class Update {
  #rid;
  constructor({ rid, version, currentVersion, date, body }) {
    this.#rid = rid;
    this.version = version;
    this.currentVersion = currentVersion;
    this.date = date ?? null;
    this.body = body ?? "";
  }
  /** Downloads the package and verifies it, beside the program. */
  download() {
    return invoke("updater:download", { rid: this.#rid });
  }
  /** Installs the downloaded package over the program. */
  install() {
    return invoke("updater:install", { rid: this.#rid });
  }
  /** Downloads, verifies and installs the update. */
  downloadAndInstall() {
    return invoke("updater:download_and_install", { rid: this.#rid });
  }
  /** Releases the shell's handle; a download not installed is removed. */
  close() {
    return invoke("resources:close", { rid: this.#rid });
  }
}

/** Resolves with the offered Update, or null when there is none. */
export async function check() {
  const answer = await invoke("updater:check");
  return answer ? new Update(answer) : null;
}
