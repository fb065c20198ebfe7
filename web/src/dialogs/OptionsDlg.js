import VltDlg, { extendDlg } from './VltDlg.js'
import { checkbox, select, radios, heading } from './form.js'
import { getStr } from '../kernel/kernel.js'
import { niveaux, niveauPerso } from '../kernel/niveaux.js'
import { callHostHook } from '../hostHooks.js'

/** True when the editor runs as an installed web application. */
function isInstalledApp () {
  return typeof window.matchMedia === 'function' && window.matchMedia('(display-mode: standalone)').matches
}

/**
 * The options of the figure and of the editor: tool level (with its start-level box), display
 * and input preferences, and, for a desktop or installed editor, the figure of a new start.
 */
export default function OptionsDlg (app) {
  VltDlg.call(this, app, 'vltOptionsDlg')
  const d = this.div
  this.level = select(d, 'Niveau', niveaux.map((_, i) => ({ value: i, text: i + ' – ' + getStr('Niveau' + i) })), app.levelInfo.niveau, 'level')
  this.levelAtStart = checkbox(d, 'NiveauDem', false, 'levelAtStart')
  this.dys = checkbox(d, 'ModeDys', app.dys, 'dys')
  this.displayMeasures = checkbox(d, 'AffMesures', app.displayMeasures, 'displayMeasures')
  this.decimalDot = checkbox(d, 'PointDecimal', app.decimalDot, 'decimalDot')
  this.zoomOnWheel = checkbox(d, 'ZoomMolette', app.zoomOnWheel, 'zoomOnWheel')
  this.withStartFig = app.desktopShell || isInstalledApp()
  if (this.withStartFig) {
    heading(d, 'FigDem')
    this.startFig = radios(d, 'startFig', [
      { value: '', key: 'PasChanger' },
      { value: 'frameGrid', key: 'FigRepQuad' },
      { value: 'frameDotted', key: 'FigRepPoint' },
      { value: 'unity', key: 'FigUnite' }
    ], '')
  }
  this.create('Options', 460)
}

extendDlg(OptionsDlg, {
  OK () {
    const app = this.app
    const level = Number(this.level.value)
    const values = {
      dys: this.dys.checked,
      displayMeasures: this.displayMeasures.checked,
      decimalDot: this.decimalDot.checked,
      zoomOnWheel: this.zoomOnWheel.checked
    }
    const startFig = this.withStartFig ? this.startFig() : ''
    const atStart = this.levelAtStart.checked
    this.destroy()
    // Level 4 is the personal set: it is stored by the tool-choice dialog, with its code.
    app.setLevelValue(level === niveauPerso && app.levelInfo.code ? app.levelInfo.code : level)
    if (atStart && level !== niveauPerso) callHostHook(app, 'setLevel', level)
    Object.assign(app, values)
    app.doc.listePr.decimalDot = values.decimalDot
    if (this.withStartFig) {
      callHostHook(app, 'setDysMode', values.dys)
      callHostHook(app, 'setDisplayMeasures', values.displayMeasures)
      if (startFig) callHostHook(app, 'setStartFig', startFig)
    }
    callHostHook(app, 'setDecimalDot', values.decimalDot)
    callHostHook(app, 'setZoomOnWheel', values.zoomOnWheel)
  }
})
