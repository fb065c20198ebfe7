// Base64 of the figure code: the standard alphabet with '#' in place of '/', '=' padding.
const STD = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
const FIG = STD.slice(0, 63) + '#'

function table (alphabet) {
  const t = new Int16Array(128).fill(-1)
  for (let i = 0; i < 64; i++) t[alphabet.charCodeAt(i)] = i
  return t
}
const STD_TABLE = table(STD)
const FIG_TABLE = table(FIG)

/**
 * Encodes bytes (any array-like of 0..255 values).
 * @param {ArrayLike<number>} bytes
 * @param {boolean} [figCode=true] true for the figure-code alphabet, false for the standard one
 * @returns {string}
 */
export function base64Encode (bytes, figCode = true) {
  const alpha = figCode ? FIG : STD
  let out = ''
  const n = bytes.length
  let i = 0
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]
    out += alpha[v >> 18] + alpha[(v >> 12) & 63] + alpha[(v >> 6) & 63] + alpha[v & 63]
  }
  if (n - i === 1) {
    const v = bytes[i] << 16
    out += alpha[v >> 18] + alpha[(v >> 12) & 63] + '=='
  } else if (n - i === 2) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8)
    out += alpha[v >> 18] + alpha[(v >> 12) & 63] + alpha[(v >> 6) & 63] + '='
  }
  return out
}

/**
 * Decodes a Base64 text; white space is ignored (codes are often pasted with line breaks).
 * @param {string} text
 * @param {boolean} [figCode=true]
 * @returns {Uint8Array}
 * @throws {Error} on a character outside the alphabet or a wrong length or padding
 */
export function base64Decode (text, figCode = true) {
  if (typeof text !== 'string') throw new Error('Code Base64 invalide : texte attendu')
  const s = text.replace(/\s+/g, '')
  if (s.length % 4 !== 0) throw new Error('Code Base64 invalide : longueur incorrecte')
  const t = figCode ? FIG_TABLE : STD_TABLE
  let pad = 0
  if (s.endsWith('==')) pad = 2
  else if (s.endsWith('=')) pad = 1
  const out = new Uint8Array((s.length / 4) * 3 - pad)
  let o = 0
  for (let i = 0; i < s.length; i += 4) {
    const last = i + 4 === s.length
    const v = [0, 1, 2, 3].map(k => {
      const c = s.charCodeAt(i + k)
      if (last && c === 61 && k >= 4 - pad) return 0
      const d = c < 128 ? t[c] : -1
      if (d < 0) throw new Error(`Code Base64 invalide : caractère inattendu en position ${i + k}`)
      return d
    })
    const w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]
    out[o++] = w >> 16
    if (o < out.length) out[o++] = (w >> 8) & 255
    if (o < out.length) out[o++] = w & 255
  }
  return out
}
