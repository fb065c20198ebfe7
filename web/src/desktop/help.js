// Help: a window of its own labelled "help" on the desktop, a full-screen overlay on mobile.
import { WebviewWindow, ERROR } from '../shell/webviewWindow.js'
import { getHelpLang } from '../vltLoad.js'
import { getStr } from '../kernel/kernel.js'
import { state, isMobilePlatform } from './state.js'
import { logDebug } from './debug.js'

export const helpLabel = 'help'

/** The help's first page in a language. */
export const helpUrl = language => `/aide/${language}/index.html`

// One request after the other: a second F1 while the window is being made waits for it instead
// of asking for a second window of the same label.
let pending = Promise.resolve()

async function showExisting () {
  const existing = await WebviewWindow.getByLabel(helpLabel)
  if (!existing) return false
  await existing.show()
  await existing.setFocus()
  return true
}

async function openHelpNow () {
  try {
    const language = getHelpLang(state.vltApp?.language)
    if (isMobilePlatform()) {
      openHelpOverlay({ language, closeLabel: getStr('shellHelpClose'), title: getStr('shellHelpTitle') })
      return
    }
    if (await showExisting()) return
    const url = helpUrl(language)
    logDebug('on va ouvrir l’aide', url)
    const win = new WebviewWindow(helpLabel, { url, title: getStr('shellHelpTitle') })
    await win.once(ERROR, e => console.error('Erreur création help window:', e.payload))
    await win.created.catch(() => {})
  } catch (e) {
    console.error(e)
  }
}

/** Hook of the help tool and F1: opens the help, or brings the open help window forward. */
export function openHelp () {
  pending = pending.then(openHelpNow)
  return pending
}

/** Destroys the help window when there is one; failures go to the console. */
export async function closeHelpWindow () {
  try {
    const win = await WebviewWindow.getByLabel(helpLabel)
    if (win) await win.destroy()
  } catch (e) {
    console.error(e)
  }
}

// The open overlay: {overlay, frame, previous focus, key handler, frame document}, or null.
let open = null

export function isHelpOverlayOpen () {
  return open !== null
}

const isEscape = ev => ev.key === 'Escape' || ev.key === 'Esc'

/**
 * The mobile help over the whole page. Opening while it is open changes nothing.
 * @param {{language: string, closeLabel: string, title?: string}} options
 * @returns {HTMLElement} the overlay
 */
export function openHelpOverlay ({ language, closeLabel, title } = {}) {
  if (open) return open.overlay
  const previous = document.activeElement
  const overlay = document.createElement('div')
  overlay.id = 'vltHelpOverlay'
  overlay.className = 'vltHelpOverlay'
  overlay.setAttribute('role', 'dialog')
  overlay.setAttribute('aria-modal', 'true')
  if (title) overlay.setAttribute('aria-label', title)
  overlay.dir = language === 'ar' ? 'rtl' : 'ltr'
  const bar = overlay.appendChild(document.createElement('div'))
  bar.className = 'vltHelpBar'
  const button = bar.appendChild(document.createElement('button'))
  button.type = 'button'
  button.className = 'vltHelpClose'
  button.textContent = closeLabel ?? ''
  const frame = overlay.appendChild(document.createElement('iframe'))
  frame.className = 'vltHelpFrame'
  if (title) frame.title = title
  frame.src = helpUrl(getHelpLang(language))

  // The touch that opened the help must not close it: a click counts only after a press on the
  // button itself, or when no pointer is behind it (keyboard, screen reader).
  let pressed = false
  button.addEventListener('pointerdown', () => { pressed = true })
  button.addEventListener('click', ev => {
    const ok = pressed || ev.detail === 0
    pressed = false
    if (ok) closeHelpOverlay()
  })

  const onKey = ev => {
    if (!isEscape(ev)) return
    ev.preventDefault()
    ev.stopPropagation()
    closeHelpOverlay()
  }
  open = { overlay, frame, previous, onKey, frameDoc: null }
  const current = open
  // Each help page is a new document in the frame: the handler follows it.
  frame.addEventListener('load', () => {
    if (open !== current) return
    try {
      current.frameDoc?.removeEventListener('keydown', onKey, true)
    } catch {
      // the previous page is gone
    }
    try {
      current.frameDoc = frame.contentDocument
      current.frameDoc.addEventListener('keydown', onKey, true)
    } catch (e) {
      current.frameDoc = null
      console.error('Aide : document du cadre inaccessible', e)
    }
  })
  document.body.appendChild(overlay)
  window.addEventListener('keydown', onKey, true)
  button.focus()
  return overlay
}

/** Closes the overlay and gives the focus back to the element that had it. */
export function closeHelpOverlay () {
  if (!open) return
  const { overlay, previous, onKey, frameDoc } = open
  open = null
  window.removeEventListener('keydown', onKey, true)
  try {
    frameDoc?.removeEventListener('keydown', onKey, true)
  } catch {
    // a frame that cannot be reached any more has nothing to remove
  }
  overlay.remove()
  if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus()
}
