import CElementGraphique from './CElementGraphique.js'
import { defineClass } from './classes.js'
import { cens } from '../kernel/kernel.js'
import { base64Encode } from '../kernel/base64.js'

export const imageMimes = ['image/png', 'image/jpeg', 'image/gif']

/**
 * An image placed by its top left corner, holding its file's bytes.
 */
export default function CImage (listeProprietaire, x = 0, y = 0, largeur = 0, hauteur = 0, mime = 'image/png', data = new Uint8Array(0)) {
  CElementGraphique.call(this, listeProprietaire, '')
  this.x = x
  this.y = y
  this.largeur = largeur
  this.hauteur = hauteur
  this.mime = mime
  this.data = data
}

defineClass(CImage, CElementGraphique, 'CImage', {
  classVersion: 0,

  dataUrl () {
    return `data:${this.mime};base64,${base64Encode(this.data, false)}`
  },

  dessine (g) {
    g.appendChild(cens('image', {
      x: this.x,
      y: this.y,
      width: this.largeur,
      height: this.hauteur,
      href: this.dataUrl(),
      preserveAspectRatio: 'none'
    }))
  },

  write (oups) {
    CElementGraphique.prototype.write.call(this, oups)
    oups.writeDouble(this.x)
    oups.writeDouble(this.y)
    oups.writeDouble(this.largeur)
    oups.writeDouble(this.hauteur)
    oups.writeUTF(this.mime)
    oups.writeByteArray(this.data)
  },

  read (inps, liste) {
    CElementGraphique.prototype.read.call(this, inps, liste)
    this.x = inps.readFinite()
    this.y = inps.readFinite()
    this.largeur = inps.readFinite()
    this.hauteur = inps.readFinite()
    this.mime = inps.readUTF()
    if (!imageMimes.includes(this.mime)) throw new Error(`Fichier corrompu : type d’image inconnu « ${this.mime} »`)
    this.data = inps.readByteArray()
  }
})
