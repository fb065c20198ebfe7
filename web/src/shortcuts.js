// The editor's keyboard table and its rules, as pure functions of the key event's data.
import constantes from './kernel/constantes.js'

/**
 * key: the key in lower case; exact modifiers (Ctrl is also Cmd on Apple systems);
 * allowedInDlg: the shortcut works while a dialog is open;
 * leftToHost: with a desktop host, whose own listener handles the same key, the editor leaves it.
 */
export const shortcuts = [
  { key: 'o', ctrl: true, shift: false, alt: false, outil: 'Open', leftToHost: true },
  { key: 's', ctrl: true, shift: false, alt: false, outil: 'Save', leftToHost: true },
  { key: 'n', ctrl: true, shift: false, alt: true, outil: 'New' },
  { key: 'f1', ctrl: false, shift: false, alt: false, outil: 'Help', allowedInDlg: true }
]

/** The key of an event in lower case; letters from the physical key when Alt changes the character. */
function keyOf (ev) {
  const m = /^Key([A-Z])$/.exec(ev.code ?? '')
  if (m && ev.altKey) return m[1].toLowerCase()
  return String(ev.key ?? '').toLowerCase()
}

/**
 * The table entry of a key event, or null.
 * @param {Array} table
 * @param {{key: string, code?: string, ctrlKey: boolean, metaKey: boolean, shiftKey: boolean, altKey: boolean}} ev
 * @param {boolean} apple
 */
export function matchShortcut (table, ev, apple) {
  const ctrl = ev.ctrlKey || (apple && ev.metaKey)
  // On other systems the Windows/Super key is a modifier of its own.
  if (!apple && ev.metaKey) return null
  const key = keyOf(ev)
  return table.find(s => s.key === key && s.ctrl === Boolean(ctrl) && s.shift === Boolean(ev.shiftKey) && s.alt === Boolean(ev.altKey)) ?? null
}

/**
 * What to do with a matched shortcut.
 * @param {{entry: Object|null, now: number, last: {entry: Object, time: number}|null, dlgOpen: boolean,
 *   fromDlgInput: boolean, desktopShell: boolean}} s
 * @returns {'none'|'ignore'|'refuse'|'run'} none: not ours, the key goes on; ignore: swallowed
 *   (a repeat); refuse: swallowed with the notice "CloseDlgFirst"; run: the action runs
 */
export function shortcutDecision ({ entry, now, last, dlgOpen, fromDlgInput, desktopShell }) {
  if (!entry || fromDlgInput) return 'none'
  if (desktopShell && entry.leftToHost) return 'none'
  if (last && last.entry === entry && now - last.time < constantes.shortcutRepeatDelay) return 'ignore'
  if (dlgOpen && !entry.allowedInDlg) return 'refuse'
  return 'run'
}

/** True when a key event comes from a text input of a dialog. */
export function isDlgTextInput (target) {
  if (!target || typeof target.closest !== 'function') return false
  const textTypes = ['text', 'search', 'number', 'email', 'url', 'tel', 'password']
  const editable = target.isContentEditable || target.tagName === 'TEXTAREA' ||
    (target.tagName === 'INPUT' && textTypes.includes((target.getAttribute('type') ?? 'text').toLowerCase()))
  return editable && Boolean(target.closest('.ui-dialog'))
}
