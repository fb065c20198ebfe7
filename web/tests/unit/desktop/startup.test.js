import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, makeEditor, loader, toasts, firstLaunch, settle } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { defaultPreferences, prefsKey } from '../../../src/desktop/prefs.js'
import { autoStart, enhanceApp, installListeners, loaderOptions, resizeApp, startBridge } from '../../../src/desktop/startup.js'
import { hostHookNames } from '../../../src/hostHooks.js'
import { getStr } from '../../../src/kernel/kernel.js'
import { checkOptions } from '../../../src/vltLoad.js'
import { base64Encode } from '../../../src/kernel/base64.js'
import { makeDoc } from '../fixtures.js'

const grid = { type: 'orthonormal', unity: 'deg', datarep: { quadhor: true, quadver: true, grid: false, withvect: false, grad: 'simple' } }
const dotted = { type: 'orthonormal', unity: 'deg', datarep: { quadhor: false, quadver: false, grid: true, withvect: false, grad: 'simple' } }

let alert
beforeEach(() => {
  resetFakes()
  localStorage.clear()
  document.documentElement.className = ''
  document.body.innerHTML = '<div id="main"></div>'
  Object.assign(state, { vltApp: null, platform: '', prefs: { ...defaultPreferences, language: 'en' }, isDebug: false, wasStorageEmpty: false, safeZone: null })
  alert = vi.spyOn(window, 'alert').mockImplementation(() => {})
})
afterEach(() => {
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

// First in the file: at this point no test has added the bridge's texts, as at a real start.
describe('a loading failure', () => {
  test('when the defaults fail too: the alert, in English, and no editor', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    loader.next = { error: new Error('réseau coupé') }
    await autoStart()
    expect(loader.calls).toHaveLength(2)
    expect(alert.mock.calls).toEqual([['Error while loading : réseau coupé']])
    expect(state.vltApp).toBeNull()
    expect(shell.callsOf('window.setTitle')).toEqual([])
    expect(firstLaunch.calls).toEqual([])
  })

  test('refused stored options get one more load with the defaults', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    state.prefs = { ...defaultPreferences, level: 'abc', foo: 1 }
    loader.next = options => (options.level === 'abc' ? { error: new Error('options invalides') } : null)
    await autoStart()
    expect(loader.calls.map(c => c.options)).toEqual([
      { ...loaderOptions({ ...defaultPreferences, level: 'abc', foo: 1 }) },
      loaderOptions(defaultPreferences)
    ])
    expect(err).toHaveBeenCalledWith(expect.objectContaining({ message: 'options invalides' }))
    expect(alert).not.toHaveBeenCalled()
    expect(state.vltApp).not.toBeNull()
    // The stored text stays as it was until the next change.
    expect(localStorage.getItem(prefsKey)).toBeNull()
  })

  test('a stored figure code that cannot be read gets the defaults, a readable one is loaded', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    const good = base64Encode(makeDoc().getBytes())
    const rows = [
      { name: 'readable', startFig: good, loads: [good] },
      { name: 'not a figure', startFig: 'ABCDEFGHIJKLMNOP', loads: [undefined] },
      { name: 'cut short', startFig: good.slice(0, 40), loads: [undefined] }
    ]
    for (const r of rows) {
      resetFakes()
      state.vltApp = null
      state.prefs = { ...defaultPreferences, startFig: r.startFig }
      await autoStart()
      expect(loader.calls.map(c => c.options.fig), r.name).toEqual(r.loads)
      expect(state.vltApp, r.name).not.toBeNull()
    }
    expect(err).toHaveBeenCalledTimes(2)
    expect(alert).not.toHaveBeenCalled()
  })
})

test('loader options from the preferences', () => {
  const rows = [
    { name: 'default: the grid frame', prefs: {}, want: { figData: grid } },
    { name: 'frameDotted: dots', prefs: { startFig: 'frameDotted' }, want: { figData: dotted } },
    { name: 'unity', prefs: { startFig: 'unity' }, want: { figData: { type: 'unity', unity: 'deg' } } },
    { name: '15 characters, none of the names: the grid frame', prefs: { startFig: 'ABCDEFGHIJKLMNO' }, want: { figData: grid } },
    { name: '16 characters: a figure code', prefs: { startFig: 'ABCDEFGHIJKLMNOP' }, want: { fig: 'ABCDEFGHIJKLMNOP' } },
    { name: 'level as a number, unchanged', prefs: { level: 2 }, want: { level: 2, figData: grid } },
    { name: 'level as a text, unchanged', prefs: { level: '5' }, want: { level: '5', figData: grid } },
    { name: 'an unknown member, passed on', prefs: { zoom: 1.5 }, want: { zoom: 1.5, figData: grid } }
  ]
  for (const r of rows) {
    const { startFig, ...rest } = { ...defaultPreferences, ...r.prefs }
    expect(loaderOptions({ ...defaultPreferences, ...r.prefs }), r.name).toEqual({ ...rest, desktopShell: true, local: './', ...r.want })
  }
})

