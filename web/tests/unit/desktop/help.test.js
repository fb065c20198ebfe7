import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, makeEditor, settle, loadBridgeTexts } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { openHelp, openHelpOverlay, closeHelpOverlay, isHelpOverlayOpen } from '../../../src/desktop/help.js'

beforeEach(async () => {
  resetFakes()
  await loadBridgeTexts('en')
  state.platform = 'linux'
  state.isDebug = false
  state.vltApp = makeEditor({ language: 'en' })
  document.body.innerHTML = ''
})
afterEach(() => {
  closeHelpOverlay()
  vi.restoreAllMocks()
})

describe('the help window', () => {
  const rows = [
    { language: 'fr', url: '/aide/fr/index.html' },
    { language: 'ar', url: '/aide/ar/index.html' },
    { language: 'it', url: '/aide/en/index.html' }
  ]
  for (const r of rows) {
    test(`made once, labelled "help", in the help language of ${r.language}`, async () => {
      state.vltApp.language = r.language
      await openHelp()
      expect(shell.argsOf('webviewWindow.new')).toEqual([['help', { url: r.url, title: 'Veltrisca Help' }]])
    })
  }

  test('F1 twice: the same window is shown and focused, it keeps its page', async () => {
    await openHelp()
    await settle()
    state.vltApp.language = 'de'
    await openHelp()
    expect(shell.callsOf('webviewWindow.new')).toHaveLength(1)
    expect(shell.callsOf('window.show').map(c => c.label)).toEqual(['help'])
    expect(shell.callsOf('window.setFocus').map(c => c.label)).toEqual(['help'])
  })

  test('F1 twice before the window exists asks for it once', async () => {
    await Promise.all([openHelp(), openHelp()])
    await settle()
    expect(shell.callsOf('webviewWindow.new')).toHaveLength(1)
  })

  test('a failed creation goes to the console; the next F1 tries again', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('webviewWindow.new', 'label in use')
    await openHelp()
    await settle()
    expect(err).toHaveBeenCalledWith('Erreur création help window:', 'label in use')
    shell.answer('webviewWindow.new', null)
    await openHelp()
    await settle()
    expect(shell.callsOf('webviewWindow.new')).toHaveLength(2)
  })

  test('a failed lookup goes to the console and opens nothing', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    shell.reject('webviewWindow.getByLabel', 'no list')
    await openHelp()
    expect(err).toHaveBeenCalledWith('no list')
    expect(shell.callsOf('webviewWindow.new')).toEqual([])
  })

  test('in debug mode the opening is a debug line with its address', async () => {
    state.isDebug = true
    vi.spyOn(console, 'debug').mockImplementation(() => {})
    await openHelp()
    await settle()
    expect(shell.argsOf('commands.shellLog')).toEqual([['on va ouvrir l’aide /aide/en/index.html']])
  })

  test('on mobile, the overlay instead of a window', async () => {
    state.platform = 'ios'
    await openHelp()
    expect(shell.callsOf('webviewWindow.new')).toEqual([])
    const overlay = document.getElementById('vltHelpOverlay')
    expect(overlay.getAttribute('aria-label')).toBe('Veltrisca Help')
    expect(overlay.querySelector('.vltHelpClose').textContent).toBe('Close help')
    expect(overlay.querySelector('iframe').getAttribute('src')).toBe('/aide/en/index.html')
  })
})

describe('the help overlay', () => {
  const open = (language = 'fr') => openHelpOverlay({ language, closeLabel: 'Fermer', title: 'Aide' })
  const button = () => document.querySelector('.vltHelpClose')

  test('a modal dialog, right to left in Arabic only, the close button focused', () => {
    for (const [language, dir] of [['ar', 'rtl'], ['fr', 'ltr']]) {
      const overlay = open(language)
      expect(overlay.getAttribute('role')).toBe('dialog')
      expect(overlay.getAttribute('aria-modal')).toBe('true')
      expect(overlay.dir).toBe(dir)
      expect(overlay.querySelector('.vltHelpFrame').title).toBe('Aide')
      expect(document.activeElement).toBe(button())
      closeHelpOverlay()
    }
  })

  test('opening while open returns the same overlay', () => {
    const first = open()
    expect(open('de')).toBe(first)
    expect(document.querySelectorAll('.vltHelpOverlay')).toHaveLength(1)
  })

  // The close button's clicks: only after a press on the button, or without a pointer.
  const clicks = [
    { name: 'the touch that opened the help (a click with no press on the button)', press: false, detail: 1, closes: false },
    { name: 'a press then a click on the button', press: true, detail: 1, closes: true },
    { name: 'a keyboard or screen-reader click', press: false, detail: 0, closes: true }
  ]
  for (const c of clicks) {
    test(c.name, () => {
      open()
      if (c.press) button().dispatchEvent(new Event('pointerdown', { bubbles: true }))
      button().dispatchEvent(new MouseEvent('click', { bubbles: true, detail: c.detail }))
      expect(isHelpOverlayOpen()).toBe(!c.closes)
    })
  }

  test('Escape and Esc close it and go no further, in the page and inside the frame', () => {
    // The editor listens on the window too, in the capturing phase or not.
    const seen = vi.fn()
    window.addEventListener('keydown', seen)
    document.addEventListener('keydown', seen, true)
    for (const key of ['Escape', 'Esc']) {
      open()
      const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
      document.body.dispatchEvent(ev)
      expect(isHelpOverlayOpen(), key).toBe(false)
      expect(ev.defaultPrevented).toBe(true)
    }
    expect(seen).not.toHaveBeenCalled()
    const overlay = open()
    const frame = overlay.querySelector('iframe')
    frame.dispatchEvent(new Event('load'))
    frame.contentDocument.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))
    expect(isHelpOverlayOpen()).toBe(false)
    window.removeEventListener('keydown', seen)
    document.removeEventListener('keydown', seen, true)
  })

  test('other keys pass; after closing, Escape is the page\'s again', () => {
    open()
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))
    expect(isHelpOverlayOpen()).toBe(true)
    closeHelpOverlay()
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
    document.body.dispatchEvent(ev)
    expect(ev.defaultPrevented).toBe(false)
  })

  test('a frame whose document cannot be reached goes to the console', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    const frame = open().querySelector('iframe')
    Object.defineProperty(frame, 'contentDocument', { get () { throw new Error('cross-origin') } })
    frame.dispatchEvent(new Event('load'))
    expect(err).toHaveBeenCalled()
    closeHelpOverlay()
    expect(isHelpOverlayOpen()).toBe(false)
  })

  test('the focus goes back to the element that had it, when it is still in the page', () => {
    const input = document.body.appendChild(document.createElement('input'))
    input.focus()
    open()
    closeHelpOverlay()
    expect(document.activeElement).toBe(input)
    input.focus()
    open()
    input.remove()
    closeHelpOverlay()
    expect(document.activeElement).toBe(document.body)
  })
})
