import VltDlg, { extendDlg } from './VltDlg.js'
import { getStr, escapeHtml } from '../kernel/kernel.js'

/**
 * The yes/no box, 500 px wide, centred on the editor. Closing it or Escape counts as No.
 * @param {Object} app the editor
 * @param {string} messageKey text key of the question (HTML allowed)
 * @param {Function} [callBackOK]
 * @param {Function} [callBackNo]
 */
export default function ConfirmDlg (app, messageKey, callBackOK, callBackNo) {
  if (!(this instanceof ConfirmDlg)) return new ConfirmDlg(app, messageKey, callBackOK, callBackNo)
  VltDlg.call(this, app, 'vltConfirmDlg')
  this.callBackOK = callBackOK
  this.callBackNo = callBackNo
  const p = document.createElement('p')
  p.className = 'vltConfirmText'
  p.innerHTML = getStr(messageKey, { lax: true }) || escapeHtml(messageKey)
  this.div.appendChild(p)
  this.create('Veltrisca', 500, [
    { text: getStr('Oui'), class: 'vltBtnYes', click: () => this.OK() },
    { text: getStr('Non'), class: 'vltBtnNo', click: () => this.onCancel() }
  ])
}

extendDlg(ConfirmDlg, {
  OK () {
    this.destroy()
    this.callBackOK?.()
  },
  onCancel () {
    this.destroy()
    this.callBackNo?.()
  }
})
