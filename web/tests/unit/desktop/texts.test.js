import { test, expect, vi, afterEach } from 'vitest'
import { shellTexts, addTexts } from '../../../src/desktop/texts.js'
import { loadTextes } from '../../../src/textes/textes.js'
import { getStr } from '../../../src/kernel/kernel.js'

afterEach(() => vi.restoreAllMocks())

test('the five languages have the same 40 keys, every one beginning with "shell" and not empty', () => {
  const fr = Object.keys(shellTexts.fr)
  expect(fr).toHaveLength(40)
  expect(Object.keys(shellTexts).sort()).toEqual(['ar', 'de', 'en', 'es', 'fr'])
  for (const [language, table] of Object.entries(shellTexts)) {
    expect(Object.keys(table), language).toEqual(fr)
    for (const [key, text] of Object.entries(table)) {
      expect(key.startsWith('shell'), key).toBe(true)
      expect(text.trim(), `${language} ${key}`).not.toBe('')
    }
  }
})

test('line breaks, HTML breaks and the version placeholder are where the texts need them', () => {
  for (const [language, t] of Object.entries(shellTexts)) {
    // A real line break in the native question, an HTML one in the in-page box.
    expect(t.shellUpdateAvailable.split('\n'), language).toHaveLength(2)
    expect(t.shellUpdateAvailable, language).toContain('#version#')
    expect(t.shellConfirmAddProto.split('<br>'), language).toHaveLength(2)
  }
})

test('added in the language the editor loaded, they are found with getStr', async () => {
  await loadTextes('de')
  addTexts('de')
  expect(getStr('shellHelpTitle')).toBe('Veltrisca-Hilfe')
  expect(getStr('shellUpdateAvailable', { values: { version: '2.1.0' } })).toBe(
    'Eine neue Version von Veltrisca (2.1.0) ist verfügbar.\nMöchten Sie sie jetzt herunterladen und installieren?')
})

test('texts of another language than the loaded one are refused', async () => {
  await loadTextes('fr')
  const err = vi.spyOn(console, 'error').mockImplementation(() => {})
  addTexts('en')
  expect(err).toHaveBeenCalled()
  expect(getStr('shellSaveAs', { lax: true })).not.toBe('Save as')
})
