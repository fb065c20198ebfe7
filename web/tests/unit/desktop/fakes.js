// Fakes for the bridge's tests: the page side of the shell (every module of src/shell, mocked)
// and the editor's modules that the bridge calls (loader, toasts, yes/no box, first-launch dialog).
// Import this module before the bridge's modules. Every call lands in `shell.calls` as
// {name, args, label}; `shell.answer(name, value)` and `shell.reject(name, error)` choose what a
// call gives back in this test (a function answer is called with the call's arguments).
// Call resetFakes() in beforeEach.
import { vi } from 'vitest'
import { loadTextes } from '../../../src/textes/textes.js'

const defaults = () => ({
  'commands.getPlatform': 'linux',
  'commands.fileName': path => String(path).split(/[\\/]/).pop(),
  'commands.getPendingFiles': [],
  'dialog.message': null,
  'dialog.ask': false,
  'dialog.open': null,
  'dialog.save': null,
  'updater.check': null
})

function makeShell () {
  const s = {
    calls: [],
    answers: defaults(),
    /** Labels of the windows that exist. */
    windows: new Set(['main']),
    /** Event name → set of handlers (event.listen). */
    listeners: new Map(),
    /** Handlers of webview.onDragDropEvent. */
    dragHandlers: new Set(),
    /** Handlers of the current window's onCloseRequested. */
    closeHandlers: new Set()
  }
  s.reset = () => {
    s.calls.length = 0
    s.answers = defaults()
    s.windows = new Set(['main'])
    s.listeners.clear()
    s.dragHandlers.clear()
    s.closeHandlers.clear()
  }
  s.answer = (name, value) => { s.answers[name] = value }
  s.reject = (name, error) => { s.answers[name] = { rejects: error } }
  s.names = () => s.calls.map(c => c.name)
  s.callsOf = name => s.calls.filter(c => c.name === name)
  s.argsOf = name => s.callsOf(name).map(c => c.args)
  /** Records a call and settles with the answer chosen for it. */
  s.call = (name, args, label) => {
    s.calls.push(label === undefined ? { name, args } : { name, args, label })
    const a = s.answers[name]
    if (a && typeof a === 'object' && 'rejects' in a) return Promise.reject(a.rejects)
    if (typeof a === 'function') {
      try {
        return Promise.resolve(a(...args))
      } catch (e) {
        return Promise.reject(e)
      }
    }
    return Promise.resolve(a === undefined ? null : a)
  }
  /** The shell sends an event to the page's listeners. */
  s.emit = (event, payload) => {
    for (const h of [...(s.listeners.get(event) ?? [])]) h({ event, payload })
  }
  /** A native drag event ({type, paths, position}) reaches the page. */
  s.drag = payload => {
    for (const h of [...s.dragHandlers]) h({ event: 'vlt://drag-' + payload.type, payload })
  }
  /**
   * The user asks window "main" to close: the handlers run, then the window is destroyed unless
   * one of them prevented it, as the window service does. Resolves with whether it was destroyed.
   */
  s.requestClose = async () => {
    let prevented = false
    const event = { preventDefault: () => { prevented = true }, isPreventDefault: () => prevented }
    for (const h of [...s.closeHandlers]) {
      try {
        await h(event)
      } catch (e) {
        console.error(e)
      }
    }
    if (!prevented) await s.call('window.destroy', [], 'main').catch(() => {})
    return !prevented
  }
  return s
}

export const shell = makeShell()

/** A window handle of the fake shell; its operations are recorded with the window's label. */
export class FakeWindow {
  constructor (label) {
    this.label = label
  }

  setTitle (title) { return shell.call('window.setTitle', [title], this.label) }
  show () { return shell.call('window.show', [], this.label) }
  setFocus () { return shell.call('window.setFocus', [], this.label) }
  unminimize () { return shell.call('window.unminimize', [], this.label) }
  async destroy () {
    await shell.call('window.destroy', [], this.label)
    shell.windows.delete(this.label)
  }

  close () { return shell.call('window.close', [], this.label) }
  async onCloseRequested (handler) {
    await shell.call('window.onCloseRequested', [], this.label)
    shell.closeHandlers.add(handler)
    return async () => { shell.closeHandlers.delete(handler) }
  }

  static async getByLabel (label) {
    await shell.call('window.getByLabel', [label])
    return shell.windows.has(label) ? new FakeWindow(label) : null
  }
}

export class FakeWebviewWindow extends FakeWindow {
  constructor (label, options = {}) {
    super(label)
    shell.calls.push({ name: 'webviewWindow.new', args: [label, options], label })
    const a = shell.answers['webviewWindow.new']
    this.created = a && typeof a === 'object' && 'rejects' in a
      ? Promise.reject(a.rejects)
      : Promise.resolve(null).then(() => { shell.windows.add(label) })
    this.created.catch(() => {})
  }

