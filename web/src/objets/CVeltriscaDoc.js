import CListeObjets from './CListeObjets.js'
import CPrototype from './CPrototype.js'
import { defineClass, Color } from './classes.js'
import DataOutputStream from '../entreesSorties/DataOutputStream.js'
import DataInputStream from '../entreesSorties/DataInputStream.js'

export const signatureFigure = 'VELTRISCA-FIGURE'
export const signatureConstruction = 'VELTRISCA-CONSTR'
export const versionFormat = 23

function writeSignature (oups, sig) {
  for (let i = 0; i < 16; i++) oups.writeByte(sig.charCodeAt(i))
}

function readSignature (inps) {
  if (inps.remaining() < 16) throw new Error('Ce fichier n’est pas une figure Veltrisca : il est trop court')
  return String.fromCharCode(...inps.readRaw(16))
}

function readVersion (inps) {
  const version = inps.readInt()
  if (version > versionFormat) {
    throw new Error(`Ce fichier vient d’une version plus récente de Veltrisca (format ${version}) : cette version ne lit que les formats jusqu’au ${versionFormat}`)
  }
  if (version < 1) throw new Error(`Fichier corrompu : version de format invalide (${version})`)
  return version
}

function checkEnd (inps) {
  if (inps.remaining() !== 0) throw new Error('Fichier corrompu : données en trop après la fin')
}

/**
 * One figure document: header, constructions table and object list.
 */
export default function CVeltriscaDoc (listePr = new CListeObjets()) {
  this.listePr = listePr
  this.tablePrototypes = []
  this.largeur = 0
  this.hauteur = 0
  this.couleurFond = new Color(255, 255, 255)
  this.isDirty = false
}

defineClass(CVeltriscaDoc, null, 'CVeltriscaDoc', {
  write (oups) {
    writeSignature(oups, signatureFigure)
    oups.writeInt(versionFormat)
    oups.writeDouble(this.largeur)
    oups.writeDouble(this.hauteur)
    this.couleurFond.write(oups)
    oups.writeInt(this.tablePrototypes.length)
    for (const proto of this.tablePrototypes) oups.writeObject(proto)
    this.listePr.write(oups)
  },

  read (inps) {
    const sig = readSignature(inps)
    if (sig === signatureConstruction) throw new Error('Ce fichier est une construction Veltrisca, pas une figure')
    if (sig !== signatureFigure) throw new Error('Ce fichier n’est pas une figure Veltrisca')
    readVersion(inps)
    this.largeur = inps.readFinite()
    this.hauteur = inps.readFinite()
    this.couleurFond = new Color().read(inps)
    const n = inps.readCount()
    this.tablePrototypes = []
    for (let i = 0; i < n; i++) this.tablePrototypes.push(inps.readObject(null, CPrototype))
    this.listePr = new CListeObjets()
    this.listePr.read(inps)
    checkEnd(inps)
  },

  /** The figure file's bytes. */
  getBytes () {
    const oups = new DataOutputStream()
    this.write(oups)
    return oups.toByteArray()
  }
})

/**
 * Reads a figure file into a new document; throws, with a French message, on anything that is
 * not a whole valid figure.
 * @param {ArrayLike<number>|ArrayBuffer} bytes
 * @returns {CVeltriscaDoc}
 */
CVeltriscaDoc.fromBytes = function (bytes) {
  const doc = new CVeltriscaDoc()
  doc.read(new DataInputStream(bytes))
  return doc
}

/** The construction file's bytes of a construction: signature, version, one construction record. */
export function getProtoBytes (proto) {
  const oups = new DataOutputStream()
  writeSignature(oups, signatureConstruction)
  oups.writeInt(versionFormat)
  oups.writeObject(proto)
  return oups.toByteArray()
}

/** Reads a construction file. */
export function protoFromBytes (bytes) {
  const inps = new DataInputStream(bytes)
  const sig = readSignature(inps)
  if (sig === signatureFigure) throw new Error('Ce fichier est une figure Veltrisca, pas une construction')
  if (sig !== signatureConstruction) throw new Error('Ce fichier n’est pas une construction Veltrisca')
  readVersion(inps)
  const proto = inps.readObject(null, CPrototype)
  checkEnd(inps)
  return proto
}
