// The loader: turns a page container into an editor, on the container's cancellable queue.
import { Queue } from './kernel/queue.js'
import { getUrlLanguage, cens } from './kernel/kernel.js'
import { base64Decode } from './kernel/base64.js'
import { parseLevel } from './kernel/niveaux.js'
import { languages, loadTextes } from './textes/textes.js'
import { figDataError } from './figuresDepart.js'
import constantes from './kernel/constantes.js'

export { getHelpLang } from './helpLang.js'

/** The options the loader knows, with their kinds and defaults. Other names are ignored. */
export const VltOptions = Object.freeze({
  language: { kinds: ['string'], def: null },
  level: { kinds: ['number', 'string'], def: 3 },
  displayMeasures: { kinds: ['boolean'], def: true },
  pointsAuto: { kinds: ['boolean'], def: true },
  dys: { kinds: ['boolean'], def: false },
  zoomOnWheel: { kinds: ['boolean'], def: true },
  useLens: { kinds: ['boolean'], def: false },
  decimalDot: { kinds: ['boolean'], def: true },
  autoComplete: { kinds: ['boolean'], def: false },
  desktopShell: { kinds: ['boolean'], def: false },
  local: { kinds: ['string', 'boolean'], def: '' },
  fig: { kinds: ['string'], def: '' },
  figData: { kinds: ['object'], def: null }
})

/**
 * Checks the options and completes them with the defaults.
 * @param {Object} [options]
 * @param {string} [search] the page's query string, for the "language" and "lang" parameters
 * @returns {Object} the complete options
 * @throws {Error} listing every known option of the wrong kind
 */
export function checkOptions (options, search) {
  if (options == null) options = {}
  if (typeof options !== 'object' || Array.isArray(options)) throw new Error('vltLoad : les options doivent être un objet')
  const errors = []
  const out = {}
  for (const [name, { kinds, def }] of Object.entries(VltOptions)) {
    const v = options[name]
    if (v === undefined) {
      out[name] = def
      continue
    }
    if (!kinds.includes(typeof v) || (typeof v === 'number' && !Number.isFinite(v))) {
      errors.push(`${name} doit être de type ${kinds.join(' ou ')} (reçu ${v === null ? 'null' : typeof v})`)
      continue
    }
    out[name] = v
  }
  if (errors.length === 0) {
    try {
      parseLevel(out.level)
    } catch (e) {
      errors.push(`level : ${e.message}`)
    }
    if (options.figData !== undefined) {
      const e = figDataError(out.figData)
      if (e) errors.push(e)
    }
  }
  if (errors.length) throw new Error('vltLoad : options invalides : ' + errors.join(' ; '))
  // A non-empty text counts as true: the editor runs from local files at that place.
  if (out.local === true) out.local = './'
  if (out.local === false) out.local = ''
  let language = out.language ?? getUrlLanguage(search)
  if (language !== null && !languages.includes(language)) {
    console.warn(`vltLoad : langue ${language} non gérée, l’anglais est utilisé`)
    language = 'en'
  }
  out.language = language ?? 'fr'
  return out
}

/** An error shown to the user in the container instead of going to the callback. */
function userFriendly (message) {
  const e = new Error(message)
  e.userFriendly = true
  return e
}

const queues = new WeakMap()
const apps = new WeakMap()

function showOverlay (container) {
  const overlay = document.createElement('div')
  overlay.className = 'vltLoading'
  overlay.setAttribute('role', 'progressbar')
  overlay.style.cssText = 'position:absolute;inset:0;display:flex;align-items:center;justify-content:center;background:rgba(255,255,255,0.75);z-index:1000;'
  // A spinner animated by SVG itself: no style sheet is needed yet.
  const svg = overlay.appendChild(cens('svg', { width: 48, height: 48, viewBox: '0 0 48 48' }))
  svg.appendChild(cens('circle', { cx: 24, cy: 24, r: 20, fill: 'none', stroke: '#d5dae0', 'stroke-width': 5 }))
  const arc = svg.appendChild(cens('path', { d: 'M24 4a20 20 0 0 1 20 20', fill: 'none', stroke: '#1565c0', 'stroke-width': 5, 'stroke-linecap': 'round' }))
  arc.appendChild(cens('animateTransform', { attributeName: 'transform', type: 'rotate', from: '0 24 24', to: '360 24 24', dur: '0.9s', repeatCount: 'indefinite' }))
  if (getComputedStyle(container).position === 'static') container.style.position = 'relative'
  container.appendChild(overlay)
  return overlay
}

