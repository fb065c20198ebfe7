// Big-endian writer of figure bytes, with the stream's table of class names: an object is framed
// by its class name (and class version) on first use, by its index in the table afterwards.

const encoder = new TextEncoder()

export default function DataOutputStream () {
  this.buf = new Uint8Array(1024)
  this.view = new DataView(this.buf.buffer)
  this.length = 0
  this.classes = new Map()
}

DataOutputStream.prototype = {
  constructor: DataOutputStream,

  ensure (n) {
    if (this.length + n <= this.buf.length) return
    let size = this.buf.length * 2
    while (size < this.length + n) size *= 2
    const b = new Uint8Array(size)
    b.set(this.buf.subarray(0, this.length))
    this.buf = b
    this.view = new DataView(b.buffer)
  },

  writeByte (v) {
    this.ensure(1)
    this.view.setUint8(this.length, v & 255)
    this.length += 1
  },

  writeBoolean (b) {
    this.writeByte(b ? 1 : 0)
  },

  writeInt (v) {
    this.ensure(4)
    this.view.setInt32(this.length, v)
    this.length += 4
  },

  writeDouble (v) {
    this.ensure(8)
    this.view.setFloat64(this.length, v)
    this.length += 8
  },

  /** Bytes as they are, without a length. */
  writeRaw (bytes) {
    this.ensure(bytes.length)
    this.buf.set(bytes, this.length)
    this.length += bytes.length
  },

  /** A length then the bytes. */
  writeByteArray (bytes) {
    this.writeInt(bytes.length)
    this.writeRaw(bytes)
  },

  /** A text: its UTF-8 length then its UTF-8 bytes. */
  writeUTF (s) {
    this.writeByteArray(encoder.encode(String(s)))
  },

  /** An object: its class frame, then its own fields (its write method). */
  writeObject (obj) {
    const name = obj.className
    const index = this.classes.get(name)
    if (index === undefined) {
      this.classes.set(name, this.classes.size)
      this.writeByte(0)
      this.writeUTF(name)
      this.writeInt(obj.classVersion ?? 0)
    } else {
      this.writeByte(1)
      this.writeInt(index)
    }
    obj.write(this)
  },

  /** The bytes written so far. */
  toByteArray () {
    return this.buf.slice(0, this.length)
  }
}
