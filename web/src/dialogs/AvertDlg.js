import VltDlg, { extendDlg } from './VltDlg.js'
import { getStr, escapeHtml } from '../kernel/kernel.js'

/**
 * A message box with one OK button.
 * @param {Object} app the editor
 * @param {string} message a text key (HTML allowed) or a plain message
 * @param {Object} [values] the placeholders of the key's text
 * @param {Function} [callBack] called when the box is closed
 */
export default function AvertDlg (app, message, values = null, callBack = null) {
  if (!(this instanceof AvertDlg)) return new AvertDlg(app, message, values, callBack)
  VltDlg.call(this, app, 'vltAvertDlg')
  this.callBack = callBack
  const text = getStr(message, { lax: true, values })
  const p = document.createElement('p')
  p.className = 'vltAvertText'
  p.innerHTML = text || escapeHtml(message)
  this.div.appendChild(p)
  this.create('Veltrisca', 450, [{ text: getStr('OK'), class: 'vltBtnOK', click: () => this.OK() }])
}

extendDlg(AvertDlg, {
  OK () {
    this.destroy()
    this.callBack?.()
  },
  onCancel () {
    this.OK()
  }
})
