// Native dialogs, modal to the calling window.
import { invoke } from "./core.js";

/**
 * Asks for a file (or a folder). Resolves with its path, a list of paths
 * with `multiple`, or null when cancelled.
 * @param {{title?: string, filters?: {name: string, extensions: string[]}[],
 *          multiple?: boolean, directory?: boolean, defaultPath?: string}} options
 */
export function open(options = {}) {
  const { title, filters, multiple = false, directory = false, defaultPath } = options;
  return invoke("dialog:open", { title, filters, multiple, directory, defaultPath });
}

/**
 * Asks where to save. The chooser asks before replacing a file, and a name
 * typed without an extension gets the chosen filter's. Resolves with the
 * path, or null when cancelled.
 * @param {{title?: string, defaultPath?: string, filters?: {name: string, extensions: string[]}[]}} options
 */
export function save(options = {}) {
  const { title, defaultPath, filters } = options;
  return invoke("dialog:save", { title, defaultPath, filters });
}

/**
 * Shows a message. `buttons` is {yes?, no?, cancel?} (or {ok?, cancel?}), or a
 * list of up to three labels. Resolves with the label of the button used;
 * closing the dialog answers the cancel label, else the no label, else null.
 * @param {string} message
 * @param {{title?: string, kind?: "info"|"warning"|"error", buttons?: object|string[]}|string} options
 */
export function message(message, options = {}) {
  const o = typeof options === "string" ? { title: options } : options;
  return invoke("dialog:message", { message, title: o.title, kind: o.kind, buttons: o.buttons });
}

async function question(text, options, yes, no) {
  const o = typeof options === "string" ? { title: options } : options;
  const yesLabel = o.okLabel ?? yes;
  const noLabel = o.cancelLabel ?? no;
  const answer = await message(text, { title: o.title, kind: o.kind, buttons: { yes: yesLabel, no: noLabel } });
  return answer === yesLabel;
}

/** A yes/no question: true for the yes button (`okLabel`, default "Yes"). */
export function ask(text, options = {}) {
  return question(text, options, "Yes", "No");
}

/** An OK/Cancel question: true for the OK button (`okLabel`, default "OK"). */
export function confirm(text, options = {}) {
  return question(text, options, "OK", "Cancel");
}
