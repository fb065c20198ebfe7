import { test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, makeEditor, settle, loadBridgeTexts } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { setMacMenu } from '../../../src/desktop/macMenu.js'

beforeEach(async () => {
  resetFakes()
  await loadBridgeTexts('fr')
  state.platform = 'macos'
  state.vltApp = makeEditor()
})
afterEach(() => vi.restoreAllMocks())

test('two submenus: the application\'s and Edit, installed as the application menu', async () => {
  const menu = await setMacMenu()
  const [app, edit] = menu.options.items
  expect(app.options.text).toBe('Veltrisca')
  expect(app.options.items.map(i => [i.kind, i.options.id ?? i.options.item, i.options.text, i.options.accelerator])).toEqual([
    ['MenuItem', 'newInstance', 'Nouvelle instance', 'CmdOrCtrl+N'],
    ['Predefined', 'Separator', undefined, undefined],
    ['MenuItem', 'quit', 'Quitter Veltrisca', 'CmdOrCtrl+Q']
  ])
  expect(edit.options.text).toBe('Édition')
  expect(edit.options.items.map(i => [i.options.item, i.options.text])).toEqual([
    ['Undo', 'Annuler'], ['Redo', 'Rétablir'], ['Separator', undefined],
    ['Cut', 'Couper'], ['Copy', 'Copier'], ['Paste', 'Coller'], ['SelectAll', 'Tout sélectionner']
  ])
  expect(shell.argsOf('menu.setAsAppMenu')).toHaveLength(1)
})

test('its items: a new instance, and a quit that asks about the unsaved figure', async () => {
  const menu = await setMacMenu()
  const [newItem, , quit] = menu.options.items[0].options.items
  newItem.options.action()
  await settle()
  expect(shell.callsOf('commands.newInstance')).toHaveLength(1)
  state.vltApp.doc.isDirty = true
  shell.answer('dialog.ask', false)
  quit.options.action()
  await settle()
  expect(shell.callsOf('dialog.ask')).toHaveLength(1)
  expect(shell.callsOf('window.destroy')).toEqual([])
})

test('a refused menu service rejects, for the caller to write to the console', async () => {
  shell.reject('menu.MenuItem', 'menus are not provided on Linux')
  await expect(setMacMenu()).rejects.toBe('menus are not provided on Linux')
})
