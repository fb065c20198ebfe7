import VltDlg, { extendDlg } from './VltDlg.js'
import { select } from './form.js'
import { saveAs } from '../interface/saveAs.js'
import { callHostHook } from '../hostHooks.js'

/** Chooses one of the figure's constructions and saves it. */
export default function SaveProtoDlg (app) {
  VltDlg.call(this, app, 'vltSaveProtoDlg')
  this.sel = select(this.div, 'ProtoChoix', app.doc.tablePrototypes.map((p, i) => ({ value: i, text: p.nom })), 0, 'proto')
  this.create('SaveProto', 420)
}

extendDlg(SaveProtoDlg, {
  OK () {
    const app = this.app
    const index = Number(this.sel.value)
    this.destroy()
    if (!callHostHook(app, 'saveProto', index)) saveAs(new Blob([app.getProtoByteArrayCode(index)], { type: 'application/octet-stream' }), app.doc.tablePrototypes[index].nom + '.vtc')
  }
})
