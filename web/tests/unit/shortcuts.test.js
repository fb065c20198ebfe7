import { test, expect } from 'vitest'
import { shortcuts, matchShortcut, shortcutDecision, isDlgTextInput } from '../../src/shortcuts.js'

const ev = (key, mods = {}) => ({ key, code: /^[a-z]$/.test(key) ? 'Key' + key.toUpperCase() : key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods })

test('keys and exact modifiers', () => {
  const rows = [
    { name: 'Ctrl+O opens', e: ev('o', { ctrlKey: true }), apple: false, outil: 'Open' },
    { name: 'Ctrl+S saves', e: ev('s', { ctrlKey: true }), apple: false, outil: 'Save' },
    { name: 'upper case key', e: ev('S', { ctrlKey: true }), apple: false, outil: 'Save' },
    { name: 'Ctrl+Alt+N is New', e: ev('n', { ctrlKey: true, altKey: true }), apple: false, outil: 'New' },
    { name: 'Ctrl+Alt+N where Alt changes the character', e: { ...ev('n', { ctrlKey: true, altKey: true }), key: '˜' }, apple: true, outil: 'New' },
    { name: 'F1 is help', e: ev('F1'), apple: false, outil: 'Help' },
    { name: 'Ctrl+N alone is not New', e: ev('n', { ctrlKey: true }), apple: false, outil: null },
    { name: 'Ctrl+Shift+S is not Save', e: ev('s', { ctrlKey: true, shiftKey: true }), apple: false, outil: null },
    { name: 'O without Ctrl', e: ev('o'), apple: false, outil: null },
    { name: 'Cmd+O on Apple', e: ev('o', { metaKey: true }), apple: true, outil: 'Open' },
    { name: 'Super+O elsewhere', e: ev('o', { metaKey: true }), apple: false, outil: null },
    { name: 'Ctrl+F1', e: ev('F1', { ctrlKey: true }), apple: false, outil: null }
  ]
  for (const r of rows) expect(matchShortcut(shortcuts, r.e, r.apple)?.outil ?? null, r.name).toBe(r.outil)
})

test('repeat, dialog and host rules', () => {
  const open = shortcuts.find(s => s.outil === 'Open')
  const help = shortcuts.find(s => s.outil === 'Help')
  const base = { entry: open, now: 10000, last: null, dlgOpen: false, fromDlgInput: false, desktopShell: false }
  const rows = [
    { name: 'first press runs', s: base, want: 'run' },
    { name: 'no entry', s: { ...base, entry: null }, want: 'none' },
    { name: 'same key within 500 ms is a repeat', s: { ...base, last: { entry: open, time: 9501 } }, want: 'ignore' },
    { name: 'same key after 500 ms runs', s: { ...base, last: { entry: open, time: 9500 } }, want: 'run' },
    { name: 'another key within 500 ms runs', s: { ...base, last: { entry: help, time: 9900 } }, want: 'run' },
    { name: 'dialog open refuses', s: { ...base, dlgOpen: true }, want: 'refuse' },
    { name: 'F1 allowed with a dialog open', s: { ...base, entry: help, dlgOpen: true }, want: 'run' },
    { name: 'keys typed in a dialog input are left alone', s: { ...base, entry: help, dlgOpen: true, fromDlgInput: true }, want: 'none' },
    { name: 'desktop host handles Ctrl+O itself', s: { ...base, desktopShell: true }, want: 'none' },
    { name: 'desktop host leaves F1 to the editor', s: { ...base, entry: help, desktopShell: true }, want: 'run' }
  ]
  for (const r of rows) expect(shortcutDecision(r.s), r.name).toBe(r.want)
})

test('keys typed in text inputs of dialogs are not shortcuts; other controls are', () => {
  document.body.innerHTML = '<div class="ui-dialog"><input id="t"><input id="r" type="radio"><textarea id="a"></textarea></div><input id="out">'
  const rows = [['t', true], ['a', true], ['r', false], ['out', false]]
  for (const [id, want] of rows) expect(isDlgTextInput(document.getElementById(id)), id).toBe(want)
})
