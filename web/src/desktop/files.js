// The bridge's file side: native open, save and export dialogs in place of the
// browser's file input and downloads, the file the current figure belongs to,
// the command wrappers and the error notice that opened and dropped files use too.
import * as commands from '../shell/commands.js'
import * as dialog from '../shell/dialog.js'
import { getStr, readFileBytes } from '../kernel/kernel.js'
import toast from '../interface/toast.js'
import { state, isMobilePlatform } from './state.js'
import { logDebug } from './debug.js'
import { updateTitle } from './title.js'
import { openOsFiles } from './osFiles.js'

/** Where the current file may not be writable, a failed Save goes on with Save as. */
export function shouldFallbackToSaveAs (platform) {
  return isMobilePlatform(platform)
}

// ---- notices

/** An error notice: the key's text, the suffix, " : " and the detail. */
export function showError (key, suffix, detail) {
  toast({ message: getStr(key) + (suffix ?? '') + ' : ' + detail, type: 'error' })
}

/** The error handler used throughout: console, then an error notice. Shell commands fail with plain texts. */
export function getCatcher (key, suffix = '') {
  return error => {
    console.error(error)
    showError(key, suffix, error != null && error.message !== undefined ? error.message : String(error))
  }
}

// ---- command wrappers

/** @returns {Promise<number[]>} */
export function readFigureFile (path) {
  return commands.readFigure(path)
}

// A counted loop into a preallocated array is several times faster in the web view
// than Array.from or spreading, which matters for figures of several MiB.
function toPlainArray (bytes) {
  const n = bytes.length
  const out = new Array(n)
  for (let i = 0; i < n; i++) out[i] = bytes[i]
  return out
}

export async function writeFigureFile (path, bytes) {
  return commands.saveFigure(path, toPlainArray(bytes))
}

export function writeTextFile (path, content) {
  return commands.saveTextFile(path, content)
}

export function writeBase64File (path, base64) {
  return commands.saveBinaryBase64(path, base64)
}

/** The text after the last "/" or "\" of a path. */
export function baseName (path) {
  const s = String(path ?? '')
  return s.slice(Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1)
}

/** The shell's name of the file, else the end of the path. Never fails. */
export async function getFileName (path) {
  try {
    const name = await commands.fileName(path)
    if (typeof name === 'string' && name) return name
  } catch (e) {
    console.error(e)
  }
  return baseName(path)
}

// ---- dialogs

/**
 * The native save dialog with one named filter and "all files".
 * @returns {Promise<string|null>} the chosen path, null when cancelled
 */
export async function saveFile (titleKey, proposedName, extensions, filterKey) {
  const path = await dialog.save({
    title: getStr(titleKey),
    defaultPath: proposedName,
    filters: [
      { name: getStr(filterKey), extensions },
      { name: getStr('shellAllFiles'), extensions: ['*'] }
    ]
  })
  return typeof path === 'string' && path ? path : null
}

/** The editor's yes/no box: true for Yes; No, closing and Escape give false. */
export async function askConfirm (key) {
  // Loaded with the editor's dialogs, not with the start page.
  const { default: ConfirmDlg } = await import('../dialogs/ConfirmDlg.js')
  return new Promise(resolve => {
    ConfirmDlg(state.vltApp, key, () => resolve(true), () => resolve(false))
  })
}

// ---- opening

/**
 * Asks for a figure and opens it. Asks nothing about unsaved changes: the callers do.
 * Failures go to the caller.
 */
export async function openFigureWithDialog () {
  if (!state.vltApp) return
  const options = {
    title: getStr('shellOpenFig'),
    multiple: false,
    directory: false,
    filters: [{ name: getStr('shellVtjFiles'), extensions: ['vtj'] }]
  }
  // So that a later save reaches the chosen file itself, not a copy of it.
  if (state.platform === 'ios') options.fileAccessMode = 'scoped'
  const answer = await dialog.open(options)
  const path = Array.isArray(answer) ? answer[0] : answer
  if (typeof path !== 'string' || !path) return
  // The filter does nothing there: whatever was chosen is treated like a file the system handed over.
  if (isMobilePlatform()) return openOsFiles([path])
  return openFigure(path)
}

/**
 * Reads a figure file and makes it the current figure. A read failure goes to the caller and
 * changes nothing; bytes that are no figure are the editor's to report.
 */
export async function openFigure (path) {
  const app = state.vltApp
  if (!app) return
  logDebug('on va ouvrir', path)
  const bytes = await readFigureFile(path)
  const name = await getFileName(path)
  app.resetFromByteArray(bytes, () => {
    app._currentFilePath = path
    updateTitle(name)
  })
}

/** Opens a figure after "AvertDirty" when the current one has unsaved changes. Never fails. */
export async function openVtjConfirmed (path) {
  const app = state.vltApp
  if (typeof path !== 'string' || !path || !app) return
  const fail = getCatcher('shellErrOpen', ` (${path})`)
  try {
    if (app.doc.isDirty && !(await askConfirm('AvertDirty'))) return
    await openFigure(path)
  } catch (e) {
    fail(e)
  }
}

