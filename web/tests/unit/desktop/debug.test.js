import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, settle } from './fakes.js'
import { state } from '../../../src/desktop/state.js'
import { computeIsDebug, debugMessage, logDebug, wrapConsoleError } from '../../../src/desktop/debug.js'

let unwrap = null
beforeEach(() => {
  resetFakes()
  state.isDebug = false
})
afterEach(() => {
  unwrap?.()
  unwrap = null
  vi.restoreAllMocks()
})

test('debug mode from the query string or a development build', () => {
  const rows = [
    ['', false, false],
    ['?debug=1', false, true],
    ['?lang=fr&debug=1', false, true],
    ['?debug=1&lang=fr', false, true],
    ['?debug=0', false, false],
    ['?debug=10', false, false],
    ['?nodebug=1', false, false],
    ['?x=debug=1', false, false],
    ['', true, true]
  ]
  for (const [search, dev, want] of rows) expect(computeIsDebug(search, dev), `${search} dev=${dev}`).toBe(want)
})

test('one message: texts as they are, other values as JSON, else their plain text', () => {
  const cyclic = {}
  cyclic.self = cyclic
  const rows = [
    [['on va ouvrir', '/a b.vtj'], 'on va ouvrir /a b.vtj'],
    [['chargement terminé avec les options', { level: 3, fig: '' }], 'chargement terminé avec les options {"level":3,"fig":""}'],
    [[1, true, null, [1, 'a']], '1 true null [1,"a"]'],
    [[undefined], 'undefined'],
    [[cyclic], '[object Object]'],
    [[10n], '10']
  ]
  for (const [values, want] of rows) expect(debugMessage(values)).toBe(want)
})

describe('logDebug', () => {
  test('off: nothing to the console, nothing to the shell', async () => {
    const dbg = vi.spyOn(console, 'debug').mockImplementation(() => {})
    logDebug('on va ouvrir', '/a.vtj')
    await settle()
    expect(dbg).not.toHaveBeenCalled()
    expect(shell.names()).toEqual([])
  })

  test('on: the console debug output and one shell_log message', async () => {
    state.isDebug = true
    const dbg = vi.spyOn(console, 'debug').mockImplementation(() => {})
    logDebug('on va ouvrir', '/a.vtj')
    await settle()
    expect(dbg).toHaveBeenCalledWith('on va ouvrir', '/a.vtj')
    expect(shell.argsOf('commands.shellLog')).toEqual([['on va ouvrir /a.vtj']])
  })
})

describe('the wrapped console error output', () => {
  test('every error goes to the console and to the shell', async () => {
    const original = vi.spyOn(console, 'error').mockImplementation(() => {})
    unwrap = wrapConsoleError()
    console.error('échec', { code: 2 })
    await settle()
    expect(original).toHaveBeenCalledWith('échec', { code: 2 })
    expect(shell.argsOf('commands.shellLog')).toEqual([['échec {"code":2}']])
  })

  test('a failed shell_log is reported on the unwrapped output and not sent again', async () => {
    const original = vi.spyOn(console, 'error').mockImplementation(() => {})
    unwrap = wrapConsoleError()
    shell.reject('commands.shellLog', 'channel closed')
    console.error('échec')
    await settle()
    expect(shell.callsOf('commands.shellLog')).toHaveLength(1)
    expect(original).toHaveBeenCalledTimes(2)
    expect(original.mock.calls[1]).toEqual(['shell_log a échoué :', 'channel closed'])
  })
})
