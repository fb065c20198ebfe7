import CElementGraphique from './CElementGraphique.js'
import { defineClass, Color } from './classes.js'
import { cens } from '../kernel/kernel.js'

/**
 * Base of macros: a framed button with a title, at a position (its top left corner).
 */
export default function CMacro (listeProprietaire, x = 0, y = 0, intitule = '', commentaire = '') {
  CElementGraphique.call(this, listeProprietaire, '', new Color(40, 40, 40))
  this.x = x
  this.y = y
  this.intitule = intitule
  this.commentaire = commentaire
}

defineClass(CMacro, CElementGraphique, 'CMacro', {
  hauteur: 28,
  taillePolice: 14,

  texteBouton () {
    return this.intitule
  },

  largeur () {
    // Estimated from the text: the width must be known before the text is in the page.
    return Math.round(this.texteBouton().length * this.taillePolice * 0.6) + 20
  },

  contient (x, y) {
    return this.existe && !this.masque && x >= this.x && x <= this.x + this.largeur() && y >= this.y && y <= this.y + this.hauteur
  },

  dessine (g) {
    g.appendChild(cens('rect', {
      x: this.x, y: this.y, width: this.largeur(), height: this.hauteur, rx: 4, fill: 'rgb(243,243,243)', stroke: 'rgb(136,136,136)'
    }))
    const t = cens('text', {
      x: this.x + 10,
      y: this.y + this.hauteur / 2 + this.taillePolice * 0.35,
      fill: this.couleur.rgb(),
      'font-family': 'sans-serif',
      'font-size': this.taillePolice
    })
    t.textContent = this.texteBouton()
    g.appendChild(t)
  },

  /** Runs the macro; subclasses act. */
  execute () {},

  /** Stops what the macro started. */
  stop () {},

  write (oups) {
    CElementGraphique.prototype.write.call(this, oups)
    oups.writeDouble(this.x)
    oups.writeDouble(this.y)
    oups.writeUTF(this.intitule)
    oups.writeUTF(this.commentaire)
  },

  read (inps, liste) {
    CElementGraphique.prototype.read.call(this, inps, liste)
    this.x = inps.readFinite()
    this.y = inps.readFinite()
    this.intitule = inps.readUTF()
    this.commentaire = inps.readUTF()
  }
})
