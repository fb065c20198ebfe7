import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, makeEditor, confirmDlg, toasts, settle, loadBridgeTexts } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { shortcutAction, handleKeyboardShortcuts, newInstance } from '../../../src/desktop/shortcuts.js'
import VltApp from '../../../src/VltApp.js'
import { checkOptions } from '../../../src/vltLoad.js'

beforeEach(async () => {
  resetFakes()
  await loadBridgeTexts('en')
  state.platform = 'linux'
  state.vltApp = makeEditor()
})
afterEach(() => vi.restoreAllMocks())

test('the table, on Windows and Linux and on Apple systems', () => {
  const k = (key, mods = {}) => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods })
  const rows = [
    // [event, action elsewhere, action on Apple]
    [k('n', { ctrlKey: true }), 'newInstance', null],
    [k('N', { ctrlKey: true, shiftKey: true }), 'newInstance', null],
    [k('n', { ctrlKey: true, altKey: true }), 'newInstance', null],
    [k('n', { metaKey: true }), null, null],
    [k('o', { ctrlKey: true }), 'open', 'open'],
    [k('o', { metaKey: true }), null, 'open'],
    [k('O', { ctrlKey: true, shiftKey: true }), 'open', 'open'],
    [k('s', { ctrlKey: true }), 'save', 'save'],
    [k('s', { metaKey: true }), null, 'save'],
    [k('S', { ctrlKey: true, shiftKey: true }), 'saveAs', 'saveAs'],
    [k('S', { metaKey: true, shiftKey: true }), null, 'saveAs'],
    [k('s'), null, null],
    [k('o', { altKey: true }), null, null],
    [k('z', { ctrlKey: true }), null, null],
    [k('F1'), null, null],
    [k('n', { ctrlKey: true, repeat: true }), null, null],
    [k('s', { metaKey: true, repeat: true }), null, null]
  ]
  for (const [ev, other, apple] of rows) {
    const name = JSON.stringify(ev)
    expect(shortcutAction(ev, false), name).toBe(other)
    expect(shortcutAction(ev, true), name).toBe(apple)
  }
})

const press = (key, mods = {}) => {
  const ev = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true, ...mods })
  handleKeyboardShortcuts(ev)
  return ev
}

describe('what the keys do', () => {
  test('Ctrl+N starts one instance, and cancels the key', async () => {
    const ev = press('n')
    await settle()
    expect(ev.defaultPrevented).toBe(true)
    expect(shell.callsOf('commands.newInstance')).toHaveLength(1)
  })

  test('held down, Ctrl+N still starts one instance', async () => {
    press('n')
    for (let i = 0; i < 5; i++) press('n', { repeat: true })
    await settle()
    expect(shell.callsOf('commands.newInstance')).toHaveLength(1)
  })

  test('a key that is not the bridge\'s keeps its default', () => {
    expect(press('z').defaultPrevented).toBe(false)
  })

  // Ctrl+O: dirty: the question first; No leaves everything as it was.
  const opens = [
    { name: 'clean figure: the dialog at once', dirty: false, answer: false, asked: false, dialog: true },
    { name: 'unsaved figure, No: no dialog', dirty: true, answer: false, asked: true, dialog: false },
    { name: 'unsaved figure, Yes: the dialog', dirty: true, answer: true, asked: true, dialog: true }
  ]
  for (const r of opens) {
    test(`Ctrl+O, ${r.name}`, async () => {
      state.vltApp.doc.isDirty = r.dirty
      confirmDlg.answer = r.answer
      press('o')
      await settle()
      expect(confirmDlg.shown).toEqual(r.asked ? ['AvertDirty'] : [])
      expect(shell.callsOf('dialog.open')).toHaveLength(r.dialog ? 1 : 0)
      expect(state.vltApp.doc.isDirty).toBe(r.dirty)
    })
  }

  test('Ctrl+O whose dialog fails shows the open error', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('dialog.open', 'no portal')
    press('o')
    await settle()
    expect(toasts).toEqual([expect.objectContaining({ message: 'Error while opening the file : no portal', type: 'error' })])
  })

  test('before the editor exists the keys act on nothing', async () => {
    state.vltApp = null
    press('o')
    press('s')
    press('S', { shiftKey: true })
    await settle()
    expect(shell.names().filter(n => n.startsWith('dialog.') || n.startsWith('commands.save'))).toEqual([])
  })

  test('Ctrl+S writes to the current file; Ctrl+Shift+S asks for a name', async () => {
    state.vltApp._currentFilePath = '/home/u/a.vtj'
    press('s')
    await settle()
    expect(shell.argsOf('commands.saveFigure').map(a => a[0])).toEqual(['/home/u/a.vtj'])
    expect(shell.callsOf('dialog.save')).toEqual([])
    press('S', { shiftKey: true })
    await settle()
    expect(shell.callsOf('dialog.save')).toHaveLength(1)
  })
})

describe('newInstance', () => {
  test('a failure is the notice of shellErrNewInstance and a console line', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('commands.newInstance', 'spawn failed')
    await newInstance()
    expect(toasts.map(t => t.message)).toEqual(['Unable to launch a new instance : spawn failed'])
    expect(err).toHaveBeenCalledWith('spawn failed')
  })

  test('nothing on mobile platforms', async () => {
    for (const platform of ['android', 'ios']) {
      state.platform = platform
      await newInstance()
    }
    expect(shell.callsOf('commands.newInstance')).toEqual([])
  })
})

describe('with the real editor listening to the same keys', () => {
  let app
  beforeEach(() => {
    document.body.innerHTML = '<div id="main"></div>'
    app = new VltApp(document.getElementById('main'), checkOptions({ desktopShell: true, language: 'en' }), { width: 800, height: 600 })
    state.vltApp = app
    window.addEventListener('keydown', handleKeyboardShortcuts)
  })
  afterEach(() => {
    window.removeEventListener('keydown', handleKeyboardShortcuts)
    app.destroy()
  })
  const key = (k, mods) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: 'Key' + k.toUpperCase(), ctrlKey: true, bubbles: true, cancelable: true, ...mods }))

  test('Ctrl+Alt+N: the editor\'s New tool once and one new instance', async () => {
    const nouveau = vi.spyOn(app.outils.New, 'execute').mockImplementation(() => {})
    key('n', { altKey: true })
    await settle()
    expect(nouveau).toHaveBeenCalledTimes(1)
    expect(shell.callsOf('commands.newInstance')).toHaveLength(1)
  })

  test('Ctrl+O and Ctrl+S act once, from the bridge', async () => {
    const open = vi.spyOn(app.outils.Open, 'execute')
    const save = vi.spyOn(app.outils.Save, 'execute')
    key('o')
    await settle()
    key('s')
    await settle()
    expect(open).not.toHaveBeenCalled()
    expect(save).not.toHaveBeenCalled()
    expect(shell.callsOf('dialog.open')).toHaveLength(1)
    // A figure without a file: Save is Save as.
    expect(shell.callsOf('dialog.save')).toHaveLength(1)
  })
})
