// Transient notices at the bottom right, on butterup toasts.
// The package's ES module source: its webpack build exports no usable default.
import butterup from 'butteruptoasts/src/butterup.js'
import 'butteruptoasts/src/butterup.css'
import { getStr, escapeHtml } from '../kernel/kernel.js'
import constantes from '../kernel/constantes.js'

const types = ['info', 'success', 'warning', 'error']

// The library finds its container through the global name of the element's id ("toaster"),
// which only browsers' named access to elements provides; a getter makes that explicit.
if (!Object.getOwnPropertyDescriptor(globalThis, 'toaster')) {
  Object.defineProperty(globalThis, 'toaster', { get: () => document.getElementById('toaster'), configurable: true })
}
let counter = 0

/** The HTML shown for a title or message: a key's text, else the text itself shown as it is. */
function texte (keyOrText) {
  if (!keyOrText) return ''
  return getStr(keyOrText, { lax: true }) || escapeHtml(keyOrText)
}

/**
 * Shows a notice that vanishes by itself (3 s, 20 s for errors); at most five at a time.
 * @param {{title?: string, message?: string, type?: string}} options
 */
export function toast ({ title, message = '', type = 'success' } = {}) {
  if (!types.includes(type)) type = 'info'
  butterup.options.maxToasts = constantes.maxToasts
  // The library reads the life when the toast is created, so it may differ from one to the next.
  butterup.options.toastLife = type === 'error' ? constantes.toastErrorLife : constantes.toastLife
  butterup.toast({
    title: title ? texte(title) : null,
    message: message ? texte(message) : null,
    type,
    icon: true,
    location: 'bottom-right',
    dismissable: false,
    // The library numbers toasts by their current count, which repeats once an older one has
    // gone: a unique id keeps each timer removing its own toast.
    onRender: el => { el.id = 'vltToast-' + (++counter) }
  })
}

export default toast
