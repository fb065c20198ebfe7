import { describe, test, expect } from 'vitest'
import fs from 'node:fs'
import path from 'node:path'
import CVeltriscaDoc, { getProtoBytes, protoFromBytes, versionFormat } from '../../src/objets/CVeltriscaDoc.js'
import DataOutputStream from '../../src/entreesSorties/DataOutputStream.js'
import { base64Encode, base64Decode } from '../../src/kernel/base64.js'
import { makeDoc, makeProto } from './fixtures.js'

const golden = path.resolve(import.meta.dirname, '../data/figure-v23.vtj')

describe('figure file', () => {
  test('a figure reads back to the same bytes, through bytes and through the figure code', () => {
    const bytes = makeDoc().getBytes()
    const back = CVeltriscaDoc.fromBytes(bytes)
    expect(back.getBytes()).toEqual(bytes)
    expect(CVeltriscaDoc.fromBytes(base64Decode(base64Encode(bytes))).getBytes()).toEqual(bytes)
    // A plain array of byte values, as the desktop host hands them over
    expect(CVeltriscaDoc.fromBytes(Array.from(bytes)).getBytes()).toEqual(bytes)
    expect(back.tablePrototypes.map(p => p.nom)).toEqual(['milieu', 'triangle'])
    expect(back.isDirty).toBe(false)
    const [o, rep, a, b, unit] = back.listePr.col
    expect(rep.origine).toBe(o)
    expect(unit.a).toBe(a)
    expect(b.masque).toBe(true)
    expect(b.tag).toBe('étiquette')
  })

  test('the stored format does not drift (a committed figure still reads and writes the same bytes)', () => {
    const bytes = new Uint8Array(fs.readFileSync(golden))
    expect(CVeltriscaDoc.fromBytes(bytes).getBytes()).toEqual(bytes)
    expect(makeDoc().getBytes()).toEqual(bytes)
  })

  test('a construction file reads back to the same bytes', () => {
    const bytes = getProtoBytes(makeProto('triangle'))
    const proto = protoFromBytes(bytes)
    expect(proto.nom).toBe('triangle')
    expect(proto.nbSources).toBe(2)
    expect(getProtoBytes(proto)).toEqual(bytes)
  })

  test('classes are framed by name on first use and by index afterwards', () => {
    const bytes = makeDoc().getBytes()
    const text = new TextDecoder().decode(bytes)
    expect(text.startsWith('VELTRISCA-FIGURE')).toBe(true)
    expect(text.split('CPointLibre').length - 1).toBe(1)
  })
})

/** Bytes of the golden figure, with a change. */
function variant (change) {
  const b = Array.from(makeDoc().getBytes())
  change(b)
  return b
}

