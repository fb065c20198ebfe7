// Start-up: the module's listeners, the platform, the loader's options from the preferences, the
// editor's loading and everything that follows it; and the editor's size following the window.
import { vltLoad } from '../vltLoad.js'
import { getPlatform } from '../shell/commands.js'
import { getCurrentWindow } from '../shell/window.js'
import { getStr } from '../kernel/kernel.js'
import { hostHookNames } from '../hostHooks.js'
import { appTitle, state, isApplePlatform, isMobilePlatform } from './state.js'
import { defaultPreferences, loadPreferences, setPreference, wasStorageEmpty } from './prefs.js'
import { computeIsDebug, logDebug, wrapConsoleError } from './debug.js'
import { addTexts } from './texts.js'
import { confirmQuit, handleCloseRequest, updateTitle } from './title.js'
import { handleKeyboardShortcuts } from './shortcuts.js'
import { openHelp } from './help.js'
import { checkForUpdate } from './update.js'
import { getSvgSize, setupSafeZone } from './safeZone.js'
import { setMacMenu } from './macMenu.js'
import { fileHooks, getCatcher } from './files.js'
import { listenDrop, listenOsFiles } from './osFiles.js'

/** The ten preference hooks: the member each one stores; the boolean ones store a boolean. */
const preferenceHooks = {
  setLang: ['language', false],
  setLevel: ['level', false],
  setStartFig: ['startFig', false],
  setDysMode: ['dys', true],
  setDisplayMeasures: ['displayMeasures', true],
  setDecimalDot: ['decimalDot', true],
  setZoomOnWheel: ['zoomOnWheel', true],
  setPointsAuto: ['pointsAuto', true],
  setUseLens: ['useLens', true],
  setAutoComplete: ['autoComplete', true]
}

/** Every host hook of the bridge, by name. */
export function bridgeHooks () {
  const hooks = { ...fileHooks, openHelp }
  for (const [hook, [member, boolean]] of Object.entries(preferenceHooks)) {
    hooks[hook] = value => setPreference(member, boolean ? Boolean(value) : value)
  }
  return hooks
}

/** Installs every hook that the editor calls; a name of the list without a hook is a fault. */
export function enhanceApp (app) {
  const hooks = bridgeHooks()
  for (const name of hostHookNames) {
    if (typeof hooks[name] !== 'function') throw new Error(`enhanceApp : crochet ${name} absent`)
    app[name] = hooks[name]
  }
}

/** The grid frame of a new figure: grid lines, or dots at integer coordinates. */
function frame (dotted) {
  return { type: 'orthonormal', unity: 'deg', datarep: { quadhor: !dotted, quadver: !dotted, grid: dotted, withvect: false, grad: 'simple' } }
}

/**
 * The loader's options: every preference but startFig, the desktop flags, and the start figure:
 * a figure code (16 characters or more), the unit figure, or a frame.
 */
export function loaderOptions (prefs) {
  const { startFig, ...options } = prefs
  options.desktopShell = true
  options.local = './'
  if (typeof startFig === 'string' && startFig.length >= 16) options.fig = startFig
  else if (startFig === 'unity') options.figData = { type: 'unity', unity: 'deg' }
  else options.figData = frame(startFig === 'frameDotted')
  return options
}

/**
 * The error of a stored figure code that cannot be read, or null. The loader shows such a failure
 * in the page and never answers, so a code stored by a newer version or damaged would leave every
 * start without an editor; checked here, it takes the defaults' second chance instead.
 */
async function figCodeError (code) {
  const [{ base64Decode }, { default: CVeltriscaDoc }] = await Promise.all([
    import('../kernel/base64.js'), import('../objets/CVeltriscaDoc.js')
  ])
  try {
    CVeltriscaDoc.fromBytes(base64Decode(code))
    return null
  } catch (e) {
    return e
  }
}

/** vltLoad as a promise of {app} or {error}. */
async function load (options) {
  const error = options.fig ? await figCodeError(options.fig) : null
  if (error) return { error }
  return new Promise(resolve => {
    vltLoad('main', getSvgSize(state.safeZone), options, (error, app) => resolve(error ? { error } : { app }))
  })
}

