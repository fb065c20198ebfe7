import Outil, { extendOutil } from './Outil.js'
import constantes from '../kernel/constantes.js'

/** The capture tool: drags free points, and runs a macro whose button is clicked. */
export default function OutilCapt (app) {
  Outil.call(this, app, 'Capt', -1, 'pointage')
  this.pt = null
  this.moved = false
}

extendOutil(OutilCapt, {
  deselect () {
    this.pt = null
  },

  onDown (pos, pointerType) {
    const liste = this.app.doc.listePr
    const dist = pointerType === 'touch' ? constantes.distanceTouch : constantes.distanceMouse
    this.pt = liste.pointProche(pos.x, pos.y, dist)
    this.moved = false
    if (this.pt) return true
    const macro = liste.macroEn(pos.x, pos.y)
    if (macro) macro.execute(this.app)
    return false
  },

  onMove (pos) {
    if (!this.pt) return
    const { x, y } = this.app.dimf
    this.pt.placeEn(Math.min(Math.max(pos.x, 0), x), Math.min(Math.max(pos.y, 0), y))
    this.app.doc.listePr.positionneDependantsDe(this.pt, this.app.dimf)
    this.moved = true
  },

  onUp () {
    if (this.pt && this.moved) this.app.gestionnaire.enregistreFigureEnCours('Capt')
    this.pt = null
  }
})
