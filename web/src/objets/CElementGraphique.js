import CElementBase from './CElementBase.js'
import { defineClass, Color } from './classes.js'
import { cens } from '../kernel/kernel.js'

/**
 * Root of every drawn object: colour, hidden flag, name placement, tag and one SVG group.
 */
export default function CElementGraphique (listeProprietaire, nom = '', couleur = new Color()) {
  CElementBase.call(this, listeProprietaire, nom)
  this.couleur = couleur
  this.masque = false
  this.taillePoliceNom = 16
  this.decX = 8
  this.decY = -8
  this.tag = ''
  this.g = null
}

defineClass(CElementGraphique, CElementBase, 'CElementGraphique', {
  /** Creates the object's group at the end of the drawing and draws it. */
  creeAffichage (svg, dimf) {
    this.g = cens('g')
    svg.appendChild(this.g)
    this.update(dimf)
  },

  /** Redraws the group; an object that does not exist or is hidden keeps an empty group. */
  update (dimf) {
    if (!this.g) return
    this.g.replaceChildren()
    if (this.existe && !this.masque) this.dessine(this.g, dimf)
  },

  removeAffichage () {
    this.g?.remove()
    this.g = null
  },

  dessine () {},

  /** The name text at an offset of a position. */
  dessineNom (g, x, y) {
    if (!this.nom) return
    const t = cens('text', {
      x: x + this.decX,
      y: y + this.decY,
      fill: this.couleur.rgb(),
      'font-family': 'sans-serif',
      'font-size': this.taillePoliceNom
    })
    t.textContent = this.nom
    g.appendChild(t)
  },

  write (oups) {
    CElementBase.prototype.write.call(this, oups)
    this.couleur.write(oups)
    oups.writeBoolean(this.masque)
    oups.writeInt(this.taillePoliceNom)
    oups.writeDouble(this.decX)
    oups.writeDouble(this.decY)
    oups.writeUTF(this.tag)
  },

  read (inps, liste) {
    CElementBase.prototype.read.call(this, inps, liste)
    this.couleur = new Color().read(inps)
    this.masque = inps.readBoolean()
    this.taillePoliceNom = inps.readInt()
    if (this.taillePoliceNom < 1 || this.taillePoliceNom > 1000) throw new Error('Fichier corrompu : taille de police invalide')
    this.decX = inps.readFinite()
    this.decY = inps.readFinite()
    this.tag = inps.readUTF()
  }
})
