import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { resetFakes } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { defaultPreferences, loadPreferences, prefsKey, setPreference, wasStorageEmpty } from '../../../src/desktop/prefs.js'

beforeEach(() => {
  resetFakes()
  localStorage.clear()
})
afterEach(() => vi.restoreAllMocks())

describe('loadPreferences', () => {
  // stored: the text under the key (undefined: none); expect: members that must differ from the
  // defaults (or be absent: undefined); error: whether the console gets an error.
  const rows = [
    { name: 'nothing stored', stored: undefined, expect: {}, error: false },
    { name: 'stored members over the defaults', stored: '{"language":"de","dys":true}', expect: { language: 'de', dys: true }, error: false },
    { name: 'level as a number reaches the loader unchanged', stored: '{"level":2}', expect: { level: 2 }, error: false },
    { name: 'level as a personal code stays a text', stored: '{"level":"AAB"}', expect: { level: 'AAB' }, error: false },
    { name: 'unknown member kept', stored: '{"foo":[1,2],"fig":"x"}', expect: { foo: [1, 2], fig: 'x' }, error: false },
    { name: 'dysmode 1 without dys', stored: '{"dysmode":1}', expect: { dys: true, dysmode: undefined }, error: false },
    { name: 'dysmode 0 with dys true', stored: '{"dysmode":0,"dys":true}', expect: { dys: true, dysmode: undefined }, error: false },
    { name: 'dysmode true with dys false', stored: '{"dysmode":true,"dys":false}', expect: { dys: false, dysmode: undefined }, error: false },
    { name: 'not JSON', stored: '{language:', expect: {}, error: true },
    { name: 'JSON null', stored: 'null', expect: {}, error: true },
    { name: 'an array', stored: '["en"]', expect: {}, error: true },
    { name: 'a number', stored: '42', expect: {}, error: true },
    { name: 'a JSON text', stored: '"en"', expect: {}, error: true },
    { name: 'boolean member as text takes its default, others stay', stored: '{"displayMeasures":"yes","language":"es"}', expect: { language: 'es' }, error: true },
    { name: 'language as a number takes its default', stored: '{"language":5}', expect: {}, error: true },
    { name: 'level as an object takes its default', stored: '{"level":{}}', expect: {}, error: true },
    { name: 'startFig null takes its default', stored: '{"startFig":null}', expect: {}, error: true }
  ]
  for (const r of rows) {
    test(r.name, () => {
      const err = vi.spyOn(console, 'error').mockImplementation(() => {})
      if (r.stored !== undefined) localStorage.setItem(prefsKey, r.stored)
      const prefs = loadPreferences()
      const want = { ...defaultPreferences, ...r.expect }
      for (const k of Object.keys(want)) if (want[k] === undefined) delete want[k]
      expect(prefs).toEqual(want)
      expect(err.mock.calls.length > 0).toBe(r.error)
      // Reading never writes: the stored text stays until the next change.
      expect(localStorage.getItem(prefsKey)).toBe(r.stored ?? null)
    })
  }

  test('the defaults are copies: changing the result changes no later read', () => {
    loadPreferences().language = 'ar'
    expect(loadPreferences().language).toBe('fr')
  })
})

describe('setPreference', () => {
  test('the next change writes the whole object, migrated and mended', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(prefsKey, '{"dysmode":1,"displayMeasures":"yes","foo":3}')
    state.prefs = loadPreferences()
    setPreference('language', 'en')
    const stored = JSON.parse(localStorage.getItem(prefsKey))
    expect(stored).toEqual({ ...defaultPreferences, dys: true, foo: 3, language: 'en' })
    expect('dysmode' in stored).toBe(false)
  })

  test('a storage failure reaches the caller', () => {
    state.prefs = { ...defaultPreferences }
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota') })
    expect(() => setPreference('dys', true)).toThrow('quota')
  })
})

describe('wasStorageEmpty', () => {
  const rows = [
    { name: 'empty storage: first launch', storage: { length: 0 }, want: true },
    { name: 'any entry: not a first launch', storage: { length: 1 }, want: false },
    { name: 'unreadable storage: not a first launch', storage: { get length () { throw new Error('denied') } }, want: false }
  ]
  for (const r of rows) {
    test(r.name, () => {
      vi.spyOn(console, 'error').mockImplementation(() => {})
      expect(wasStorageEmpty(r.storage)).toBe(r.want)
    })
  }
})
