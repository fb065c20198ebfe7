const helpLanguages = ['fr', 'en', 'es', 'de', 'ar']

/** The language of the help pages: the language itself when it has help pages, else English. */
export function getHelpLang (language) {
  return helpLanguages.includes(language) ? language : 'en'
}
