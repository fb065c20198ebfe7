import { test, expect, vi } from 'vitest'
import { getStr } from '../../src/kernel/kernel.js'
import { loadTextes, addTextes, languages } from '../../src/textes/textes.js'
import fr from '../../src/textes/textesFr.js'
import en from '../../src/textes/textesEn.js'
import es from '../../src/textes/textesEs.js'
import de from '../../src/textes/textesDe.js'
import ar from '../../src/textes/textesAr.js'

const tables = { fr, en, es, de, ar }

test('the five languages have the same keys', () => {
  const keys = Object.keys(fr).sort()
  for (const l of languages) expect(Object.keys(tables[l]).sort(), l).toEqual(keys)
  for (const k of ['Oui', 'Non', 'Save', 'Cancel', 'saved', 'AvertDirty', 'soundTooBig', 'FichierErr', 'soundToolUnavailable', 'CloseDlgFirst']) {
    expect(keys).toContain(k)
  }
})

test('the texts the desktop host shows', () => {
  const yesNo = { fr: ['Oui', 'Non'], en: ['Yes', 'No'], es: ['Si', 'No'], de: ['Ja', 'Nein'], ar: ['نعم', 'لا'] }
  for (const l of languages) expect([tables[l].Oui, tables[l].Non], l).toEqual(yesNo[l])
  expect(en.Save).toBe('Save file')
  expect(en.Cancel).toBe('Cancel')
  expect(en.saved).toBe('The figure has been saved')
  expect(en.AvertDirty).toBe('Current figure has not been saved<br>Do you confirm ?')
  expect(en.soundTooBig).toBe('Sound file too big (#max# MB maximum)')
  for (const l of languages) expect(tables[l].soundTooBig, l).toContain('#max#')
})

test('addTextes takes only the language loaded last; a language change keeps added texts', async () => {
  const err = vi.spyOn(console, 'error').mockImplementation(() => {})
  await loadTextes('fr')
  addTextes('en', { shellTest: 'refused' })
  expect(err).toHaveBeenCalled()
  expect(getStr('shellTest', { lax: true })).toBe('')
  addTextes('fr', { shellTest: 'ajouté', Oui: 'Oui (hôte)' })
  expect(getStr('shellTest')).toBe('ajouté')
  await loadTextes('de')
  expect(getStr('shellTest')).toBe('ajouté')
  // Standard texts of the new language are laid over the current ones
  expect(getStr('Oui')).toBe('Ja')
  addTextes('fr', { late: 'x' })
  expect(getStr('late', { lax: true })).toBe('')
  err.mockRestore()
})
