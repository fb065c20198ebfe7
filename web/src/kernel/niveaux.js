// Levels: which of the editor's level-dependent tools each level offers. Tools that are not in
// this table (file commands, capture, options, modes, help) are always available.
import { base64Encode, base64Decode } from './base64.js'

export const toolIds = {
  PtLib: 32010,
  SaveProto: 32020, // the construction tools: saving and adding constructions
  MacroSon: 32030 // the sound tool
}

const all = Object.values(toolIds)

export const niveaux = [
  [toolIds.PtLib],
  [toolIds.PtLib, toolIds.MacroSon],
  [toolIds.PtLib, toolIds.MacroSon, toolIds.SaveProto],
  all,
  all, // 4: personal set, all tools until one is chosen
  [toolIds.PtLib, toolIds.SaveProto],
  all
]

// The level of a personal tool set.
export const niveauPerso = 4

/** The Base64 text of a personal tool set: the count, then each tool id, as 32-bit big-endian. */
export function codeOutils (ids) {
  const list = [...ids]
  const bytes = new Uint8Array(4 + 4 * list.length)
  const view = new DataView(bytes.buffer)
  view.setInt32(0, list.length)
  list.forEach((id, i) => view.setInt32(4 + 4 * i, id))
  return base64Encode(bytes)
}

/** The tool ids of a personal tool set's Base64 text; throws when it is not one. */
export function outilsDuCode (code) {
  const bytes = base64Decode(code)
  const view = new DataView(bytes.buffer)
  const n = bytes.length >= 4 ? view.getInt32(0) : -1
  if (n < 0 || bytes.length !== 4 + 4 * n) throw new Error('Code de choix d’outils invalide')
  const ids = []
  for (let i = 0; i < n; i++) {
    const id = view.getInt32(4 + 4 * i)
    if (!all.includes(id)) throw new Error(`Code de choix d’outils invalide : outil ${id} inconnu`)
    ids.push(id)
  }
  return ids
}

/**
 * The level given as a number, a numeric text or the Base64 text of a personal set.
 * @param {number|string} level
 * @returns {{niveau: number, outils: Set<number>, code: string|null}}
 * @throws {Error} for anything else
 */
export function parseLevel (level) {
  if (typeof level === 'string' && /^\s*\d+\s*$/.test(level)) level = Number(level)
  if (typeof level === 'number') {
    if (!Number.isInteger(level) || level < 0 || level >= niveaux.length) throw new Error(`Niveau invalide : ${level}`)
    return { niveau: level, outils: new Set(niveaux[level]), code: null }
  }
  if (typeof level === 'string') return { niveau: niveauPerso, outils: new Set(outilsDuCode(level)), code: level.trim() }
  throw new Error('Niveau invalide : nombre ou texte attendu')
}
