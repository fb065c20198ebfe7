import VltDlg, { extendDlg } from './VltDlg.js'
import { radios, checkbox } from './form.js'
import { callHostHook } from '../hostHooks.js'

// The new figures: their choice key and figData.
const choices = [
  { value: 'frameGrid', key: 'FigRepQuad' },
  { value: 'frameDotted', key: 'FigRepPoint' },
  { value: 'unity', key: 'FigUnite' }
]

/** The figData of a new-figure choice, angles in degrees or not. */
export function figDataOfChoice (choice, degrees) {
  const unity = degrees ? 'deg' : 'rad'
  if (choice === 'unity') return { type: 'unity', unity }
  const dotted = choice === 'frameDotted'
  return { type: 'orthonormal', unity, datarep: { quadhor: !dotted, quadver: !dotted, grid: dotted, withvect: false, grad: 'simple' } }
}

/** Chooses the kind of the new figure. */
export default function NewFigDlg (app) {
  VltDlg.call(this, app, 'vltNewFigDlg')
  this.choice = radios(this.div, 'newFig', choices, 'frameGrid')
  this.degrees = checkbox(this.div, 'AngleDeg', true, 'degrees')
  this.create('NouvFig', 420)
}

extendDlg(NewFigDlg, {
  OK () {
    const app = this.app
    this.destroy()
    app.nouvelleFigure(figDataOfChoice(this.choice(), this.degrees.checked))
    callHostHook(app, 'resetDocument')
  }
})
