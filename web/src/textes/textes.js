// The current interface texts: the standard texts of the language loaded last, plus the texts
// a host added with addTextes. A change of language lays the new standard texts over the current
// table, so added texts stay.

export const languages = ['fr', 'en', 'es', 'de', 'ar']

const loaders = {
  fr: () => import('./textesFr.js'),
  en: () => import('./textesEn.js'),
  es: () => import('./textesEs.js'),
  de: () => import('./textesDe.js'),
  ar: () => import('./textesAr.js')
}

let textes = {}
let loadedLanguage = null

export function currentTextes () {
  return textes
}

/** Code of the language whose standard texts were loaded last, or null. */
export function textesLanguage () {
  return loadedLanguage
}

/** True for a language right to left. */
export function isRtl (language) {
  return language === 'ar'
}

/**
 * Loads the standard texts of a language over the current ones.
 * @param {string} language one of languages
 * @returns {Promise<void>}
 */
export async function loadTextes (language) {
  const load = loaders[language]
  if (!load) throw new Error(`Langue non gérée : ${language}`)
  const mod = await load()
  textes = Object.assign(textes, mod.default)
  loadedLanguage = language
}

/**
 * Adds a host's texts to the current table, only when they are of the language loaded last.
 * @param {string} language
 * @param {Object<string, string>} table
 */
export function addTextes (language, table) {
  if (language !== loadedLanguage) {
    console.error(`addTextes : textes en ${language} refusés, la langue chargée est ${loadedLanguage}`)
    return
  }
  Object.assign(textes, table)
}
