// Big-endian reader of figure bytes, the mirror of DataOutputStream. Every read is bounds-checked
// and fails with a French message, so that a truncated or foreign file never yields half a figure.
import factory from '../factory.js'

const decoder = new TextDecoder('utf-8', { fatal: true })

/** Turns any array-like of byte values into a Uint8Array, refusing values that are not bytes. */
export function toBytes (data) {
  if (data instanceof Uint8Array) return data
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  if (data == null || typeof data.length !== 'number') throw new Error('Données de figure invalides : tableau d’octets attendu')
  const out = new Uint8Array(data.length)
  for (let i = 0; i < data.length; i++) {
    const v = data[i]
    if (!Number.isInteger(v) || v < 0 || v > 255) throw new Error(`Données de figure invalides : l’élément ${i} n’est pas un octet`)
    out[i] = v
  }
  return out
}

export default function DataInputStream (data) {
  this.bytes = toBytes(data)
  this.view = new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength)
  this.pos = 0
  // Class names and versions in order of first use
  this.classes = []
}

DataInputStream.prototype = {
  constructor: DataInputStream,

  remaining () {
    return this.bytes.length - this.pos
  },

  need (n) {
    if (this.pos + n > this.bytes.length) throw new Error('Fin de fichier inattendue : le fichier est tronqué ou corrompu')
  },

  readByte () {
    this.need(1)
    return this.view.getUint8(this.pos++)
  },

  readBoolean () {
    const b = this.readByte()
    if (b > 1) throw new Error(`Fichier corrompu : valeur booléenne ${b} en position ${this.pos - 1}`)
    return b === 1
  },

  readInt () {
    this.need(4)
    const v = this.view.getInt32(this.pos)
    this.pos += 4
    return v
  },

  /** A count or length: not negative and not larger than what each item needs of the rest. */
  readCount (bytesPerItem = 1) {
    const n = this.readInt()
    if (n < 0 || n * bytesPerItem > this.remaining()) throw new Error(`Fichier corrompu : nombre d’éléments invalide (${n})`)
    return n
  },

  readDouble () {
    this.need(8)
    const v = this.view.getFloat64(this.pos)
    this.pos += 8
    return v
  },

  /** A finite number (coordinates, sizes). */
  readFinite () {
    const v = this.readDouble()
    if (!Number.isFinite(v)) throw new Error('Fichier corrompu : nombre non fini')
    return v
  },

  readRaw (n) {
    this.need(n)
    const b = this.bytes.slice(this.pos, this.pos + n)
    this.pos += n
    return b
  },

  readByteArray () {
    return this.readRaw(this.readCount())
  },

  readUTF () {
    const b = this.readByteArray()
    try {
      return decoder.decode(b)
    } catch {
      throw new Error('Fichier corrompu : texte mal codé')
    }
  },

  /**
   * Reads one framed object and creates it through the class registry.
   * @param {Object} liste the owning object list
   * @param {Function} [expected] a class the object must derive from
   */
  readObject (liste, expected) {
    const tag = this.readByte()
    let entry
    if (tag === 0) {
      const name = this.readUTF()
      const version = this.readInt()
      const Cls = Object.hasOwn(factory, name) ? factory[name] : null
      if (!Cls) throw new Error(`Fichier corrompu ou d’une version plus récente : classe inconnue « ${name} »`)
      if (version < 0 || version > (Cls.prototype.classVersion ?? 0)) {
        throw new Error(`Version ${version} de la classe ${name} non gérée : la figure vient d’une version plus récente du logiciel`)
      }
      entry = { name, version, Cls }
      this.classes.push(entry)
    } else if (tag === 1) {
      const index = this.readInt()
      entry = this.classes[index]
      if (!entry) throw new Error(`Fichier corrompu : index de classe invalide (${index})`)
    } else {
      throw new Error(`Fichier corrompu : marque d’objet invalide (${tag})`)
    }
    if (expected && !(entry.Cls.prototype instanceof expected || entry.Cls === expected)) {
      throw new Error(`Fichier corrompu : objet de classe ${entry.name} inattendu ici`)
    }
    const obj = new entry.Cls(liste)
    obj.read(this, liste, entry.version)
    return obj
  }
}