/** The editor's size follows the space available; nothing before the editor exists. */
export function resizeApp () {
  const app = state.vltApp
  if (!app || typeof app.resize !== 'function') return
  const { width, height } = getSvgSize(state.safeZone)
  app.resize(width, height)
}

/** On mobile, dialogs stay in the safe zone, and the editor follows the zone's size. */
async function keepInSafeZone (zone) {
  const { default: $ } = await import('../interface/jqueryUi.js')
  $.ui.dialog.prototype.options.appendTo = zone
  const makeDraggable = $.ui.dialog.prototype._makeDraggable
  $.ui.dialog.prototype._makeDraggable = function () {
    makeDraggable.call(this)
    this.uiDialog.draggable('option', 'containment', zone)
  }
  new ResizeObserver(() => resizeApp()).observe(zone)
}

/** Everything that follows a successful load, in this order. */
async function afterLoad (app, options) {
  addTexts(app.language)
  state.vltApp = app
  app._currentFilePath = ''
  app.doc.isDirty = false
  updateTitle()
  enhanceApp(app)
  const mobile = isMobilePlatform()
  if (mobile && state.safeZone) await keepInSafeZone(state.safeZone)
  // The menu is macOS's: iOS is Apple's too but has none.
  if (state.platform ? state.platform === 'macos' : isApplePlatform('')) setMacMenu().catch(e => console.error(e))
  logDebug('chargement terminé avec les options', options)
  listenOsFiles().catch(getCatcher('shellErrOpen'))
  listenDrop().catch(getCatcher('shellErrOpen'))
  if (!state.isDebug && !mobile) checkForUpdate({ title: appTitle, confirmQuit }).catch(e => console.error(e))
  const { openFirstLaunchDlg } = await import('../dialogs/FirstLaunchDlg.js')
  openFirstLaunchDlg(app, state.wasStorageEmpty)
}

/** The start-up sequence, once the listeners are in place. */
export async function autoStart () {
  try {
    const platform = await getPlatform()
    if (typeof platform === 'string') state.platform = platform
    else console.error('get_platform : réponse inattendue', platform)
  } catch (e) {
    console.error('get_platform a échoué', e)
  }
  state.safeZone = setupSafeZone(state.platform, document.getElementById('main'))
  const options = loaderOptions(state.prefs)
  let { app, error } = await load(options)
  if (error) {
    // Stored preferences that the loader refuses would stop every start: the defaults get a
    // second chance. The stored text stays until the next change of a preference.
    console.error(error)
    ;({ app, error } = await load(loaderOptions(defaultPreferences)))
  }
  if (error) {
    console.error(error)
    const text = getStr('shellErrLoad', { lax: true }) || 'Error while loading'
    window.alert(text + ' : ' + (error?.message ?? error))
    return
  }
  try {
    await afterLoad(app, options)
  } catch (e) {
    console.error(e)
    app.abort?.()
  }
}

const cancel = ev => ev.preventDefault()

/** The window's listeners: keys, close request, drag-over and drop (never a navigation), resize. */
export function installListeners () {
  const listeners = [['keydown', handleKeyboardShortcuts], ['dragover', cancel], ['drop', cancel], ['resize', resizeApp]]
  for (const [type, fn] of listeners) window.addEventListener(type, fn)
  const closing = getCurrentWindow().onCloseRequested(handleCloseRequest).catch(e => console.error(e))
  return async () => {
    for (const [type, fn] of listeners) window.removeEventListener(type, fn)
    const stop = await closing
    if (typeof stop === 'function') await stop()
  }
}

/**
 * What the start page does when it loads: the first launch is read before anything writes, then
 * the preferences, the debug mode, the listeners, and the start-up.
 * @param {{search?: string, devBuild?: boolean}} [env]
 * @returns {Promise<void>} the start-up, for tests; the page does not wait for it
 */
export function startBridge ({ search = location.search, devBuild = false } = {}) {
  state.wasStorageEmpty = wasStorageEmpty()
  state.prefs = loadPreferences()
  state.isDebug = computeIsDebug(search, devBuild)
  if (state.isDebug) wrapConsoleError()
  installListeners()
  if (state.isDebug) console.debug('pont de bureau chargé')
  return autoStart().catch(e => console.error(e))
}