function withVersion (v) {
  return variant(b => { b.splice(16, 4, (v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255) })
}

/** A figure whose object list is written by hand after the header. */
function handMade (writeList) {
  const oups = new DataOutputStream()
  for (const c of 'VELTRISCA-FIGURE') oups.writeByte(c.charCodeAt(0))
  oups.writeInt(versionFormat)
  oups.writeDouble(100)
  oups.writeDouble(100)
  for (const v of [255, 255, 255]) oups.writeByte(v)
  oups.writeDouble(1)
  oups.writeInt(0)
  writeList(oups)
  return oups.toByteArray()
}

function point (oups, first) {
  if (first) {
    oups.writeByte(0)
    oups.writeUTF('CPointLibre')
    oups.writeInt(0)
  } else {
    oups.writeByte(1)
    oups.writeInt(0)
  }
  oups.writeUTF('A')
  for (const v of [0, 0, 0]) oups.writeByte(v)
  oups.writeDouble(1)
  oups.writeBoolean(false)
  oups.writeInt(16)
  oups.writeDouble(0)
  oups.writeDouble(0)
  oups.writeUTF('')
  oups.writeDouble(1)
  oups.writeDouble(2)
  oups.writeByte(0)
}

describe('figure file refusals', () => {
  const cases = [
    { name: 'empty file', bytes: [], error: /trop court/ },
    { name: 'foreign bytes', bytes: Array.from(new TextEncoder().encode('PK\u0003\u0004 this is a zip archive')), error: /n’est pas une figure/ },
    { name: 'a construction given as a figure', bytes: Array.from(getProtoBytes(makeProto())), error: /construction Veltrisca, pas une figure/ },
    { name: 'format version 24', bytes: withVersion(24), error: /plus récente de Veltrisca \(format 24\)/ },
    { name: 'format version 0', bytes: withVersion(0), error: /version de format invalide/ },
    { name: 'trailing bytes', bytes: variant(b => b.push(0)), error: /données en trop/ },
    { name: 'value that is not a byte', bytes: variant(b => { b[40] = 256 }), error: /n’est pas un octet/ },
    {
      name: 'unknown class name',
      bytes: handMade(o => { o.writeByte(0); o.writeBoolean(true); o.writeInt(1); o.writeByte(0); o.writeUTF('CCercle'); o.writeInt(0) }),
      error: /classe inconnue « CCercle »/
    },
    {
      name: 'a name inherited by every object is no class',
      bytes: handMade(o => { o.writeByte(0); o.writeBoolean(true); o.writeInt(1); o.writeByte(0); o.writeUTF('toString'); o.writeInt(0) }),
      error: /classe inconnue/
    },
    {
      name: 'class version from a newer program',
      bytes: handMade(o => { o.writeByte(0); o.writeBoolean(true); o.writeInt(1); o.writeByte(0); o.writeUTF('CPointLibre'); o.writeInt(5) }),
      error: /Version 5 de la classe CPointLibre/
    },
    {
      name: 'class index never defined',
      bytes: handMade(o => { o.writeByte(0); o.writeBoolean(true); o.writeInt(1); o.writeByte(1); o.writeInt(3) }),
      error: /index de classe invalide/
    },
    {
      name: 'huge object count',
      bytes: handMade(o => { o.writeByte(0); o.writeBoolean(true); o.writeInt(0x7fffffff) }),
      error: /nombre d’éléments invalide/
    },
    {
      name: 'reference to a later object',
      bytes: handMade(o => {
        o.writeByte(0); o.writeBoolean(true); o.writeInt(2)
        o.writeByte(0); o.writeUTF('CRepere'); o.writeInt(0)
        o.writeUTF(''); for (const v of [0, 0, 0]) o.writeByte(v); o.writeDouble(1); o.writeBoolean(false); o.writeInt(16); o.writeDouble(0); o.writeDouble(0); o.writeUTF('')
        o.writeInt(1)
      }),
      error: /référence invalide \(1\)/
    },
    {
      name: 'reference to an object of the wrong class',
      bytes: handMade(o => {
        o.writeByte(0); o.writeBoolean(true); o.writeInt(3)
        point(o, true)
        point(o, false)
        o.writeByte(0); o.writeUTF('CLongueurUnite'); o.writeInt(0)
        o.writeUTF(''); for (const v of [0, 0, 0]) o.writeByte(v); o.writeDouble(1); o.writeBoolean(false); o.writeInt(16); o.writeDouble(0); o.writeDouble(0); o.writeUTF('')
        o.writeInt(0); o.writeInt(5)
      }),
      error: /référence invalide \(5\)/
    },
    { name: 'boolean that is neither 0 nor 1', bytes: handMade(o => { o.writeByte(0); o.writeByte(7); o.writeInt(0) }), error: /valeur booléenne 7/ }
  ]
  test.each(cases)('$name', ({ bytes, error }) => {
    expect(() => CVeltriscaDoc.fromBytes(bytes)).toThrow(error)
  })

  test('every truncation of a valid figure is refused', () => {
    const bytes = makeDoc().getBytes()
    for (let n = 0; n < bytes.length; n++) {
      expect(() => CVeltriscaDoc.fromBytes(bytes.subarray(0, n)), `truncated at ${n}`).toThrow()
    }
  })

  test('a construction file refuses a figure, foreign bytes, a newer version and truncation', () => {
    const proto = getProtoBytes(makeProto())
    expect(() => protoFromBytes(makeDoc().getBytes())).toThrow(/figure Veltrisca, pas une construction/)
    expect(() => protoFromBytes(new TextEncoder().encode('not a construction at all'))).toThrow(/n’est pas une construction/)
    const v24 = Array.from(proto)
    v24[19] = 24
    expect(() => protoFromBytes(v24)).toThrow(/format 24/)
    expect(() => protoFromBytes(proto.subarray(0, proto.length - 1))).toThrow(/tronqué/)
  })
})
