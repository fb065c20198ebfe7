import DataOutputStream from './entreesSorties/DataOutputStream.js'
import constantes from './kernel/constantes.js'

/**
 * The undo history of one editor: full copies of the object list (as bytes), each with the text
 * key of the action that produced it. The editor has no undo tool yet; the history is kept so
 * that every change is recorded the same way.
 */
export default function Gestionnaire (app) {
  this.app = app
  this.etats = []
  this.courant = -1
}

function copieListe (liste) {
  const oups = new DataOutputStream()
  liste.write(oups)
  return oups.toByteArray()
}

Gestionnaire.prototype = {
  constructor: Gestionnaire,

  /** Starts again from the current figure (a new document). */
  reset () {
    this.etats = [{ key: '', bytes: copieListe(this.app.doc.listePr) }]
    this.courant = 0
  },

  /** Records the current figure after an action, and marks the document as changed. */
  enregistreFigureEnCours (key) {
    this.etats.splice(this.courant + 1)
    this.etats.push({ key, bytes: copieListe(this.app.doc.listePr) })
    if (this.etats.length > constantes.nbEtatsAnnulation) this.etats.shift()
    this.courant = this.etats.length - 1
    this.app.doc.isDirty = true
  }
}
