import { currentTextes } from '../textes/textes.js'

/**
 * Text of a key in the current language.
 * @param {string} key
 * @param {{lax?: boolean, values?: Object}} [options] lax: no console warning for a missing key;
 *   values: members that replace the placeholders "#name#"
 * @returns {string} the empty text for an empty or unknown key; never fails
 */
export function getStr (key, { lax = false, values = null } = {}) {
  if (!key) return ''
  const textes = currentTextes()
  const text = Object.hasOwn(textes, key) ? textes[key] : undefined
  if (typeof text !== 'string') {
    if (!lax) console.warn(`Texte absent pour la clé ${key}`)
    return ''
  }
  if (!values) return text
  return text.replace(/#([A-Za-z_$][\w$]*)#/g, (whole, name) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole)
}

/** Pure Apple test of a platform string. */
export function isApplePlatform (platform) {
  return /mac|ipod|iphone|ipad|ios|darwin/i.test(String(platform ?? ''))
}

/** True when the web view runs on an Apple system; computed once. */
export const isApple = isApplePlatform(
  (typeof navigator !== 'undefined' && (navigator.userAgentData?.platform || navigator.platform)) || '')

const notified = new WeakSet()
/**
 * Reports an error once: to the console and to the host page's crash reporter when it provides one.
 * @param {*} error
 */
export function notify (error) {
  if (error && typeof error === 'object') {
    if (notified.has(error)) return
    notified.add(error)
  }
  console.error(error)
  try {
    if (typeof window !== 'undefined' && typeof window.vltNotify === 'function') window.vltNotify(error)
  } catch (e) {
    console.error(e)
  }
}

/**
 * Creates an HTML element with attributes.
 * @param {string} tag
 * @param {Object} [attrs]
 * @returns {HTMLElement}
 */
export function ce (tag, attrs = {}) {
  const el = document.createElement(tag)
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v)
  return el
}

/** Creates an HTML element with attributes and appends it to a parent. */
export function ceIn (parent, tag, attrs = {}) {
  return parent.appendChild(ce(tag, attrs))
}

export const svgns = 'http://www.w3.org/2000/svg'

/** Creates an SVG element with attributes. */
export function cens (tag, attrs = {}) {
  const el = document.createElementNS(svgns, tag)
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v))
  return el
}

/** Escapes a plain text for use inside HTML. */
export function escapeHtml (text) {
  return String(text).replace(/[&<>"']/g, c => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]))
}

/** The bytes of a File or Blob (FileReader where the engine's Blob has no arrayBuffer). */
export function readFileBytes (file) {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer().then(b => new Uint8Array(b))
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(new Uint8Array(reader.result))
    reader.onerror = () => reject(reader.error)
    reader.readAsArrayBuffer(file)
  })
}

/** Lower-cased extension of a file name, the empty text when there is none. */
export function getExtension (name) {
  const m = /\.([^./\\]+)$/.exec(String(name ?? ''))
  return m ? m[1].toLowerCase() : ''
}

/** The interface language asked by the page's URL ("language" or "lang"), or null. */
export function getUrlLanguage (search = (typeof location !== 'undefined' ? location.search : '')) {
  const params = new URLSearchParams(search)
  return params.get('language') || params.get('lang') || null
}
