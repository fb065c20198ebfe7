// The desktop preferences: one JSON object in the web view's local storage. Stored members are
// laid over the defaults; members the table does not know stay and travel with the others.
import { state } from './state.js'

export const prefsKey = 'veltrisca32js.preferences'

export const defaultPreferences = Object.freeze({
  language: 'fr',
  level: '3',
  displayMeasures: true,
  pointsAuto: true,
  dys: false,
  startFig: 'frameGrid',
  zoomOnWheel: true,
  useLens: false,
  decimalDot: true,
  autoComplete: false
})

// The kinds a member of the table may have; the others take their default's kind.
const kinds = { level: ['string', 'number'] }
const kindsOf = name => kinds[name] ?? [typeof defaultPreferences[name]]

/** True when the storage held no entry at all, that is before the bridge wrote anything. */
export function wasStorageEmpty (storage = globalThis.localStorage) {
  try {
    return storage.length === 0
  } catch (e) {
    console.error(e)
    return false
  }
}

/**
 * The preferences: the defaults with the stored members over them. The old member "dysmode"
 * becomes "dys" unless "dys" is stored too. A stored text that is not a JSON object counts as
 * none, and a member of the table of another kind than its default's takes the default: the
 * loader would refuse it at every start, with no dialog left to mend it.
 */
export function loadPreferences (storage = globalThis.localStorage) {
  try {
    const text = storage.getItem(prefsKey)
    const stored = text == null ? {} : JSON.parse(text)
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
      throw new Error(`préférences enregistrées illisibles : ${text}`)
    }
    if (Object.hasOwn(stored, 'dysmode')) {
      if (!Object.hasOwn(stored, 'dys')) stored.dys = Boolean(stored.dysmode)
      delete stored.dysmode
    }
    for (const name of Object.keys(defaultPreferences)) {
      if (Object.hasOwn(stored, name) && !kindsOf(name).includes(typeof stored[name])) {
        console.error(`préférence ${name} ignorée : ${JSON.stringify(stored[name])} n’est pas de type ${kindsOf(name).join(' ou ')}`)
        delete stored[name]
      }
    }
    return { ...defaultPreferences, ...stored }
  } catch (e) {
    console.error(e)
    return { ...defaultPreferences }
  }
}

/** Stores the whole preferences object; a storage failure reaches the caller. */
export function savePreferences (prefs, storage = globalThis.localStorage) {
  storage.setItem(prefsKey, JSON.stringify(prefs))
}

/** Sets one member of the bridge's preferences and stores them all. */
export function setPreference (name, value) {
  state.prefs[name] = value
  savePreferences(state.prefs)
}
