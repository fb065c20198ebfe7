import CListeObjets from './CListeObjets.js'
import { defineClass } from './classes.js'

/**
 * A construction: its source objects come first in its object list, then its intermediate and
 * final objects.
 */
export default function CPrototype (listeProprietaire, nom = '', commentaire = '', nbSources = 0, liste = new CListeObjets()) {
  this.listeProprietaire = listeProprietaire ?? null
  this.nom = nom
  this.commentaire = commentaire
  this.nbSources = nbSources
  this.liste = liste
}

defineClass(CPrototype, null, 'CPrototype', {
  classVersion: 0,

  write (oups) {
    oups.writeUTF(this.nom)
    oups.writeUTF(this.commentaire)
    oups.writeInt(this.nbSources)
    this.liste.write(oups)
  },

  read (inps) {
    this.nom = inps.readUTF()
    this.commentaire = inps.readUTF()
    this.nbSources = inps.readInt()
    this.liste = new CListeObjets()
    this.liste.read(inps)
    if (this.nbSources < 0 || this.nbSources > this.liste.longueur) throw new Error('Fichier corrompu : nombre de sources de la construction invalide')
  }
})