// ---- saving

/**
 * Writes the figure's bytes. The flag is cleared as the bytes are taken, so that a change made
 * while the write runs sets it anew; a failed write gives it back to the figure.
 * @returns {Promise<boolean>} false when the figure was replaced while the write ran
 */
async function writeFigure (app, path) {
  const doc = app.doc
  const wasDirty = doc.isDirty
  const bytes = app.getByteArrayCode()
  doc.isDirty = false
  try {
    await writeFigureFile(path, bytes)
  } catch (e) {
    if (wasDirty) doc.isDirty = true
    throw e
  }
  return app.doc === doc
}

/** Save to the current file; Save as when there is none. */
export async function saveCurrentFigure () {
  const app = state.vltApp
  if (!app) return
  const path = app._currentFilePath
  if (!path) return saveAsFigure()
  try {
    await writeFigure(app, path)
  } catch (e) {
    getCatcher('shellErrSave')(e)
    if (shouldFallbackToSaveAs(state.platform)) return saveAsFigure()
    return
  }
  logDebug('figure enregistrée dans ' + path)
  toast({ title: 'saved' })
}

/** Save under a name chosen in the native dialog, always proposing "figure.vtj". */
export async function saveAsFigure () {
  const app = state.vltApp
  if (!app) return
  try {
    const path = await saveFile('shellSaveFig', 'figure.vtj', ['vtj'], 'shellVtjFiles')
    if (!path) return
    const doc = app.doc
    if (await writeFigure(app, path)) {
      const name = await getFileName(path)
      // A figure opened while the name was asked keeps its own path and title.
      if (app.doc === doc) {
        app._currentFilePath = path
        updateTitle(name)
      }
    }
    toast({ title: 'saved' })
  } catch (e) {
    getCatcher('shellErrSave')(e)
  }
}

/** The Save icon: Save as for a figure without file, else the native Save / Save as / Cancel choice. */
export async function saveFromIcon () {
  const app = state.vltApp
  if (!app) return
  if (!app._currentFilePath) return saveAsFigure()
  const save = getStr('Save')
  const saveAs = getStr('shellSaveAs')
  const answer = await dialog.message(getStr('shellSaveChoice'), {
    title: save,
    buttons: { yes: save, no: saveAs, cancel: getStr('Cancel') }
  })
  if (answer === save) return saveCurrentFigure()
  if (answer === saveAs) return saveAsFigure()
}

// ---- exports and constructions

/** Each export: its save dialog and how its data is written. */
export const exportKinds = {
  savePng: { title: 'shellExpPng', name: 'figure.png', extensions: ['png'], filter: 'shellPngFiles', write: writeBase64File },
  saveJpg: { title: 'shellExpJpg', name: 'figure.jpg', extensions: ['jpg', 'jpeg'], filter: 'shellJpgFiles', write: writeBase64File },
  saveSvg: { title: 'shellExpSvg', name: 'figure.svg', extensions: ['svg'], filter: 'shellSvgFiles', write: writeTextFile },
  saveOdg: { title: 'shellExpOdg', name: 'figure.odg', extensions: ['odg'], filter: 'shellOdgFiles', write: async (path, blob) => writeFigureFile(path, await readFileBytes(blob)) },
  saveHtml: { title: 'shellExpHtml', name: 'figure.html', extensions: ['html', 'htm'], filter: 'shellHtmlFiles', write: writeTextFile }
}

/** Exports leave the current path, the dirty flag and the title alone and show no notice of success. */
async function exportData (kind, data) {
  try {
    const path = await saveFile(kind.title, kind.name, kind.extensions, kind.filter)
    if (!path) return
    await kind.write(path, data)
  } catch (e) {
    getCatcher('shellErrExport')(e)
  }
}

/** Saves the construction at that index of the figure's constructions, under its name. */
export async function saveProto (index) {
  const app = state.vltApp
  if (!app) return
  try {
    const bytes = app.getProtoByteArrayCode(index)
    const name = app.doc.tablePrototypes[index].nom
    const path = await saveFile('shellSaveProto', name + '.vtc', ['vtc'], 'shellVtcFiles')
    if (!path) return
    await writeFigureFile(path, bytes)
  } catch (e) {
    getCatcher('shellErrSaveProto')(e)
  }
}

/** The figure no longer belongs to a file. */
export function resetDocument () {
  const app = state.vltApp
  if (!app) return
  app._currentFilePath = ''
  updateTitle()
}

/** The file-side hooks of the editor, by name. */
export const fileHooks = {
  openFile: () => openFigureWithDialog().catch(getCatcher('shellErrOpen')),
  saveVtj: () => saveFromIcon().catch(getCatcher('shellErrSave')),
  ...Object.fromEntries(Object.entries(exportKinds).map(([hook, kind]) => [hook, data => exportData(kind, data)])),
  saveProto,
  resetDocument
}