  async once (event, handler) {
    this.created.then(
      () => event === 'vlt://created' && handler({ event, payload: null }),
      error => event === 'vlt://error' && handler({ event, payload: error }))
    return () => {}
  }

  static async getByLabel (label) {
    await shell.call('webviewWindow.getByLabel', [label])
    return shell.windows.has(label) ? new FakeWindow(label) : null
  }
}

const command = name => (...args) => shell.call('commands.' + name, args)
const logLevel = name => (message, options) => shell.call('log.' + name, options === undefined ? [message] : [message, options])
const menuMaker = kind => ({
  new: async options => {
    await shell.call('menu.' + kind, [options])
    return { kind, options, setAsAppMenu: () => shell.call('menu.setAsAppMenu', [kind, options]) }
  }
})

vi.mock('../../../src/shell/commands.js', () => ({
  readFigure: command('readFigure'),
  saveFigure: command('saveFigure'),
  saveTextFile: command('saveTextFile'),
  saveBinaryBase64: command('saveBinaryBase64'),
  fileName: command('fileName'),
  fileSize: command('fileSize'),
  getPendingFiles: command('getPendingFiles'),
  getPlatform: command('getPlatform'),
  newInstance: command('newInstance'),
  shellLog: command('shellLog')
}))

vi.mock('../../../src/shell/core.js', () => ({
  inShell: () => true,
  invoke: (name, args) => shell.call('core.invoke', [name, args]),
  listen: async (event, handler) => {
    await shell.call('event.listen', [event])
    if (!shell.listeners.has(event)) shell.listeners.set(event, new Set())
    shell.listeners.get(event).add(handler)
    return async () => { shell.listeners.get(event)?.delete(handler) }
  },
  emit: (event, payload) => shell.call('event.emit', [event, payload]),
  emitTo: (target, event, payload) => shell.call('event.emitTo', [target, event, payload])
}))

vi.mock('../../../src/shell/event.js', async () => {
  const core = await import('../../../src/shell/core.js')
  return {
    listen: core.listen,
    emit: core.emit,
    emitTo: core.emitTo,
    once: async (event, handler) => {
      let stop = null
      stop = await core.listen(event, e => { stop?.(); handler(e) })
      return stop
    }
  }
})

vi.mock('../../../src/shell/dialog.js', () => ({
  open: options => shell.call('dialog.open', [options]),
  save: options => shell.call('dialog.save', [options]),
  message: (text, options) => shell.call('dialog.message', [text, options]),
  ask: (text, options) => shell.call('dialog.ask', [text, options]),
  confirm: (text, options) => shell.call('dialog.confirm', [text, options])
}))

vi.mock('../../../src/shell/window.js', () => ({
  CLOSE_REQUESTED: 'vlt://close-requested',
  Window: FakeWindow,
  getCurrentWindow: () => new FakeWindow('main'),
  getAllWindows: async () => [...shell.windows].map(l => new FakeWindow(l))
}))

vi.mock('../../../src/shell/webviewWindow.js', () => ({
  CREATED: 'vlt://created',
  ERROR: 'vlt://error',
  WebviewWindow: FakeWebviewWindow
}))

vi.mock('../../../src/shell/webview.js', () => ({
  getCurrentWebview: () => ({
    async onDragDropEvent (handler) {
      await shell.call('webview.onDragDropEvent', [])
      shell.dragHandlers.add(handler)
      return async () => { shell.dragHandlers.delete(handler) }
    }
  })
}))

vi.mock('../../../src/shell/log.js', () => ({
  error: logLevel('error'),
  warn: logLevel('warn'),
  info: logLevel('info'),
  debug: logLevel('debug'),
  trace: logLevel('trace')
}))

vi.mock('../../../src/shell/process.js', () => ({
  relaunch: () => shell.call('process.relaunch', [])
}))

vi.mock('../../../src/shell/updater.js', () => ({
  check: async () => {
    const offer = await shell.call('updater.check', [])
    if (!offer) return null
    return { ...offer, downloadAndInstall: () => shell.call('updater.downloadAndInstall', [offer.version]) }
  }
}))

vi.mock('../../../src/shell/menu.js', () => ({
  Menu: menuMaker('Menu'),
  Submenu: menuMaker('Submenu'),
  MenuItem: menuMaker('MenuItem'),
  PredefinedMenuItem: menuMaker('Predefined')
}))

// The editor's side.

/**
 * The editor as the loader hands it to the bridge. `loader.next` chooses the outcome of the next
 * vltLoad: {app} or {error}; by default a new fake editor.
 */
export const loader = { next: null, calls: [] }

