import CElementGraphique from './CElementGraphique.js'
import { defineClass, Color } from './classes.js'
import { cens } from '../kernel/kernel.js'

// Point shapes: 0 cross, 1 round.
export const MotifPoint = { croix: 0, rond: 1 }

/**
 * A free point: the user drags it.
 */
export default function CPointLibre (listeProprietaire, nom = '', x = 0, y = 0, couleur = new Color(204, 0, 0), motif = MotifPoint.croix) {
  CElementGraphique.call(this, listeProprietaire, nom, couleur)
  this.x = x
  this.y = y
  this.motif = motif
}

defineClass(CPointLibre, CElementGraphique, 'CPointLibre', {
  classVersion: 0,

  placeEn (x, y) {
    this.x = x
    this.y = y
  },

  /** Distance from a position, for pointing. */
  distance (x, y) {
    return Math.hypot(this.x - x, this.y - y)
  },

  dessine (g) {
    const c = this.couleur.rgb()
    if (this.motif === MotifPoint.rond) {
      g.appendChild(cens('circle', { cx: this.x, cy: this.y, r: 3.5, fill: c, stroke: c }))
    } else {
      const d = 4
      g.appendChild(cens('line', { x1: this.x - d, y1: this.y - d, x2: this.x + d, y2: this.y + d, stroke: c, 'stroke-width': 2 }))
      g.appendChild(cens('line', { x1: this.x - d, y1: this.y + d, x2: this.x + d, y2: this.y - d, stroke: c, 'stroke-width': 2 }))
    }
    this.dessineNom(g, this.x, this.y)
  },

  write (oups) {
    CElementGraphique.prototype.write.call(this, oups)
    oups.writeDouble(this.x)
    oups.writeDouble(this.y)
    oups.writeByte(this.motif)
  },

  read (inps, liste) {
    CElementGraphique.prototype.read.call(this, inps, liste)
    this.x = inps.readFinite()
    this.y = inps.readFinite()
    this.motif = inps.readByte()
    if (this.motif > MotifPoint.rond) throw new Error('Fichier corrompu : forme de point inconnue')
  }
})
