import { test, expect, vi, beforeEach, afterEach } from 'vitest'
import { shell, resetFakes, toasts, settle, loadBridgeTexts } from './fakes.js'
import { checkForUpdate, errorText } from '../../../src/desktop/update.js'

beforeEach(async () => {
  resetFakes()
  await loadBridgeTexts('en')
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

const offer = { version: '2.0.0', currentVersion: '1.4.2' }
const start = ['info', '[updater] début de la vérification des mises à jour']
const found = ['info', '[updater] mise à jour trouvée : version courante 1.4.2, version distante 2.0.0']
const declined = ['info', '[updater] mise à jour refusée ou abandonnée par l’utilisateur']
const journal = () => shell.calls.filter(c => c.name.startsWith('log.')).map(c => [c.name.slice(4), c.args[0]])
const failure = new Error('disk full')

// Each row: the shell's answers and the quit question's; the journal lines with their levels;
// the operations that must run; the notice shown.
const rows = [
  {
    name: 'the check fails: silent for the user',
    check: { rejects: 'no server' },
    journal: [start, ['error', '[updater] échec de la vérification : no server']],
    ran: [],
    notice: null
  },
  {
    name: 'no update',
    check: null,
    journal: [start, ['info', '[updater] aucune mise à jour disponible']],
    ran: [],
    notice: null
  },
  {
    name: 'offered, declined: offered again at the next start',
    check: offer, ask: false, quit: true,
    journal: [start, found, declined],
    ran: [],
    notice: null
  },
  {
    name: 'accepted, but the unsaved figure is kept',
    check: offer, ask: true, quit: false,
    journal: [start, found, declined],
    ran: [],
    notice: null
  },
  {
    name: 'accepted: installed, then the program starts anew',
    check: offer, ask: true, quit: true,
    journal: [start, found],
    ran: ['updater.downloadAndInstall', 'process.relaunch'],
    notice: null
  },
  {
    name: 'the question fails',
    check: offer, ask: { rejects: 'no dialog' }, quit: true,
    journal: [start, found, ['error', '[updater] échec de question : no dialog']],
    ran: [],
    notice: 'Error while updating : no dialog'
  },
  {
    name: 'the installation fails',
    check: offer, ask: true, quit: true, install: { rejects: failure },
    journal: [start, found, ['error', `[updater] échec de téléchargement : disk full\n${failure.stack}`]],
    ran: ['updater.downloadAndInstall'],
    notice: 'Error while updating : disk full'
  },
  {
    name: 'the relaunch fails',
    check: offer, ask: true, quit: true, relaunch: { rejects: 'not granted' },
    journal: [start, found, ['error', '[updater] échec de relance : not granted']],
    ran: ['updater.downloadAndInstall', 'process.relaunch'],
    notice: 'Error while updating : not granted'
  }
]

for (const r of rows) {
  test(r.name, async () => {
    shell.answer('updater.check', r.check)
    if (r.ask !== undefined) shell.answer('dialog.ask', r.ask)
    if (r.install) shell.answer('updater.downloadAndInstall', r.install)
    if (r.relaunch) shell.answer('process.relaunch', r.relaunch)
    const confirmQuit = vi.fn(async () => r.quit)
    await checkForUpdate({ title: 'Veltrisca', confirmQuit })
    expect(journal()).toEqual(r.journal)
    expect(shell.names().filter(n => n === 'updater.downloadAndInstall' || n === 'process.relaunch')).toEqual(r.ran)
    expect(toasts.map(t => t.message)).toEqual(r.notice ? [r.notice] : [])
    if (r.notice) expect(toasts[0].type).toBe('error')
    // The quit question comes only after a yes to the offer.
    expect(confirmQuit).toHaveBeenCalledTimes(r.ask === true ? 1 : 0)
  })
}

test('the offer: native information question with the version, the editor\'s Yes and No', async () => {
  shell.answer('updater.check', offer)
  await checkForUpdate({ title: 'Veltrisca', confirmQuit: async () => true })
  expect(shell.argsOf('dialog.ask')).toEqual([[
    'A new version of Veltrisca (2.0.0) is available.\nDo you want to download and install it now?',
    { title: 'Veltrisca', kind: 'info', okLabel: 'Yes', cancelLabel: 'No' }
  ]])
})

test('journal lines are not awaited, and a failed send never stops the check', async () => {
  let release
  shell.answer('log.info', () => new Promise(resolve => { release = resolve }))
  shell.answer('log.error', () => { throw new Error('log gone') })
  shell.answer('updater.check', offer)
  shell.answer('dialog.ask', true)
  shell.answer('updater.downloadAndInstall', { rejects: 'bad signature' })
  await checkForUpdate({ title: 'Veltrisca', confirmQuit: async () => true })
  // The first line's send is still pending, and yet the check ran to its end.
  expect(release).toBeTypeOf('function')
  expect(toasts.map(t => t.message)).toEqual(['Error while updating : bad signature'])
  await settle()
  expect(console.error).toHaveBeenCalledWith('Impossible d’écrire dans le journal', expect.any(Error))
})

test('the error text: an error\'s message and stack, anything else as text', () => {
  const e = new Error('boom')
  const noStack = new Error('plain')
  noStack.stack = undefined
  expect(errorText(e)).toBe('boom\n' + e.stack)
  expect(errorText(noStack)).toBe('plain')
  expect(errorText('not granted')).toBe('not granted')
  expect(errorText(404)).toBe('404')
})
