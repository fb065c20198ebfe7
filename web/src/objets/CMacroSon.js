import CMacro from './CMacro.js'
import { defineClass } from './classes.js'

/**
 * A macro that plays a sound stored in the figure.
 */
export default function CMacroSon (listeProprietaire, x = 0, y = 0, intitule = '', mime = 'audio/mpeg', data = new Uint8Array(0)) {
  CMacro.call(this, listeProprietaire, x, y, intitule, '')
  this.mime = mime
  this.data = data
  this.audio = null
  this.url = null
}

defineClass(CMacroSon, CMacro, 'CMacroSon', {
  classVersion: 0,

  texteBouton () {
    return '\u266A ' + this.intitule
  },

  execute () {
    this.stop()
    this.url = URL.createObjectURL(new Blob([this.data], { type: this.mime }))
    this.audio = new Audio(this.url)
    this.audio.play().catch(e => console.error('Lecture du son impossible', e))
  },

  stop () {
    if (this.audio) this.audio.pause()
    if (this.url) URL.revokeObjectURL(this.url)
    this.audio = null
    this.url = null
  },

  write (oups) {
    CMacro.prototype.write.call(this, oups)
    oups.writeUTF(this.mime)
    oups.writeByteArray(this.data)
  },

  read (inps, liste) {
    CMacro.prototype.read.call(this, inps, liste)
    this.mime = inps.readUTF()
    if (!this.mime.startsWith('audio/')) throw new Error(`Fichier corrompu : type de son inconnu « ${this.mime} »`)
    this.data = inps.readByteArray()
  }
})
