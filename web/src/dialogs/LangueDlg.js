import VltDlg, { extendDlg } from './VltDlg.js'
import { select } from './form.js'
import { languages } from '../textes/textes.js'
import { callHostHook } from '../hostHooks.js'

const names = { fr: 'Français', en: 'English', es: 'Español', de: 'Deutsch', ar: 'العربية' }

/** Chooses the interface language. */
export default function LangueDlg (app) {
  VltDlg.call(this, app, 'vltLangueDlg')
  this.sel = select(this.div, 'ChoixLangue', languages.map(l => ({ value: l, text: names[l] })), app.language, 'language')
  this.create('Langue', 380)
}

extendDlg(LangueDlg, {
  OK () {
    const app = this.app
    const language = this.sel.value
    this.destroy()
    if (language === app.language) return
    // The host learns the new language before the texts are loaded.
    callHostHook(app, 'setLang', language)
    app.setLanguage(language)
  }
})
