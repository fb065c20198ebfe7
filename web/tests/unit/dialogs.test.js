import { describe, test, expect, vi, beforeAll, beforeEach, afterEach } from 'vitest'
import { shouldShowStartInfo, openFirstLaunchDlg, startInfoKey } from '../../src/dialogs/FirstLaunchDlg.js'
import ConfirmDlg from '../../src/dialogs/ConfirmDlg.js'
import toast from '../../src/interface/toast.js'
import { loadTextes } from '../../src/textes/textes.js'

// The dialogs need only the editor's stack of open dialogs and its language.
const fakeApp = () => ({ dlg: [], language: 'en', root: document.body })

beforeAll(() => loadTextes('en'))
beforeEach(() => localStorage.clear())
afterEach(() => {
  for (const d of document.querySelectorAll('.ui-dialog, .ui-widget-overlay, .vltDlg')) d.remove()
  vi.useRealTimers()
})

test('first-launch rule', () => {
  const rows = [
    { stored: null, empty: true, show: true },
    { stored: null, empty: false, show: false },
    { stored: 'true', empty: false, show: true },
    { stored: 'false', empty: true, show: false },
    { stored: 'yes', empty: true, show: false }
  ]
  for (const r of rows) expect(shouldShowStartInfo(r.stored, r.empty), JSON.stringify(r)).toBe(r.show)
})

test('the first-launch dialog stores "true" when it opens, and its box stops it', () => {
  const app = fakeApp()
  expect(openFirstLaunchDlg(app, false)).toBe(false)
  expect(localStorage.getItem(startInfoKey)).toBe(null)
  expect(openFirstLaunchDlg(app, true)).toBe(true)
  expect(localStorage.getItem(startInfoKey)).toBe('true')
  expect(app.dlg.length).toBe(1)
  document.querySelector('#vltFirstLaunchDlg input[type=checkbox]').click()
  document.querySelector('.vltBtnOK').click()
  expect(app.dlg.length).toBe(0)
  expect(localStorage.getItem(startInfoKey)).toBe('false')
  expect(openFirstLaunchDlg(app, true)).toBe(false)
})

test('the first-launch dialog opens even when the storage refuses to write', () => {
  const err = vi.spyOn(console, 'error').mockImplementation(() => {})
  const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota') })
  const app = fakeApp()
  expect(openFirstLaunchDlg(app, true)).toBe(true)
  app.dlg[0].destroy()
  expect(err).toHaveBeenCalled()
  set.mockRestore()
  err.mockRestore()
})

describe('ConfirmDlg', () => {
  const rows = [
    { name: 'Yes', act: () => document.querySelector('.vltBtnYes').click(), answer: 'yes' },
    { name: 'No', act: () => document.querySelector('.vltBtnNo').click(), answer: 'no' },
    { name: 'the close button', act: () => document.querySelector('.ui-dialog-titlebar-close').click(), answer: 'no' },
    {
      name: 'Escape',
      act: () => document.querySelector('#vltConfirmDlg').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true })),
      answer: 'no'
    }
  ]
  test.each(rows)('$name answers $answer, once', ({ act, answer }) => {
    const app = fakeApp()
    const got = []
    new ConfirmDlg(app, 'AvertDirty', () => got.push('yes'), () => got.push('no'))
    const box = document.querySelector('#vltConfirmDlg').closest('.ui-dialog')
    expect(box.style.width).toBe('500px')
    expect(box.querySelector('.vltConfirmText').innerHTML).toBe('Current figure has not been saved<br>Do you confirm ?')
    expect([...box.querySelectorAll('.ui-dialog-buttonpane button')].map(b => b.textContent)).toEqual(['Yes', 'No'])
    act()
    expect(got).toEqual([answer])
    expect(app.dlg.length).toBe(0)
    expect(document.querySelector('#vltConfirmDlg')).toBe(null)
  })
})

describe('toast', () => {
  const toasts = () => [...document.querySelectorAll('#butterupRack li')]

  test('lives 3 s, 20 s for errors; not dismissed by a click', () => {
    vi.useFakeTimers()
    toast({ title: 'saved' })
    toast({ title: 'Failure', message: 'disk <full>', type: 'error' })
    const [ok, error] = toasts()
    expect(ok.querySelector('.title').textContent).toBe('The figure has been saved')
    expect(ok.classList.contains('success')).toBe(true)
    // A text that is no key is shown as it is
    expect(error.querySelector('.message').textContent).toBe('disk <full>')
    ok.click()
    expect(toasts().length).toBe(2)
    vi.advanceTimersByTime(3600)
    expect(toasts()).toEqual([error])
    vi.advanceTimersByTime(16000)
    expect(toasts()).toEqual([error])
    vi.advanceTimersByTime(1000)
    expect(toasts()).toEqual([])
  })

  test('at most five at a time; an unknown type is info', () => {
    vi.useFakeTimers()
    for (let i = 1; i <= 7; i++) toast({ title: 'T' + i, type: i === 7 ? 'bogus' : 'info' })
    expect(toasts().map(t => t.querySelector('.title').textContent)).toEqual(['T3', 'T4', 'T5', 'T6', 'T7'])
    expect(toasts().at(-1).classList.contains('info')).toBe(true)
    vi.advanceTimersByTime(4000)
    expect(toasts()).toEqual([])
  })

  test('an older error outlives a later short notice (each timer removes its own toast)', () => {
    vi.useFakeTimers()
    toast({ title: 'first' })
    vi.advanceTimersByTime(1000)
    toast({ title: 'bad', type: 'error' })
    vi.advanceTimersByTime(3000)
    toast({ title: 'third' })
    vi.advanceTimersByTime(3600)
    expect(toasts().map(t => t.querySelector('.title').textContent)).toEqual(['bad'])
  })
})
