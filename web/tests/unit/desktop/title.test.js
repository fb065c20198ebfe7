import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, makeEditor, settle, loadBridgeTexts } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { updateTitle, confirmQuit, handleCloseRequest, requestQuit } from '../../../src/desktop/title.js'

beforeEach(async () => {
  resetFakes()
  await loadBridgeTexts('en')
  state.vltApp = null
  state.platform = 'linux'
})
afterEach(() => vi.restoreAllMocks())

describe('updateTitle', () => {
  const rows = [
    { name: 'no file', platform: 'linux', arg: undefined, titles: ['Veltrisca'] },
    { name: 'a file', platform: 'windows', arg: 'b.vtj', titles: ['Veltrisca - b.vtj'] },
    { name: 'mobile: nothing', platform: 'android', arg: 'b.vtj', titles: [] },
    { name: 'mobile: nothing', platform: 'ios', arg: '', titles: [] }
  ]
  for (const r of rows) {
    test(`${r.name} (${r.platform})`, async () => {
      state.platform = r.platform
      await updateTitle(r.arg)
      expect(shell.callsOf('window.setTitle').map(c => c.args[0])).toEqual(r.titles)
    })
  }

  test('a failure goes to the console only', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('window.setTitle', 'window gone')
    await expect(updateTitle('a.vtj')).resolves.toBeUndefined()
    expect(err).toHaveBeenCalledWith('window gone')
  })
})

describe('closing window "main"', () => {
  // app: the editor's state; answer: the quit question's; asked: whether it is asked;
  // destroyed: the labels destroyed, in order (the window service's own destroy included).
  const rows = [
    { name: 'before the editor exists: closes, no question', app: null, asked: false, destroyed: ['main'] },
    { name: 'clean figure: closes, no question', app: { dirty: false }, asked: false, destroyed: ['main'] },
    { name: 'unsaved figure, No: stays as it was', app: { dirty: true }, answer: false, asked: true, destroyed: [] },
    { name: 'unsaved figure, Yes: closes once', app: { dirty: true }, answer: true, asked: true, destroyed: ['main'] },
    { name: 'clean figure with help open: help first', app: { dirty: false }, help: true, asked: false, destroyed: ['help', 'main'] },
    { name: 'Yes with help open: help first', app: { dirty: true }, help: true, answer: true, asked: true, destroyed: ['help', 'main'] },
    { name: 'No with help open: both stay', app: { dirty: true }, help: true, answer: false, asked: true, destroyed: [] }
  ]
  for (const r of rows) {
    test(r.name, async () => {
      if (r.app) {
        state.vltApp = makeEditor()
        state.vltApp.doc.isDirty = r.app.dirty
      }
      if (r.help) shell.windows.add('help')
      shell.answer('dialog.ask', r.answer ?? false)
      shell.closeHandlers.add(handleCloseRequest)
      await shell.requestClose()
      expect(shell.callsOf('dialog.ask').length).toBe(r.asked ? 1 : 0)
      expect(shell.callsOf('window.destroy').map(c => c.label)).toEqual(r.destroyed)
      if (r.app) expect(state.vltApp.doc.isDirty).toBe(r.app.dirty)
    })
  }

  test('the question: native warning, product title, the editor\'s Yes and No', async () => {
    state.vltApp = makeEditor()
    state.vltApp.doc.isDirty = true
    await confirmQuit()
    expect(shell.argsOf('dialog.ask')).toEqual([[
      'The current figure has not been saved. Do you want to quit without saving?',
      { title: 'Veltrisca', kind: 'warning', okLabel: 'Yes', cancelLabel: 'No' }
    ]])
  })

  test('a second close request while the question is shown asks nothing more', async () => {
    state.vltApp = makeEditor()
    state.vltApp.doc.isDirty = true
    let answer
    shell.answer('dialog.ask', () => new Promise(resolve => { answer = resolve }))
    shell.closeHandlers.add(handleCloseRequest)
    const first = shell.requestClose()
    await settle()
    expect(await shell.requestClose()).toBe(false)
    answer(true)
    await first
    expect(shell.callsOf('dialog.ask')).toHaveLength(1)
    expect(shell.callsOf('window.destroy').map(c => c.label)).toEqual(['main'])
  })

  test('a failing question keeps the window open and goes to the console', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    state.vltApp = makeEditor()
    state.vltApp.doc.isDirty = true
    shell.reject('dialog.ask', 'no dialog')
    shell.closeHandlers.add(handleCloseRequest)
    expect(await shell.requestClose()).toBe(false)
    expect(shell.callsOf('window.destroy')).toEqual([])
    expect(err).toHaveBeenCalledWith('no dialog')
  })

  test('a help window that cannot be destroyed does not keep "main" open', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    state.vltApp = makeEditor()
    shell.windows.add('help')
    shell.answer('window.destroy', () => { throw new Error('refused') })
    shell.closeHandlers.add(handleCloseRequest)
    expect(await shell.requestClose()).toBe(true)
  })

  test('the menu\'s Quit asks the same question', async () => {
    state.vltApp = makeEditor()
    state.vltApp.doc.isDirty = true
    shell.answer('dialog.ask', true)
    await requestQuit()
    await settle()
    expect(shell.callsOf('dialog.ask')).toHaveLength(1)
    expect(shell.callsOf('window.destroy').map(c => c.label)).toEqual(['main'])
  })
})
