import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { hostHookNames, hasHostHook, callHostHook } from '../../src/hostHooks.js'
import { vltLoad } from '../../src/vltLoad.js'
import OptionsDlg from '../../src/dialogs/OptionsDlg.js'
import LangueDlg from '../../src/dialogs/LangueDlg.js'
import ChoixOutilsDlg from '../../src/dialogs/ChoixOutilsDlg.js'
import NewFigDlg from '../../src/dialogs/NewFigDlg.js'
import SaveProtoDlg from '../../src/dialogs/SaveProtoDlg.js'
import * as saveAsModule from '../../src/interface/saveAs.js'
import { makeProto } from './fixtures.js'

const load = options => new Promise((resolve, reject) =>
  vltLoad('main', { width: 800, height: 600 }, options, (err, app) => err ? reject(err) : resolve(app)))

describe('the list of host hooks', () => {
  test('names the twenty hooks once each', () => {
    expect([...hostHookNames].sort()).toEqual([
      'openFile', 'openHelp', 'resetDocument', 'saveHtml', 'saveJpg', 'saveOdg', 'savePng', 'saveProto',
      'saveSvg', 'saveVtj', 'setAutoComplete', 'setDecimalDot', 'setDisplayMeasures', 'setDysMode', 'setLang',
      'setLevel', 'setPointsAuto', 'setStartFig', 'setUseLens', 'setZoomOnWheel'
    ])
  })

  test('a hook is called only when the host installed a function', () => {
    const rows = [
      { name: 'installed', app: { openHelp: vi.fn() }, called: true },
      { name: 'absent', app: {}, called: false },
      { name: 'not a function', app: { openHelp: 'yes' }, called: false },
      { name: 'no editor', app: null, called: false }
    ]
    for (const r of rows) {
      expect(hasHostHook(r.app, 'openHelp'), r.name).toBe(r.called)
      expect(callHostHook(r.app, 'openHelp', 1, 'two'), r.name).toBe(r.called)
      if (r.called) expect(r.app.openHelp, r.name).toHaveBeenCalledWith(1, 'two')
    }
  })

  test('a name outside the list is a programming error, not a missing hook', () => {
    const app = { openHlep: vi.fn() }
    expect(() => callHostHook(app, 'openHlep')).toThrow(/openHlep/)
    expect(app.openHlep).not.toHaveBeenCalled()
  })
})

describe('the editor calls each hook through the list', () => {
  let app
  beforeEach(async () => {
    document.body.innerHTML = '<div id="main"></div>'
    localStorage.clear()
    app = await load({ language: 'en', desktopShell: true })
    for (const name of hostHookNames) app[name] = vi.fn()
  })
  afterEach(() => {
    for (const d of document.querySelectorAll('.ui-dialog, .ui-widget-overlay, .vltDlg')) d.remove()
    vi.restoreAllMocks()
  })

  const rows = [
    { name: 'Open tool', act: a => a.clickOutil('Open'), hook: 'openFile', args: [] },
    { name: 'Save tool', act: a => a.clickOutil('Save'), hook: 'saveVtj', args: [] },
    { name: 'SVG export', act: a => a.clickOutil('ExportSvg'), hook: 'saveSvg', args: [expect.stringContaining('<svg')] },
    { name: 'HTML export', act: a => a.clickOutil('ExportHtml'), hook: 'saveHtml', args: [expect.stringContaining('<html')] },
    { name: 'Help tool', act: a => a.clickOutil('Help'), hook: 'openHelp', args: [] },
    { name: 'automatic points switched off', act: a => a.clickOutil('PointsAuto'), hook: 'setPointsAuto', args: [false] },
    { name: 'lens switched on', act: a => a.clickOutil('Loupe'), hook: 'setUseLens', args: [true] },
    { name: 'completion switched on', act: a => a.clickOutil('AutoComplete'), hook: 'setAutoComplete', args: [true] },
    { name: 'new-figure dialog', act: a => new NewFigDlg(a).OK(), hook: 'resetDocument', args: [] },
    { name: 'language dialog', act: a => { const d = new LangueDlg(a); d.sel.value = 'de'; d.OK() }, hook: 'setLang', args: ['de'] },
    {
      name: 'construction dialog',
      act: a => { a.doc.tablePrototypes.push(makeProto('a'), makeProto('b')); const d = new SaveProtoDlg(a); d.sel.value = '1'; d.OK() },
      hook: 'saveProto',
      args: [1]
    },
    {
      name: 'tool-choice dialog with its start box',
      act: a => { const d = new ChoixOutilsDlg(a); d.atStart.checked = true; d.OK() },
      hook: 'setLevel',
      args: [expect.any(String)]
    }
  ]
  test.each(rows)('$name calls $hook', ({ act, hook, args }) => {
    act(app)
    expect(app[hook]).toHaveBeenCalledTimes(1)
    expect(app[hook]).toHaveBeenCalledWith(...args)
  })

  test('the options dialog hands each of its preferences to its hook', () => {
    const d = new OptionsDlg(app)
    d.levelAtStart.checked = true
    d.level.value = '2'
    d.dys.checked = true
    d.decimalDot.checked = false
    d.OK()
    expect(app.setLevel).toHaveBeenCalledWith(2)
    expect(app.setDysMode).toHaveBeenCalledWith(true)
    expect(app.setDisplayMeasures).toHaveBeenCalledWith(app.displayMeasures)
    expect(app.setDecimalDot).toHaveBeenCalledWith(false)
    expect(app.setZoomOnWheel).toHaveBeenCalledWith(app.zoomOnWheel)
    // "Do not change" leaves the start figure alone.
    expect(app.setStartFig).not.toHaveBeenCalled()
  })

  test('without the hooks the editor falls back on the browser', () => {
    for (const name of hostHookNames) delete app[name]
    const download = vi.spyOn(saveAsModule, 'saveAs').mockImplementation(() => {})
    app.clickOutil('ExportSvg')
    expect(download).toHaveBeenCalledWith(expect.any(Blob), 'figure.svg')
    app.clickOutil('Save')
    expect(document.querySelector('.ui-dialog')).not.toBe(null)
  })
})
