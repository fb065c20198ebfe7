import CElementGraphique from './CElementGraphique.js'
import CPointLibre from './CPointLibre.js'
import { defineClass, Color } from './classes.js'
import { cens } from '../kernel/kernel.js'

/**
 * The figure's unit length: the distance between two points, shown as a segment marked 1.
 */
export default function CLongueurUnite (listeProprietaire, a = null, b = null) {
  CElementGraphique.call(this, listeProprietaire, '', new Color(90, 90, 90))
  this.a = a
  this.b = b
  this.valeur = 0
}

defineClass(CLongueurUnite, CElementGraphique, 'CLongueurUnite', {
  classVersion: 0,

  antecedents () {
    return [this.a, this.b]
  },

  positionne (infoRandom, dimf) {
    CElementGraphique.prototype.positionne.call(this, infoRandom, dimf)
    this.valeur = this.existe ? Math.hypot(this.b.x - this.a.x, this.b.y - this.a.y) : 0
    // A zero length cannot be a unit.
    this.existe = this.existe && this.valeur > 1e-9
  },

  dessine (g) {
    const c = this.couleur.rgb()
    g.appendChild(cens('line', { x1: this.a.x, y1: this.a.y, x2: this.b.x, y2: this.b.y, stroke: c, 'stroke-width': 1, 'stroke-dasharray': '6 4' }))
    const t = cens('text', {
      x: (this.a.x + this.b.x) / 2,
      y: (this.a.y + this.b.y) / 2 - 8,
      fill: c,
      'font-family': 'sans-serif',
      'font-size': 14,
      'text-anchor': 'middle'
    })
    t.textContent = '1'
    g.appendChild(t)
  },

  write (oups) {
    CElementGraphique.prototype.write.call(this, oups)
    oups.writeInt(this.a.index)
    oups.writeInt(this.b.index)
  },

  read (inps, liste) {
    CElementGraphique.prototype.read.call(this, inps, liste)
    this.a = liste.getRef(inps.readInt(), CPointLibre)
    this.b = liste.getRef(inps.readInt(), CPointLibre)
  }
})