test('the editor\'s loader accepts the options of every start figure and of a level as a number', () => {
  for (const prefs of [{}, { startFig: 'frameDotted' }, { startFig: 'unity' }, { level: 2 }, { level: '5', dys: true }]) {
    expect(() => checkOptions(loaderOptions({ ...defaultPreferences, ...prefs })), JSON.stringify(prefs)).not.toThrow()
  }
})

describe('autoStart', () => {
  test('the main path, in order', async () => {
    state.wasStorageEmpty = true
    await autoStart()
    await settle()
    const app = state.vltApp
    expect(loader.calls).toHaveLength(1)
    expect(loader.calls[0]).toEqual({ containerId: 'main', size: { width: window.innerWidth, height: window.innerHeight }, options: loaderOptions(state.prefs) })
    expect(state.platform).toBe('linux')
    expect(getStr('shellSaveAs')).toBe('Save as')
    expect(app._currentFilePath).toBe('')
    expect(app.doc.isDirty).toBe(false)
    for (const name of hostHookNames) expect(typeof app[name], name).toBe('function')
    const names = shell.names()
    const order = ['commands.getPlatform', 'window.setTitle', 'event.listen', 'webview.onDragDropEvent', 'updater.check']
    expect(order.map(n => names.indexOf(n))).toEqual([...order.map(n => names.indexOf(n))].sort((a, b) => a - b))
    expect(order.every(n => names.includes(n))).toBe(true)
    expect(shell.argsOf('window.setTitle')).toEqual([['Veltrisca']])
    expect(shell.names().some(n => n.startsWith('menu.'))).toBe(false)
    expect(firstLaunch.calls).toEqual([[app, true]])
  })

  const platforms = [
    { name: 'get_platform fails: desktop behaviour', answer: { rejects: 'no command' }, platform: '', update: true, error: true },
    { name: 'get_platform answers no string', answer: 7, platform: '', update: true, error: true },
    { name: 'windows', answer: 'windows', platform: 'windows', update: true, error: false }
  ]
  for (const r of platforms) {
    test(r.name, async () => {
      const err = vi.spyOn(console, 'error').mockImplementation(() => {})
      shell.answer('commands.getPlatform', r.answer)
      await autoStart()
      await settle()
      expect(state.platform).toBe(r.platform)
      expect(err.mock.calls.length > 0).toBe(r.error)
      expect(state.vltApp).not.toBeNull()
      expect(shell.callsOf('updater.check')).toHaveLength(r.update ? 1 : 0)
    })
  }

  test('in debug mode: no update check, and the end of the loading as a debug line', async () => {
    state.isDebug = true
    vi.spyOn(console, 'debug').mockImplementation(() => {})
    await autoStart()
    await settle()
    expect(shell.callsOf('updater.check')).toEqual([])
    const lines = shell.argsOf('commands.shellLog').map(a => a[0])
    expect(lines).toEqual([`chargement terminé avec les options ${JSON.stringify(loaderOptions(state.prefs))}`])
  })

  test('macOS: the application menu; a refused menu goes to the console only', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.answer('commands.getPlatform', 'macos')
    shell.reject('menu.Menu', 'no menus here')
    await autoStart()
    await settle()
    expect(shell.callsOf('menu.Submenu')).toHaveLength(2)
    expect(err).toHaveBeenCalledWith('no menus here')
    expect(firstLaunch.calls).toHaveLength(1)
  })

  test('iOS, Apple but mobile: no application menu', async () => {
    vi.stubGlobal('ResizeObserver', class { observe () {} })
    shell.answer('commands.getPlatform', 'ios')
    await autoStart()
    await settle()
    expect(shell.names().some(n => n.startsWith('menu.'))).toBe(false)
  })

  test('mobile: the safe zone, sized before loading and observed; no title, no update check', async () => {
    const observed = []
    vi.stubGlobal('ResizeObserver', class {
      constructor (fn) { this.fn = fn }
      observe (el) { observed.push(el); this.fn([]) }
    })
    shell.answer('commands.getPlatform', 'android')
    await autoStart()
    await settle()
    const zone = document.querySelector('.vltSafeZone')
    expect(zone.firstElementChild.id).toBe('main')
    expect(observed).toEqual([zone])
    expect(state.vltApp.resize).toHaveBeenCalled()
    expect(shell.callsOf('window.setTitle')).toEqual([])
    expect(shell.callsOf('updater.check')).toEqual([])
    const { default: $ } = await import('../../../src/interface/jqueryUi.js')
    expect($.ui.dialog.prototype.options.appendTo).toBe(zone)
  })

  test('a failing listener of opened files is the open error notice', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('event.listen', 'not granted')
    await autoStart()
    await settle()
    expect(toasts.map(t => t.message)).toContain('Error while opening the file : not granted')
    expect(firstLaunch.calls).toHaveLength(1)
  })

  test('an exception after the loading aborts the editor\'s queue, once, without retrying', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    const app = makeEditor({ doc: null })
    loader.next = { app }
    await autoStart()
    await settle()
    expect(app.abort).toHaveBeenCalledTimes(1)
    expect(loader.calls).toHaveLength(1)
    expect(err).toHaveBeenCalled()
  })
})

