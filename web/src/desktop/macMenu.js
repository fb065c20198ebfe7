// The macOS application menu. Without its Edit submenu the copy, paste and undo keys do not work
// in text inputs there. No menu is installed elsewhere: it would add a menu bar to the window.
import { Menu, MenuItem, PredefinedMenuItem, Submenu } from '../shell/menu.js'
import { getStr } from '../kernel/kernel.js'
import { appTitle } from './state.js'
import { newInstance } from './shortcuts.js'
import { requestQuit } from './title.js'

const editItems = [
  ['Undo', 'shellMenuUndo'],
  ['Redo', 'shellMenuRedo'],
  ['Separator', null],
  ['Cut', 'shellMenuCut'],
  ['Copy', 'shellMenuCopy'],
  ['Paste', 'shellMenuPaste'],
  ['SelectAll', 'shellMenuSelectAll']
]

/** Builds the two submenus and installs them as the application menu. */
export async function setMacMenu () {
  const app = await Submenu.new({
    text: appTitle,
    items: [
      await MenuItem.new({ id: 'newInstance', text: getStr('shellMenuNewInstance'), accelerator: 'CmdOrCtrl+N', action: () => newInstance() }),
      await PredefinedMenuItem.new({ item: 'Separator' }),
      // Not the system's Quit: it would end the program without the unsaved-figure question.
      await MenuItem.new({ id: 'quit', text: getStr('shellMenuQuit'), accelerator: 'CmdOrCtrl+Q', action: () => requestQuit() })
    ]
  })
  const items = []
  for (const [item, key] of editItems) items.push(await PredefinedMenuItem.new(key ? { item, text: getStr(key) } : { item }))
  const edit = await Submenu.new({ text: getStr('shellMenuEdit'), items })
  const menu = await Menu.new({ items: [app, edit] })
  await menu.setAsAppMenu()
  return menu
}
