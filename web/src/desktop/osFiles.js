// Files that the system asks the program to open, and files dropped on the window.
// Both go through one chain, one batch or drop after the other, so that each may ask
// its questions without another starting in between.
import { listen } from '../shell/event.js'
import { getCurrentWebview } from '../shell/webview.js'
import { getPendingFiles, fileSize } from '../shell/commands.js'
import { getStr, getExtension } from '../kernel/kernel.js'
import constantes from '../kernel/constantes.js'
import { mimeByExtension, soundTooBigValues } from '../kernel/exports.js'
import { state, isMobilePlatform, isApplePlatform } from './state.js'
import { logDebug } from './debug.js'
import {
  readFigureFile, getFileName, openVtjConfirmed, askConfirm, getCatcher, showError
} from './files.js'

export { getExtension }

/** True when the web view's platform string names Windows. */
export function namesWindows (nav) {
  return /win/i.test(String(nav?.userAgentData?.platform || nav?.userAgent || ''))
}

export const isWindows = namesWindows(typeof navigator !== 'undefined' ? navigator : null)

/** Appends a step to the chain; a step that fails is written to the console and the next still runs. */
function enqueue (step) {
  const next = state.osFilesQueue.then(step).catch(e => console.error(e))
  state.osFilesQueue = next
  return next
}

// ---- files handed over by the system

/**
 * Listens to "open-files", then takes what arrived before: a batch handed over
 * before the pull is in its answer, one handed over after it comes as an event.
 */
export async function listenOsFiles () {
  await listen('open-files', e => queueOsFiles(e?.payload))
  queueOsFiles(await getPendingFiles())
}

/** @returns {Promise<void>|undefined} the batch's step, nothing for no batch */
export function queueOsFiles (paths) {
  if (!Array.isArray(paths) || paths.length === 0) return
  return enqueue(() => openOsFiles(paths))
}

/**
 * The pairs [path, name] of a batch by kind: the last figure's path, the constructions and
 * the rest, each in the batch's order.
 */
export function sortOsFiles (pairs) {
  let figure = null
  const protos = []
  const others = []
  for (const pair of pairs) {
    const ext = getExtension(pair[1])
    if (ext === 'vtj') figure = pair[0]
    else if (ext === 'vtc') protos.push(pair)
    else others.push(pair)
  }
  return { figure, protos, others }
}

/** One batch: the last figure, then each construction offered in turn for the current figure. */
export async function openOsFiles (paths) {
  logDebug('fichiers à ouvrir demandés par l’OS', paths)
  const pairs = await Promise.all(paths.map(async path => [path, await getFileName(path)]))
  const { figure, protos, others } = sortOsFiles(pairs)
  // The desktop shell hands over figures and constructions only; a mobile picker hands anything.
  if (isMobilePlatform()) {
    for (const [, name] of others) showError('shellErrOpen', ` (${name})`, getStr('shellErrFileType'))
  }
  if (figure) await openVtjConfirmed(figure)
  for (const [path, name] of protos) {
    try {
      if (!(await askConfirm('shellConfirmAddProto'))) continue
      const bytes = await readFigureFile(path)
      await state.vltApp.addProtoFromFile(new File([new Uint8Array(bytes)], name))
    } catch (e) {
      getCatcher('shellErrOpen', ` (${name})`)(e)
    }
  }
}

// ---- drops

const imageTypes = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif' }

/** The first path of a kind the editor takes, with its kind and MIME type; null when none. */
export function pickDroppedFile (paths) {
  for (const path of paths) {
    const ext = getExtension(path)
    if (ext === 'vtj') return { path, kind: 'figure', mime: '' }
    if (ext === 'vtc') return { path, kind: 'construction', mime: '' }
    if (Object.hasOwn(imageTypes, ext)) return { path, kind: 'image', mime: imageTypes[ext] }
    if (Object.hasOwn(mimeByExtension, ext)) return { path, kind: 'audio', mime: mimeByExtension[ext] }
  }
  return null
}

/**
 * A drop position as the web view reports it, in CSS pixels of the page. Windows reports physical
 * pixels of the client area; an Apple web view counts from the top of the title bar.
 * @param {{x: number, y: number}} raw
 * @param {{windows: boolean, apple: boolean, ratio?: number, outerHeight?: number, innerHeight?: number}} env
 */
export function cssDropPosition (raw, env) {
  const x = Number(raw?.x)
  const y = Number(raw?.y)
  if (env.windows) {
    const ratio = env.ratio || 1
    return { x: x / ratio, y: y / ratio, offset: 0 }
  }
  if (env.apple) {
    const offset = Math.max(0, (env.outerHeight ?? 0) - (env.innerHeight ?? 0))
    return { x, y: y - offset, offset }
  }
  return { x, y, offset: 0 }
}

export function dropPositionToCss (raw) {
  const { x, y } = cssDropPosition(raw, dropEnv())
  return { x, y }
}

function dropEnv () {
  return {
    windows: isWindows,
    apple: isApplePlatform(),
    ratio: window.devicePixelRatio,
    outerHeight: window.outerHeight,
    innerHeight: window.innerHeight
  }
}

/** Takes the native drops; entering, moving over and leaving do nothing. */
export async function listenDrop () {
  await getCurrentWebview().onDragDropEvent(event => {
    const { type, paths, position } = event?.payload ?? {}
    if (type === 'drop') enqueue(() => dropOsFiles(paths, position))
  })
}

/**
 * One drop: the first file of a kind the editor takes, if it lands on the drawing. A figure
 * opens as from the menu; anything else goes to the editor's own drop handling at that point.
 */
export async function dropOsFiles (paths, raw) {
  const app = state.vltApp
  if (!app?.svgGlob || !Array.isArray(paths)) return
  const picked = pickDroppedFile(paths)
  if (!picked) return
  const env = dropEnv()
  const { x, y, offset } = cssDropPosition(raw, env)
  const target = Number.isFinite(x) && Number.isFinite(y) ? document.elementFromPoint(x, y) : null
  if (state.isDebug) {
    console.debug('drop', raw, env.ratio, { width: window.innerWidth, height: window.innerHeight },
      { width: window.outerWidth, height: window.outerHeight }, offset, { x, y }, target)
  }
  if (!target || !app.svgGlob.contains(target)) return
  const { path, kind, mime } = picked
  if (kind === 'figure') return openVtjConfirmed(path)
  try {
    // Bytes cross the channel as JSON numbers: a sound over the limit is refused before it is read.
    if (kind === 'audio' && await fileSize(path) > constantes.maxSoundSize) {
      showError('shellErrOpen', ` (${path})`, getStr('soundTooBig', { values: soundTooBigValues() }))
      return
    }
    const bytes = await readFigureFile(path)
    const name = await getFileName(path)
    const file = new File([new Uint8Array(bytes)], name, mime ? { type: mime } : {})
    const noop = () => {}
    await app.onDropFile({ dataTransfer: { files: [file] }, clientX: x, clientY: y, preventDefault: noop, stopPropagation: noop })
  } catch (e) {
    getCatcher('shellErrOpen', ` (${path})`)(e)
  }
}
