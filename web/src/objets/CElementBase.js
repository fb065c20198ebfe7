import { defineClass } from './classes.js'

/**
 * Root of every object of a figure's object list.
 * @param {import('./CListeObjets.js').default} [listeProprietaire]
 * @param {string} [nom]
 */
export default function CElementBase (listeProprietaire, nom = '') {
  this.listeProprietaire = listeProprietaire ?? null
  this.nom = nom
  this.existe = true
  this.index = -1
}

defineClass(CElementBase, null, 'CElementBase', {
  classVersion: 0,

  /** The objects this one is built on. */
  antecedents () {
    return []
  },

  /** Recompute: existence follows the antecedents. */
  positionne (infoRandom, dimf) {
    this.existe = this.antecedents().every(a => a.existe)
  },

  /** True when this object is el or is built on it. */
  depDe (el) {
    return this === el || this.antecedents().some(a => a.depDe(el))
  },

  write (oups) {
    oups.writeUTF(this.nom)
  },

  read (inps) {
    this.nom = inps.readUTF()
  },

  // Drawn objects override these; numeric ones have nothing to show.
  creeAffichage () {},
  update () {},
  removeAffichage () {}
})