vi.mock('../../../src/vltLoad.js', async () => {
  const real = await vi.importActual('../../../src/vltLoad.js')
  const vltLoad = (containerId, size, options, callback) => {
    loader.calls.push({ containerId, size, options })
    const next = typeof loader.next === 'function' ? loader.next(options) : loader.next
    const outcome = next ?? { app: makeEditor({ language: options.language ?? 'fr' }) }
    // As the real loader, the editor's texts of its language are loaded before it is handed over.
    setTimeout(() => {
      if (outcome.error) callback(outcome.error)
      else loadTextes(outcome.app.language).then(() => callback(null, outcome.app))
    }, 0)
  }
  return { ...real, vltLoad, default: vltLoad }
})

/** Notices shown with toast, as {title, message, type}. */
export const toasts = []

vi.mock('../../../src/interface/toast.js', () => ({
  default: notice => { toasts.push(notice) }
}))

/**
 * The editor's yes/no box: `confirmDlg.answer` (true: Yes, false: No) chosen per test; every box
 * shown lands in `confirmDlg.shown` as its message key.
 */
export const confirmDlg = { answer: false, shown: [] }

vi.mock('../../../src/dialogs/ConfirmDlg.js', () => ({
  default: function ConfirmDlg (app, key, onYes, onNo) {
    confirmDlg.shown.push(key)
    setTimeout(() => (confirmDlg.answer ? onYes?.() : onNo?.()), 0)
  }
}))

/** Calls of openFirstLaunchDlg as [editor, wasStorageEmpty]. */
export const firstLaunch = { calls: [] }

vi.mock('../../../src/dialogs/FirstLaunchDlg.js', () => ({
  openFirstLaunchDlg: (app, wasStorageEmpty) => {
    firstLaunch.calls.push([app, wasStorageEmpty])
    return false
  }
}))

/**
 * A fake editor with what the bridge uses of it. Its methods are vi.fn(); `resetFromByteArray`
 * installs a clean document and runs the completion action, unless `badFigure` is set.
 */
export function makeEditor (over = {}) {
  const svgGlob = document.createElementNS('http://www.w3.org/2000/svg', 'svg')
  const app = {
    language: 'fr',
    desktopShell: true,
    _currentFilePath: '',
    doc: { isDirty: false, tablePrototypes: [] },
    svgGlob,
    badFigure: false,
    figureBytes: [86, 84, 74],
    resize: vi.fn(),
    abort: vi.fn(),
    resetFromByteArray: vi.fn((bytes, onOK) => {
      if (app.badFigure) return false
      app.doc = { isDirty: false, tablePrototypes: [], bytes }
      if (typeof onOK === 'function') onOK()
      return true
    }),
    onDropFile: vi.fn(async () => {}),
    addProtoFromFile: vi.fn(async () => true),
    getByteArrayCode: vi.fn(() => [...app.figureBytes]),
    getProtoByteArrayCode: vi.fn(index => [80, index]),
    getBase64ImageData: vi.fn(),
    ...over
  }
  return app
}

/** Puts the fakes back to their start: no calls, default answers, no notices. */
export function resetFakes () {
  shell.reset()
  loader.next = null
  loader.calls.length = 0
  toasts.length = 0
  confirmDlg.answer = false
  confirmDlg.shown.length = 0
  firstLaunch.calls.length = 0
}

/** Lets pending promise callbacks and zero-delay timers run. */
export const settle = (times = 3) => new Promise(resolve => {
  const step = n => (n <= 0 ? resolve() : setTimeout(() => step(n - 1), 0))
  step(times)
})

// The file side's tests share their set-up.
import { beforeAll, beforeEach, afterEach } from 'vitest'

/** The messages of the error notices shown so far. */
export const errorNotices = () => toasts.filter(t => t.type === 'error').map(t => t.message)

/** The titles given to windows so far. */
export const windowTitles = () => shell.argsOf('window.setTitle').map(a => a[0])

/**
 * For the tests of the bridge's file side: a fresh fake editor in English for each test, known to
 * the bridge's state (platform "linux", no debug mode, an empty chain), the bridge's English texts
 * added, the console's error and debug output held back. `bridge.app` is the test's editor.
 */
export function useEnglishEditor () {
  const bridge = { app: null }
  let state
  beforeAll(async () => {
    const { addTexts } = await import('../../../src/desktop/texts.js')
    ;({ state } = await import('../../../src/desktop/state.js'))
    await loadTextes('en')
    addTexts('en')
  })
  beforeEach(() => {
    resetFakes()
    bridge.app = makeEditor({ language: 'en' })
    Object.assign(state, { vltApp: bridge.app, platform: 'linux', isDebug: false, osFilesQueue: Promise.resolve() })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'debug').mockImplementation(() => {})
  })
  afterEach(() => {
    vi.restoreAllMocks()
    state.vltApp = null
  })
  return bridge
}

/** The editor's texts of a language with the bridge's added, as after a start in that language. */
export async function loadBridgeTexts (language = 'en') {
  const { addTexts } = await import('../../../src/desktop/texts.js')
  await loadTextes(language)
  addTexts(language)
}
