import { describe, test, expect, vi, beforeAll } from 'vitest'
import { getStr, isApplePlatform, getExtension, getUrlLanguage } from '../../src/kernel/kernel.js'
import { base64Encode, base64Decode } from '../../src/kernel/base64.js'
import { Queue } from '../../src/kernel/queue.js'
import { parseLevel, codeOutils, outilsDuCode, toolIds } from '../../src/kernel/niveaux.js'
import { pushFigHistory } from '../../src/kernel/historique.js'
import { mimeByExtension, soundTooBigValues } from '../../src/kernel/exports.js'
import constantes from '../../src/kernel/constantes.js'
import { getHelpLang } from '../../src/vltLoad.js'
import { loadTextes, addTextes } from '../../src/textes/textes.js'

beforeAll(async () => {
  await loadTextes('en')
  addTextes('en', { greet: 'Hello #name#, #name# again; #missing# stays', plain: 'no placeholder' })
})

describe('getStr', () => {
  const rows = [
    { name: 'placeholders replaced by the members of values', key: 'greet', opts: { values: { name: 'Ada' } }, out: 'Hello Ada, Ada again; #missing# stays' },
    { name: 'numbers as values', key: 'soundTooBig', opts: { values: { max: 50 } }, out: 'Sound file too big (50 MB maximum)' },
    { name: 'no values keeps the text', key: 'greet', opts: {}, out: 'Hello #name#, #name# again; #missing# stays' },
    { name: 'empty key', key: '', opts: {}, out: '', warns: false },
    { name: 'missing key warns', key: 'noSuchKey', opts: {}, out: '', warns: true },
    { name: 'missing key, lax', key: 'noSuchKey', opts: { lax: true }, out: '', warns: false },
    { name: 'a name every object inherits is no key', key: 'toString', opts: { lax: true }, out: '' }
  ]
  test.each(rows)('$name', ({ key, opts, out, warns }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(getStr(key, opts)).toBe(out)
    if (warns !== undefined) expect(warn.mock.calls.length > 0).toBe(warns)
    warn.mockRestore()
  })
})

test('isApple by platform string', () => {
  const rows = [['MacIntel', true], ['iPhone', true], ['iPad', true], ['iPod touch', true], ['iOS', true], ['darwin', true],
    ['Win32', false], ['Linux x86_64', false], ['', false], [undefined, false]]
  for (const [p, want] of rows) expect(isApplePlatform(p), String(p)).toBe(want)
})

test('figure code Base64: "#" for "/", "=" padding, refusals', () => {
  const bytes = Uint8Array.from([0xff, 0xff, 0xfe, 0, 1])
  expect(base64Encode(bytes)).toBe('###+AAE=')
  expect(base64Encode(bytes, false)).toBe('///+AAE=')
  for (let n = 0; n < 8; n++) {
    const b = Uint8Array.from({ length: n }, (_, i) => (i * 97) & 255)
    expect(base64Decode(base64Encode(b))).toEqual(b)
    expect(base64Decode(base64Encode(b, false), false)).toEqual(b)
  }
  expect(base64Decode('###+\nAAE=')).toEqual(bytes)
  for (const bad of ['abc', '///+AAE=', 'AB=C', 'A===', 'ÀÀÀÀ']) expect(() => base64Decode(bad), bad).toThrow(/Base64 invalide/)
})

test('getExtension, getHelpLang and the URL language', () => {
  expect(['a.VTJ', 'x/y.tar.gz', 'noext', 'dir.d/file', '.hidden', 'a.'].map(getExtension)).toEqual(['vtj', 'gz', '', '', 'hidden', ''])
  expect(['fr', 'en', 'es', 'de', 'ar', 'it', ''].map(getHelpLang)).toEqual(['fr', 'en', 'es', 'de', 'ar', 'en', 'en'])
  expect(getUrlLanguage('?language=de&lang=es')).toBe('de')
  expect(getUrlLanguage('?x=1&lang=es')).toBe('es')
  expect(getUrlLanguage('')).toBe(null)
})

test('sound checks', () => {
  expect(constantes.maxSoundSize).toBe(52428800)
  expect(soundTooBigValues()).toEqual({ max: 50 })
  expect(mimeByExtension).toEqual({
    mp3: 'audio/mpeg', ogg: 'audio/ogg', oga: 'audio/ogg', opus: 'audio/ogg', wav: 'audio/wav', flac: 'audio/flac', m4a: 'audio/mp4', aac: 'audio/aac', webm: 'audio/webm'
  })
})

describe('task queue', () => {
  test('steps run one after the other; a failing step does not stop the next', async () => {
    const q = new Queue()
    const log = []
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    q.add(async () => { await new Promise(r => setTimeout(r, 5)); log.push(1) })
    q.add(() => { throw new Error('boom') }).catch(() => log.push('caught'))
    await q.add(() => log.push(2))
    expect(log).toEqual([1, 'caught', 2])
    err.mockRestore()
  })

  test('abort drops the steps not yet started', async () => {
    const q = new Queue()
    const log = []
    let release
    const first = q.add(() => new Promise(r => { release = r }))
    const second = q.add(() => log.push('dropped'))
    await Promise.resolve()
    q.abort()
    release()
    await first
    expect(await second).toBe(undefined)
    await q.add(() => log.push('fresh'))
    expect(log).toEqual(['fresh'])
  })
})

test('levels: numbers, numeric texts, personal sets, refusals', () => {
  expect(parseLevel(0).outils).toEqual(new Set([toolIds.PtLib]))
  expect(parseLevel('3').niveau).toBe(3)
  expect(parseLevel(' 5 ').outils.has(toolIds.MacroSon)).toBe(false)
  const code = codeOutils([toolIds.PtLib, toolIds.MacroSon])
  expect(outilsDuCode(code)).toEqual([toolIds.PtLib, toolIds.MacroSon])
  expect(parseLevel(code)).toEqual({ niveau: 4, outils: new Set([toolIds.PtLib, toolIds.MacroSon]), code })
  for (const bad of [7, -1, 2.5, 'abc', codeOutils([99999]), true, null]) expect(() => parseLevel(bad), String(bad)).toThrow(/invalide/)
})

test('figure history keeps the six newest with their time stamps', () => {
  const store = new Map()
  const storage = { getItem: k => store.get(k) ?? null, setItem: (k, v) => store.set(k, String(v)), removeItem: k => store.delete(k) }
  for (let i = 1; i <= 8; i++) pushFigHistory(storage, 'code' + i, 1000 + i)
  expect([1, 2, 3, 4, 5, 6].map(i => storage.getItem('vltFig' + i))).toEqual(['code8', 'code7', 'code6', 'code5', 'code4', 'code3'])
  expect([1, 6].map(i => storage.getItem('vltFig' + i + 'ts'))).toEqual(['1008', '1003'])
  expect(storage.getItem('vltFig7')).toBe(null)
})
