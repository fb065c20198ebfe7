// The editor's top bar: tool buttons in groups, the export list, the state of the modes.
import icons from './icons.js'
import { getStr } from '../kernel/kernel.js'

const groups = [
  ['Capt', 'PtLib'],
  ['New', 'Open', 'Save', 'Export', 'SaveProto'],
  ['Options', 'ChoixOutils', 'Langue'],
  ['PointsAuto', 'Loupe', 'AutoComplete'],
  ['Help']
]
export const exportTools = ['ExportPng', 'ExportJpg', 'ExportSvg', 'ExportOdg', 'ExportHtml']

export default function TopBar (app) {
  this.app = app
  this.div = document.createElement('div')
  this.div.className = 'vltTopBar'
  this.div.setAttribute('role', 'toolbar')
  this.buttons = new Map()
  for (const group of groups) {
    const g = this.div.appendChild(document.createElement('div'))
    g.className = 'vltToolGroup'
    for (const name of group) {
      const b = g.appendChild(document.createElement('button'))
      b.type = 'button'
      b.className = 'vltToolBtn'
      b.dataset.tool = name
      b.innerHTML = icons[name]
      b.addEventListener('click', ev => {
        ev.stopPropagation()
        if (name === 'Export') this.toggleExportMenu()
        else app.clickOutil(name)
      })
      this.buttons.set(name, b)
    }
  }
  this.menu = document.createElement('div')
  this.menu.className = 'vltExportMenu'
  this.menu.setAttribute('role', 'menu')
  this.menu.hidden = true
  for (const name of exportTools) {
    const item = this.menu.appendChild(document.createElement('button'))
    item.type = 'button'
    item.className = 'vltMenuItem'
    item.dataset.tool = name
    item.setAttribute('role', 'menuitem')
    item.innerHTML = icons[name] + '<span></span>'
    item.addEventListener('click', ev => {
      ev.stopPropagation()
      this.closeExportMenu()
      app.clickOutil(name)
    })
  }
  this.div.appendChild(this.menu)
  this.onDocClick = () => this.closeExportMenu()
  document.addEventListener('click', this.onDocClick)
  this.updateTexts()
}

TopBar.prototype = {
  constructor: TopBar,

  toggleExportMenu () {
    if (!this.menu.hidden) return this.closeExportMenu()
    const b = this.buttons.get('Export')
    this.menu.style.insetInlineStart = b.offsetLeft + 'px'
    this.menu.hidden = false
  },

  closeExportMenu () {
    this.menu.hidden = true
  },

  /** Tooltips and labels in the current language. */
  updateTexts () {
    for (const [name, b] of this.buttons) {
      const text = getStr(name)
      b.title = text
      b.setAttribute('aria-label', text)
    }
    for (const item of this.menu.children) item.querySelector('span').textContent = getStr(item.dataset.tool)
    this.update()
  },

  /** Shown tools (by level), the selected pointing tool and the modes' states. */
  update () {
    const app = this.app
    for (const [name, b] of this.buttons) {
      const outil = app.outils[name]
      if (!outil) continue
      b.hidden = !outil.activationValide()
      b.classList.toggle('vltSelected', app.outilActif === outil)
      if (outil.kind === 'mode') b.setAttribute('aria-pressed', String(outil.estActif()))
    }
  },

  destroy () {
    document.removeEventListener('click', this.onDocClick)
    this.div.remove()
  }
}