test('the preference hooks store their member at once, the boolean ones as booleans', () => {
  const rows = [
    ['setLang', 'de', 'language', 'de'],
    ['setLevel', 2, 'level', 2],
    ['setLevel', 'AAB', 'level', 'AAB'],
    ['setStartFig', 'unity', 'startFig', 'unity'],
    ['setDysMode', 1, 'dys', true],
    ['setDisplayMeasures', 0, 'displayMeasures', false],
    ['setDecimalDot', '', 'decimalDot', false],
    ['setZoomOnWheel', false, 'zoomOnWheel', false],
    ['setPointsAuto', 'yes', 'pointsAuto', true],
    ['setUseLens', true, 'useLens', true],
    ['setAutoComplete', true, 'autoComplete', true]
  ]
  const app = makeEditor()
  enhanceApp(app)
  for (const [hook, value, member, stored] of rows) {
    app[hook](value)
    expect(JSON.parse(localStorage.getItem(prefsKey))[member], hook).toBe(stored)
    expect(state.prefs[member]).toBe(stored)
  }
})

describe('the window listeners', () => {
  let stop
  afterEach(async () => { await stop?.() })

  test('keys, close request, drag-over and drop, resize', async () => {
    stop = installListeners()
    await settle()
    expect(shell.closeHandlers.size).toBe(1)
    for (const type of ['dragover', 'drop']) {
      const ev = new Event(type, { cancelable: true })
      window.dispatchEvent(ev)
      expect(ev.defaultPrevented, type).toBe(true)
    }
    // Before the editor exists: a resize and a close find nothing to do.
    window.dispatchEvent(new Event('resize'))
    expect(await shell.requestClose()).toBe(true)
    state.vltApp = makeEditor()
    window.dispatchEvent(new Event('resize'))
    expect(state.vltApp.resize).toHaveBeenCalledWith(window.innerWidth, window.innerHeight)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', ctrlKey: true, cancelable: true }))
    await settle()
    expect(shell.callsOf('commands.newInstance')).toHaveLength(1)
  })

  test('a window too small for the editor is the editor\'s to refuse', () => {
    state.vltApp = makeEditor()
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(90)
    resizeApp()
    expect(state.vltApp.resize).toHaveBeenCalledWith(90, window.innerHeight)
  })
})

describe('when the page loads', () => {
  test('the first launch is read before anything writes; no debug without "debug=1"', async () => {
    const error = console.error
    let stored
    loader.next = () => {
      stored = localStorage.length
      return null
    }
    const started = startBridge({ search: '', devBuild: false })
    await started
    await settle()
    expect(stored).toBe(0)
    expect(state.isDebug).toBe(false)
    expect(console.error).toBe(error)
    expect(firstLaunch.calls.map(c => c[1])).toEqual([true])
    expect(shell.callsOf('commands.shellLog')).toEqual([])
  })

  test('a stored entry is no first launch', async () => {
    localStorage.setItem('vltFigHistory', '[]')
    await startBridge({ search: '?lang=fr', devBuild: false })
    await settle()
    expect(firstLaunch.calls.map(c => c[1])).toEqual([false])
  })
})