function checkSize (size) {
  const ok = v => Number.isFinite(v) && v >= constantes.minResize
  if (!size || !ok(size.width) || !ok(size.height)) {
    throw new Error(`vltLoad : taille invalide (largeur et hauteur d’au moins ${constantes.minResize} pixels attendues)`)
  }
}

/** The loading steps: texts, editor module, start figure, editor. Null when aborted. */
async function buildEditor (container, opts, size, queue, aborted) {
  await loadTextes(opts.language)
  if (aborted()) return null
  const { default: VltApp } = await import('./VltApp.js')
  if (aborted()) return null
  let doc = null
  if (opts.fig) {
    const { default: CVeltriscaDoc } = await import('./objets/CVeltriscaDoc.js')
    try {
      doc = CVeltriscaDoc.fromBytes(base64Decode(opts.fig))
    } catch (e) {
      throw userFriendly('La figure n’a pas pu être chargée : ' + e.message)
    }
  }
  const app = new VltApp(container, opts, size)
  app.loadingQueue = queue
  apps.set(container, app)
  if (doc) app.installDoc(doc)
  else app.nouvelleFigure(opts.figData ?? { type: 'unity' })
  return app
}

async function load (containerId, size, options) {
  const container = document.getElementById(containerId)
  if (!container) throw new Error(`vltLoad : conteneur « ${containerId} » introuvable`)
  checkSize(size)
  const opts = checkOptions(options)
  // A new load in the same container cancels the one under way and replaces its editor.
  queues.get(container)?.abort()
  apps.get(container)?.destroy()
  apps.delete(container)
  const queue = new Queue()
  queues.set(container, queue)
  const gen = queue.generation
  const aborted = () => queue.generation !== gen
  const overlay = showOverlay(container)
  try {
    // The step hands its failure back instead of throwing, so that the queue does not report
    // a user-friendly error as a fault.
    const result = await queue.add(() => buildEditor(container, opts, size, queue, aborted).then(app => ({ app }), error => ({ error })))
    if (result?.error) throw result.error
    if (!result?.app) throw Object.assign(new Error('vltLoad : chargement interrompu'), { aborted: true })
    return result.app
  } finally {
    overlay.remove()
  }
}

function showError (containerId, error) {
  const container = document.getElementById(containerId)
  if (!container) return
  const p = document.createElement('p')
  p.className = 'vltLoadError'
  p.style.cssText = 'margin:16px;color:#b00020;font-family:sans-serif;'
  p.textContent = error.message
  container.replaceChildren(p)
}

/**
 * Loads the editor in a container.
 * @param {string} containerId
 * @param {{width: number, height: number}} size
 * @param {Object} options
 * @param {Function} [callback] callback(null, app) when built, callback(error) on invalid options
 *   or a loading failure; a user-friendly failure is shown in the container instead
 * @returns {Promise|undefined} without a callback, a promise of the editor
 */
export function vltLoad (containerId, size, options, callback) {
  const p = load(containerId, size, options)
  const failed = error => {
    if (error?.aborted) return true
    if (error?.userFriendly) {
      showError(containerId, error)
      return true
    }
    return false
  }
  if (typeof callback !== 'function') {
    return p.catch(error => {
      failed(error)
      throw error
    })
  }
  p.then(app => {
    try {
      callback(null, app)
    } catch (e) {
      console.error(e)
    }
  }, error => {
    if (failed(error)) return
    try {
      callback(error)
    } catch (e) {
      console.error(e)
    }
  })
}

export default vltLoad
