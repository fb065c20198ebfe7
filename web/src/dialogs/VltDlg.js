import $ from '../interface/jqueryUi.js'
import { getStr } from '../kernel/kernel.js'
import { isRtl } from '../textes/textes.js'

/**
 * Base of every modal dialog. A subclass fills this.div, then calls create; it overrides OK,
 * onCancel, onClose, onOpen as it needs. While open, the dialog is on the editor's stack of
 * open dialogs, which suspends figure input and most shortcuts.
 * @param {import('../VltApp.js').default} app
 * @param {string} id an id for the dialog's element
 */
export default function VltDlg (app, id = '') {
  this.app = app
  this.div = document.createElement('div')
  if (id) this.div.id = id
  this.div.className = 'vltDlg'
  this.destroyed = false
}

VltDlg.prototype = {
  constructor: VltDlg,

  /**
   * Shows the dialog.
   * @param {string} titleKey text key of the title (or a plain title)
   * @param {number} width
   * @param {Array<{text: string, click: Function}>} [buttons] default OK and Cancel
   */
  create (titleKey, width, buttons) {
    const app = this.app
    app.dlg.push(this)
    const rtl = isRtl(app.language)
    this.div.dir = rtl ? 'rtl' : 'ltr'
    $(this.div).dialog({
      modal: true,
      title: getStr(titleKey, { lax: true }) || titleKey,
      width,
      resizable: false,
      closeOnEscape: true,
      classes: { 'ui-dialog': 'vltDialog' + (rtl ? ' vltRtl' : '') },
      position: { my: 'center', at: 'center', of: app.root ?? window, collision: 'fit' },
      buttons: buttons ?? [
        { text: getStr('OK'), class: 'vltBtnOK', click: () => this.OK() },
        { text: getStr('Cancel'), class: 'vltBtnCancel', click: () => this.onCancel() }
      ],
      open: () => this.onOpen(),
      // Closing by the title bar's cross or by Escape
      close: () => { if (!this.destroyed) this.onClose() }
    })
  },

  OK () {
    this.destroy()
  },

  onCancel () {
    this.destroy()
  },

  onClose () {
    this.onCancel()
  },

  onOpen () {},

  /** Closes and removes the dialog, and takes it off the stack of open dialogs. */
  destroy () {
    if (this.destroyed) return
    this.destroyed = true
    const i = this.app.dlg.indexOf(this)
    if (i >= 0) this.app.dlg.splice(i, 1)
    const $div = $(this.div)
    if ($div.dialog('instance')) $div.dialog('destroy')
    this.div.remove()
  }
}

/** Makes Child a dialog class deriving from VltDlg (or from Parent). */
export function extendDlg (Child, methods, Parent = VltDlg) {
  Child.prototype = Object.create(Parent.prototype)
  Object.assign(Child.prototype, methods, { constructor: Child })
  return Child
}
