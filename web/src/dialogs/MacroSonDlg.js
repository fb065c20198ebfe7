import VltDlg, { extendDlg } from './VltDlg.js'
import { textInput } from './form.js'

/** Offers a sound macro for a dropped sound: asks the title of its button. */
export default function MacroSonDlg (app, titre, onOK) {
  VltDlg.call(this, app, 'vltMacroSonDlg')
  this.onOKCallback = onOK
  this.titre = textInput(this.div, 'TitreMacro', titre, 'title')
  this.create('MacroSon', 420)
}

extendDlg(MacroSonDlg, {
  OK () {
    const titre = this.titre.value.trim()
    if (!titre) {
      this.titre.focus()
      return
    }
    this.destroy()
    this.onOKCallback(titre)
  }
})
