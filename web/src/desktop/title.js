// The window title, and the question asked before window "main" closes on an unsaved figure.
import { getCurrentWindow } from '../shell/window.js'
import { ask } from '../shell/dialog.js'
import { getStr } from '../kernel/kernel.js'
import { appTitle, state, isMobilePlatform } from './state.js'
import { closeHelpWindow } from './help.js'

/** "Veltrisca", or "Veltrisca - " and the file's name. */
export function windowTitle (fileName = '') {
  return fileName ? `${appTitle} - ${fileName}` : appTitle
}

/** Sets the window title for a file's name (none: the product name); not on mobile platforms. */
export function updateTitle (fileName = '') {
  if (isMobilePlatform()) return Promise.resolve()
  return getCurrentWindow().setTitle(windowTitle(fileName)).catch(e => console.error(e))
}

let asking = false

const isDirty = () => Boolean(state.vltApp?.doc?.isDirty)

/**
 * True when there is no editor, its figure has no unsaved change, or the user answers yes to the
 * native quit question. A failing dialog rejects.
 */
export async function confirmQuit () {
  if (!isDirty()) return true
  return ask(getStr('shellConfirmQuit'), {
    title: appTitle,
    kind: 'warning',
    okLabel: getStr('Oui'),
    cancelLabel: getStr('Non')
  })
}

/**
 * The close-request listener of window "main". A clean figure lets the close go on (the window
 * service destroys the window after this returns); otherwise the close is cancelled and, on yes,
 * the window is destroyed here. Either way the help window goes first: left alone it would keep
 * the process alive without its main window.
 */
export async function handleCloseRequest (event) {
  if (!isDirty()) {
    await closeHelpWindow()
    return
  }
  event.preventDefault()
  // A second request while the question is shown waits for that answer.
  if (asking) return
  asking = true
  try {
    if (!(await confirmQuit())) return
    await closeHelpWindow()
    await getCurrentWindow().destroy()
  } catch (e) {
    console.error(e)
  } finally {
    asking = false
  }
}

/** Asks the current window to close, through the same question as its close button. */
export async function requestQuit () {
  let prevented = false
  await handleCloseRequest({ preventDefault: () => { prevented = true } })
  if (!prevented) await getCurrentWindow().destroy().catch(e => console.error(e))
}
