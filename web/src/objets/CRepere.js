import CElementGraphique from './CElementGraphique.js'
import CPointLibre from './CPointLibre.js'
import { defineClass, Color } from './classes.js'
import { cens } from '../kernel/kernel.js'

// Graduations of the axes.
export const Graduations = { aucune: 0, simple: 1 }

/**
 * An orthonormal coordinate frame with horizontal x axis, built on its origin point.
 * @param {CPointLibre} origine
 * @param {number} unite the length of one unit, in pixels
 * @param {{quadHor?: boolean, quadVer?: boolean, pointilles?: boolean, avecVecteurs?: boolean, graduations?: number}} [aspect]
 */
export default function CRepere (listeProprietaire, origine = null, unite = 40, aspect = {}) {
  CElementGraphique.call(this, listeProprietaire, '', new Color(60, 60, 60))
  this.origine = origine
  this.unite = unite
  this.quadHor = aspect.quadHor ?? false
  this.quadVer = aspect.quadVer ?? false
  this.pointilles = aspect.pointilles ?? false
  this.avecVecteurs = aspect.avecVecteurs ?? false
  this.graduations = aspect.graduations ?? Graduations.aucune
}

const gridColor = 'rgb(190,205,225)'
const vectColor = 'rgb(21,101,192)'

function arrow (g, x1, y1, x2, y2, color) {
  g.appendChild(cens('line', { x1, y1, x2, y2, stroke: color, 'stroke-width': 2 }))
  const a = Math.atan2(y2 - y1, x2 - x1)
  const p = [[x2, y2], [x2 - 10 * Math.cos(a - 0.35), y2 - 10 * Math.sin(a - 0.35)],
    [x2 - 10 * Math.cos(a + 0.35), y2 - 10 * Math.sin(a + 0.35)]]
  g.appendChild(cens('polygon', { points: p.map(q => q.join(',')).join(' '), fill: color, stroke: color }))
}

defineClass(CRepere, CElementGraphique, 'CRepere', {
  classVersion: 0,

  antecedents () {
    return [this.origine]
  },

  positionne (infoRandom, dimf) {
    CElementGraphique.prototype.positionne.call(this, infoRandom, dimf)
    this.existe = this.existe && this.unite > 0
  },

  dessine (g, dimf) {
    const W = dimf.x
    const H = dimf.y
    const x0 = this.origine.x
    const y0 = this.origine.y
    const u = this.unite
    const c = this.couleur.rgb()
    // Integer coordinates visible in the drawing area
    const imin = Math.ceil(-x0 / u)
    const imax = Math.floor((W - x0) / u)
    const jmin = Math.ceil((y0 - H) / u)
    const jmax = Math.floor(y0 / u)
    if (this.quadHor) {
      for (let j = jmin; j <= jmax; j++) {
        if (j !== 0) g.appendChild(cens('line', { x1: 0, y1: y0 - j * u, x2: W, y2: y0 - j * u, stroke: gridColor, 'stroke-width': 1 }))
      }
    }
    if (this.quadVer) {
      for (let i = imin; i <= imax; i++) {
        if (i !== 0) g.appendChild(cens('line', { x1: x0 + i * u, y1: 0, x2: x0 + i * u, y2: H, stroke: gridColor, 'stroke-width': 1 }))
      }
    }
    if (this.pointilles) {
      for (let i = imin; i <= imax; i++) {
        for (let j = jmin; j <= jmax; j++) {
          g.appendChild(cens('circle', { cx: x0 + i * u, cy: y0 - j * u, r: 1.5, fill: 'rgb(120,130,150)' }))
        }
      }
    }
    g.appendChild(cens('line', { x1: 0, y1: y0, x2: W, y2: y0, stroke: c, 'stroke-width': 1 }))
    g.appendChild(cens('line', { x1: x0, y1: 0, x2: x0, y2: H, stroke: c, 'stroke-width': 1 }))
    if (this.graduations === Graduations.simple) {
      // Label each unit when there is room, else every fifth one
      const step = u >= 30 ? 1 : 5
      const label = (x, y, text, anchor) => {
        // Labels cut by the window's edge are left out.
        if (x < 12 || x > W - 12 || y < 14 || y > H - 4) return
        const t = cens('text', { x, y, fill: c, 'font-family': 'sans-serif', 'font-size': 12, 'text-anchor': anchor })
        t.textContent = text
        g.appendChild(t)
      }
      for (let i = imin; i <= imax; i++) {
        if (i === 0) continue
        g.appendChild(cens('line', { x1: x0 + i * u, y1: y0 - 4, x2: x0 + i * u, y2: y0 + 4, stroke: c, 'stroke-width': 1 }))
        if (i % step === 0) label(x0 + i * u, y0 + 18, String(i), 'middle')
      }
      for (let j = jmin; j <= jmax; j++) {
        if (j === 0) continue
        g.appendChild(cens('line', { x1: x0 - 4, y1: y0 - j * u, x2: x0 + 4, y2: y0 - j * u, stroke: c, 'stroke-width': 1 }))
        if (j % step === 0) label(x0 - 8, y0 - j * u + 4, String(j), 'end')
      }
    }
    if (this.avecVecteurs) {
      arrow(g, x0, y0, x0 + u, y0, vectColor)
      arrow(g, x0, y0, x0, y0 - u, vectColor)
    }
  },

  write (oups) {
    CElementGraphique.prototype.write.call(this, oups)
    oups.writeInt(this.origine.index)
    oups.writeDouble(this.unite)
    oups.writeBoolean(this.quadHor)
    oups.writeBoolean(this.quadVer)
    oups.writeBoolean(this.pointilles)
    oups.writeBoolean(this.avecVecteurs)
    oups.writeByte(this.graduations)
  },

  read (inps, liste) {
    CElementGraphique.prototype.read.call(this, inps, liste)
    this.origine = liste.getRef(inps.readInt(), CPointLibre)
    this.unite = inps.readFinite()
    if (this.unite <= 0) throw new Error('Fichier corrompu : unité de repère non positive')
    this.quadHor = inps.readBoolean()
    this.quadVer = inps.readBoolean()
    this.pointilles = inps.readBoolean()
    this.avecVecteurs = inps.readBoolean()
    this.graduations = inps.readByte()
    if (this.graduations > Graduations.simple) throw new Error('Fichier corrompu : graduations inconnues')
  }
})
