// The first-launch information, loaded on demand by its host.
import VltDlg, { extendDlg } from './VltDlg.js'
import { checkbox } from './form.js'
import { getStr } from '../kernel/kernel.js'

export const startInfoKey = 'vltShowStartInfo'

/**
 * The rule: open when the stored key holds "true", or when it is absent and the storage was
 * empty before the host wrote anything (a first launch).
 * @param {string|null} stored the value under "vltShowStartInfo"
 * @param {boolean} wasStorageEmpty
 */
export function shouldShowStartInfo (stored, wasStorageEmpty) {
  return stored === 'true' || (stored === null && Boolean(wasStorageEmpty))
}

function store (value) {
  try {
    localStorage.setItem(startInfoKey, value)
  } catch (e) {
    console.error(e)
  }
}

function readStored () {
  try {
    return localStorage.getItem(startInfoKey)
  } catch (e) {
    console.error(e)
    return null
  }
}

/** The information dialog; ticking its box stops it for the next launches. */
export default function FirstLaunchDlg (app) {
  VltDlg.call(this, app, 'vltFirstLaunchDlg')
  const p = this.div.appendChild(document.createElement('p'))
  p.innerHTML = getStr('FirstLaunchText')
  this.stop = checkbox(this.div, 'NePlusAfficher', false, 'stopStartInfo')
  this.create('FirstLaunchTitle', 500, [{ text: getStr('OK'), class: 'vltBtnOK', click: () => this.OK() }])
}

extendDlg(FirstLaunchDlg, {
  OK () {
    if (this.stop.checked) store('false')
    this.destroy()
  },
  onCancel () {
    this.OK()
  }
})

/**
 * Opens the first-launch information when the rule says so; it first stores "true", so that the
 * information comes back until the user asks to stop it.
 * @returns {boolean} whether it opened
 */
export function openFirstLaunchDlg (app, wasStorageEmpty) {
  if (!shouldShowStartInfo(readStored(), wasStorageEmpty)) return false
  store('true')
  new FirstLaunchDlg(app)
  return true
}
