import VltDlg, { extendDlg } from './VltDlg.js'
import { checkbox, heading, textInput } from './form.js'
import { toolIds, codeOutils } from '../kernel/niveaux.js'
import { callHostHook } from '../hostHooks.js'

/**
 * The choice of the available tools: a personal tool set, shown as its Base64 code, with a box
 * to use it at the next start.
 */
export default function ChoixOutilsDlg (app) {
  VltDlg.call(this, app, 'vltChoixOutilsDlg')
  heading(this.div, 'ChoixOutilsInfo')
  this.boxes = Object.entries(toolIds).map(([name, id]) => ({ id, box: checkbox(this.div, name, app.levelInfo.outils.has(id), 'tool' + name) }))
  this.code = textInput(this.div, 'CodeChoix', '', 'code')
  this.code.readOnly = true
  this.atStart = checkbox(this.div, 'ChoixOutilsDem', false, 'atStart')
  const refresh = () => { this.code.value = codeOutils(this.chosen()) }
  for (const { box } of this.boxes) box.addEventListener('change', refresh)
  refresh()
  this.create('ChoixOutils', 460)
}

extendDlg(ChoixOutilsDlg, {
  chosen () {
    return this.boxes.filter(b => b.box.checked).map(b => b.id)
  },

  OK () {
    const app = this.app
    const code = codeOutils(this.chosen())
    const atStart = this.atStart.checked
    this.destroy()
    app.setLevelValue(code)
    if (atStart) callHostHook(app, 'setLevel', code)
  }
})
