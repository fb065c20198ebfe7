import VltDlg, { extendDlg } from './VltDlg.js'
import { textInput } from './form.js'
import { getStr } from '../kernel/kernel.js'
import { saveAs } from '../interface/saveAs.js'
import toast from '../interface/toast.js'

/** Saving the figure as a download, under a name the user types. */
export default function SaveDlg (app) {
  VltDlg.call(this, app, 'vltSaveDlg')
  this.name = textInput(this.div, 'NomFichier', 'figure', 'fileName')
  this.create('Save', 420, [
    { text: getStr('Save'), class: 'vltBtnOK', click: () => this.OK() },
    { text: getStr('Cancel'), class: 'vltBtnCancel', click: () => this.onCancel() }
  ])
}

extendDlg(SaveDlg, {
  OK () {
    const app = this.app
    let name = this.name.value.trim() || 'figure'
    if (!/\.vtj$/i.test(name)) name += '.vtj'
    this.destroy()
    saveAs(new Blob([app.getByteArrayCode()], { type: 'application/x-veltrisca' }), name)
    app.doc.isDirty = false
    toast({ title: 'saved' })
  }
})
