import CElementBase from './CElementBase.js'
import CPointLibre from './CPointLibre.js'
import CMacro from './CMacro.js'
import { defineClass, Dimf } from './classes.js'

// Angle units of a figure.
export const UniteAngle = { radian: 0, degre: 1 }

/**
 * The ordered object list of a figure: every object comes after the objects it uses.
 */
export default function CListeObjets () {
  this.col = []
  this.uniteAngle = UniteAngle.radian
  this.decimalDot = true
}

defineClass(CListeObjets, null, 'CListeObjets', {
  get longueur () {
    return this.col.length
  },

  add (el) {
    el.listeProprietaire = this
    el.index = this.col.length
    this.col.push(el)
    return el
  },

  get (i) {
    return this.col[i]
  },

  /**
   * The object a stored reference names: it must come before the object being read
   * and be of the expected class.
   */
  getRef (index, Cls) {
    const el = Number.isInteger(index) && index >= 0 && index < this.col.length ? this.col[index] : null
    if (!el || (Cls && !(el instanceof Cls))) throw new Error(`Fichier corrompu : référence invalide (${index})`)
    return el
  },

  positionneTout (dimf = new Dimf()) {
    for (const el of this.col) el.positionne(false, dimf)
  },

  /** Recomputes and redraws the objects that depend on el (el included). */
  positionneDependantsDe (el, dimf) {
    for (let i = el.index; i < this.col.length; i++) {
      const o = this.col[i]
      if (o.depDe(el)) {
        o.positionne(false, dimf)
        o.update(dimf)
      }
    }
  },

  creeAffichage (svg, dimf) {
    for (const el of this.col) el.creeAffichage(svg, dimf)
  },

  updateAffichage (dimf) {
    for (const el of this.col) el.update(dimf)
  },

  removeAffichage () {
    for (const el of this.col) el.removeAffichage()
  },

  /** The nearest shown free point within a distance of a position, or null. */
  pointProche (x, y, distance) {
    let best = null
    let dbest = distance
    for (const el of this.col) {
      if (el instanceof CPointLibre && el.existe && !el.masque) {
        const d = el.distance(x, y)
        if (d <= dbest) {
          best = el
          dbest = d
        }
      }
    }
    return best
  },

  /** The topmost shown macro button at a position, or null. */
  macroEn (x, y) {
    for (let i = this.col.length - 1; i >= 0; i--) {
      const el = this.col[i]
      if (el instanceof CMacro && el.contient(x, y)) return el
    }
    return null
  },

  /** A point name not used yet: A to Z, then A1, B1… */
  genereNomPoint () {
    const used = new Set(this.col.map(el => el.nom))
    for (let k = 0; ; k++) {
      for (let c = 0; c < 26; c++) {
        const nom = String.fromCharCode(65 + c) + (k ? k : '')
        if (!used.has(nom)) return nom
      }
    }
  },

  write (oups) {
    oups.writeByte(this.uniteAngle)
    oups.writeBoolean(this.decimalDot)
    oups.writeInt(this.col.length)
    for (const el of this.col) oups.writeObject(el)
  },

  read (inps) {
    this.uniteAngle = inps.readByte()
    if (this.uniteAngle > UniteAngle.degre) throw new Error('Fichier corrompu : unité d’angle inconnue')
    this.decimalDot = inps.readBoolean()
    const n = inps.readCount()
    this.col = []
    for (let i = 0; i < n; i++) {
      const el = inps.readObject(this, CElementBase)
      this.add(el)
    }
  }
})
