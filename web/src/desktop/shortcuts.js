// The bridge's keyboard shortcuts: new instance, open, save, save as. They act while an editor
// dialog is open too; the editor leaves Ctrl+O and Ctrl+S to this listener inside the program.
import * as commands from '../shell/commands.js'
import { state, isApplePlatform, isMobilePlatform } from './state.js'
import { askConfirm, getCatcher, openFigureWithDialog, saveAsFigure, saveCurrentFigure } from './files.js'

/** Starts an independent instance of the program; nothing on mobile platforms. */
export function newInstance () {
  if (isMobilePlatform()) return Promise.resolve()
  return commands.newInstance().catch(getCatcher('shellErrNewInstance'))
}

/** Ctrl+O: the native open dialog, after "AvertDirty" when the figure has unsaved changes. */
export async function openFromShortcut () {
  const app = state.vltApp
  if (!app) return
  if (app.doc?.isDirty && !(await askConfirm('AvertDirty'))) return
  await openFigureWithDialog().catch(getCatcher('shellErrOpen'))
}

/**
 * The action of a key press, or null: pure, from the key event's data.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, shiftKey?: boolean, repeat?: boolean}} ev
 * @param {boolean} apple
 * @returns {'newInstance'|'open'|'saveAs'|'save'|null}
 */
export function shortcutAction (ev, apple) {
  // Holding the keys down would start one instance per repeat.
  if (ev.repeat) return null
  if (!(ev.ctrlKey || (apple && ev.metaKey))) return null
  switch (String(ev.key ?? '').toLowerCase()) {
    case 'n': return apple ? null : 'newInstance' // Cmd+N belongs to the Apple menu
    case 'o': return 'open'
    case 's': return ev.shiftKey ? 'saveAs' : 'save'
    default: return null
  }
}

const actions = {
  newInstance,
  open: openFromShortcut,
  saveAs: () => saveAsFigure(),
  save: () => saveCurrentFigure()
}

/** The window's "keydown" listener. */
export function handleKeyboardShortcuts (ev) {
  const action = shortcutAction(ev, isApplePlatform())
  if (!action) return
  ev.preventDefault()
  Promise.resolve()
    .then(() => actions[action]())
    .catch(e => console.error(e))
}
