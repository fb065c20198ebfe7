import { shell, toasts, confirmDlg, settle, useEnglishEditor, errorNotices, windowTitles } from './fakes.js'
import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { state } from '../../../src/desktop/state.js'
import {
  getFileName, getCatcher, writeFigureFile, readFigureFile, saveFile, askConfirm,
  openFigureWithDialog, openVtjConfirmed, saveCurrentFigure, saveAsFigure, saveFromIcon,
  fileHooks, shouldFallbackToSaveAs
} from '../../../src/desktop/files.js'

const saved = () => toasts.filter(t => t.title === 'saved').length

const bridge = useEnglishEditor()
let app
beforeEach(() => { app = bridge.app })

describe('getFileName', () => {
  const rows = [
    { name: 'the shell names it', path: '/home/u/a.vtj', answer: 'a.vtj', want: 'a.vtj' },
    { name: 'command fails on a Windows path', path: 'D:\\work\\fig.vtj', fails: true, want: 'fig.vtj' },
    { name: 'command fails on a path without separator', path: 'fig.vtj', fails: true, want: 'fig.vtj' },
    { name: 'command fails on mixed separators', path: 'C:/a\\b/c.d.vtj', fails: true, want: 'c.d.vtj' },
    { name: 'empty answer', path: '/x/y/z.vtc', answer: '', want: 'z.vtc' },
    { name: 'answer not a text', path: '/x/y/z.vtc', answer: 7, want: 'z.vtc' }
  ]
  test.each(rows)('$name', async ({ path, answer, fails, want }) => {
    if (fails) shell.reject('commands.fileName', 'invalid args')
    else shell.answer('commands.fileName', answer)
    await expect(getFileName(path)).resolves.toBe(want)
    expect(console.error).toHaveBeenCalledTimes(fails ? 1 : 0)
  })
})

describe('command wrappers', () => {
  test('bytes go to save_figure as a plain array', async () => {
    await writeFigureFile('/f.vtj', new Uint8Array([0, 255, 7]))
    const [path, bytes] = shell.argsOf('commands.saveFigure')[0]
    expect(path).toBe('/f.vtj')
    expect(Array.isArray(bytes)).toBe(true)
    expect(bytes).toEqual([0, 255, 7])
  })

  test('a command failure is passed on unchanged', async () => {
    shell.reject('commands.readFigure', 'No such file or directory (os error 2)')
    await expect(readFigureFile('/nope.vtj')).rejects.toBe('No such file or directory (os error 2)')
  })
})

describe('getCatcher', () => {
  const rows = [
    { name: 'a shell text', key: 'shellErrSave', error: 'Permission denied (os error 13)', want: 'Error while saving the figure : Permission denied (os error 13)' },
    { name: 'an error object', key: 'shellErrExport', error: new Error('disk full'), want: 'Error during export : disk full' },
    { name: 'a suffix', key: 'shellErrOpen', suffix: ' (/a/b.vtj)', error: 'boom', want: 'Error while opening the file (/a/b.vtj) : boom' },
    { name: 'an error with an empty message', key: 'shellErrOpen', error: new Error(''), want: 'Error while opening the file : ' },
    { name: 'nothing', key: 'shellErrOpen', error: undefined, want: 'Error while opening the file : undefined' }
  ]
  test.each(rows)('$name', ({ key, suffix, error, want }) => {
    getCatcher(key, suffix)(error)
    expect(toasts).toEqual([{ message: want, type: 'error' }])
    expect(console.error).toHaveBeenCalledWith(error)
  })
})

test('saveFile offers the named filter and all files, and answers nothing on cancel', async () => {
  shell.answer('dialog.save', '/out/x.svg')
  await expect(saveFile('shellExpSvg', 'figure.svg', ['svg'], 'shellSvgFiles')).resolves.toBe('/out/x.svg')
  expect(shell.argsOf('dialog.save')[0][0]).toEqual({
    title: 'Export as SVG',
    defaultPath: 'figure.svg',
    filters: [{ name: 'SVG files', extensions: ['svg'] }, { name: 'All files', extensions: ['*'] }]
  })
  shell.answer('dialog.save', null)
  await expect(saveFile('shellExpSvg', 'figure.svg', ['svg'], 'shellSvgFiles')).resolves.toBe(null)
})

test.each([
  { answer: true, want: true },
  { answer: false, want: false }
])('askConfirm answers $want for the box answered $answer', async ({ answer, want }) => {
  confirmDlg.answer = answer
  await expect(askConfirm('AvertDirty')).resolves.toBe(want)
  expect(confirmDlg.shown).toEqual(['AvertDirty'])
})

describe('saving the figure', () => {
  const figureDialog = {
    title: 'Save the figure',
    defaultPath: 'figure.vtj',
    filters: [{ name: 'Veltrisca figures', extensions: ['vtj'] }, { name: 'All files', extensions: ['*'] }]
  }
  const rows = [
    {
      name: 'Save writes to the current file',
      path: '/f/a.vtj',
      run: saveCurrentFigure,
      want: { writes: ['/f/a.vtj'], dialogs: 0, path: '/f/a.vtj', dirty: false, titles: [], saved: 1, errors: [] }
    },
    {
      name: 'Save without a file is Save as',
      path: '',
      save: '/f/new.vtj',
      run: saveCurrentFigure,
      want: { writes: ['/f/new.vtj'], dialogs: 1, path: '/f/new.vtj', dirty: false, titles: ['Veltrisca - new.vtj'], saved: 1, errors: [] }
    },
    {
      name: 'a failed Save leaves the figure dirty and asks nothing more',
      path: '/f/a.vtj',
      write: { rejects: 'Permission denied (os error 13)' },
      run: saveCurrentFigure,
      want: { writes: ['/f/a.vtj'], dialogs: 0, path: '/f/a.vtj', dirty: true, titles: [], saved: 0, errors: ['Error while saving the figure : Permission denied (os error 13)'] }
    },
    {
      name: 'a failed Save on android goes on with Save as',
      platform: 'android',
      path: '/f/a.vtj',
      write: { rejects: 'read-only' },
      run: saveCurrentFigure,
      want: { writes: ['/f/a.vtj'], dialogs: 1, path: '/f/a.vtj', dirty: true, titles: [], saved: 0, errors: ['Error while saving the figure : read-only'] }
    },
    {
      name: 'a failed Save on ios goes on with Save as, which may succeed',
      platform: 'ios',
      path: '/f/a.vtj',
      save: '/f/b.vtj',
      write: path => (path === '/f/a.vtj' ? Promise.reject('read-only') : null),
      run: saveCurrentFigure,
      want: { writes: ['/f/a.vtj', '/f/b.vtj'], dialogs: 1, path: '/f/b.vtj', dirty: false, titles: [], saved: 1, errors: ['Error while saving the figure : read-only'] }
    },
    {
      name: 'Save as proposes figure.vtj whatever the current file',
      path: '/f/other.vtj',
      save: '/f/c.vtj',
      run: saveAsFigure,
      want: { writes: ['/f/c.vtj'], dialogs: 1, path: '/f/c.vtj', dirty: false, titles: ['Veltrisca - c.vtj'], saved: 1, errors: [] }
    },
    {
      name: 'a cancelled Save as changes nothing',
      path: '/f/a.vtj',
      save: null,
      run: saveAsFigure,
      want: { writes: [], dialogs: 1, path: '/f/a.vtj', dirty: true, titles: [], saved: 0, errors: [] }
    },
    {
      name: 'a failed Save as keeps the path, the title and the flag',
      path: '/f/a.vtj',
      save: '/ro/c.vtj',
      write: { rejects: 'Read-only file system (os error 30)' },
      run: saveAsFigure,
      want: { writes: ['/ro/c.vtj'], dialogs: 1, path: '/f/a.vtj', dirty: true, titles: [], saved: 0, errors: ['Error while saving the figure : Read-only file system (os error 30)'] }
    },
    {
      name: 'a failing save dialog',
      path: '',
      saveRejects: 'no display',
      run: saveAsFigure,
      want: { writes: [], dialogs: 1, path: '', dirty: true, titles: [], saved: 0, errors: ['Error while saving the figure : no display'] }
    },
    {
      name: 'a figure that cannot be written out',
      path: '/f/a.vtj',
      bytesThrow: new Error('objet inconnu'),
      run: saveCurrentFigure,
      want: { writes: [], dialogs: 0, path: '/f/a.vtj', dirty: true, titles: [], saved: 0, errors: ['Error while saving the figure : objet inconnu'] }
    }
  ]
  test.each(rows)('$name', async ({ platform, path, save, saveRejects, write, bytesThrow, run, want }) => {
    state.platform = platform ?? 'linux'
    app._currentFilePath = path
    app.doc.isDirty = true
    if (save !== undefined) shell.answer('dialog.save', save)
    if (saveRejects) shell.reject('dialog.save', saveRejects)
    if (write?.rejects) shell.reject('commands.saveFigure', write.rejects)
    else if (write) shell.answer('commands.saveFigure', write)
    if (bytesThrow) app.getByteArrayCode.mockImplementation(() => { throw bytesThrow })
    await run()
    expect(shell.argsOf('commands.saveFigure').map(a => a[0])).toEqual(want.writes)
    for (const [, bytes] of shell.argsOf('commands.saveFigure')) expect(bytes).toEqual([86, 84, 74])
    expect(shell.callsOf('dialog.save').length).toBe(want.dialogs)
    if (want.dialogs) expect(shell.argsOf('dialog.save')[0][0]).toEqual(figureDialog)
    expect(app._currentFilePath).toBe(want.path)
    expect(app.doc.isDirty).toBe(want.dirty)
    expect(windowTitles()).toEqual(want.titles)
    expect(saved()).toBe(want.saved)
    expect(errorNotices()).toEqual(want.errors)
  })

  test('a failed write of a clean figure leaves it clean', async () => {
    app._currentFilePath = '/f/a.vtj'
    shell.reject('commands.saveFigure', 'denied')
    await saveCurrentFigure()
    expect(app.doc.isDirty).toBe(false)
  })

  test.each([
    { name: 'Save', path: '/f/a.vtj', run: saveCurrentFigure },
    { name: 'Save as', path: '', run: saveAsFigure }
  ])('$name: a change made while the write runs keeps the figure dirty', async ({ path, run }) => {
    app._currentFilePath = path
    app.doc.isDirty = true
    shell.answer('dialog.save', '/f/new.vtj')
    shell.answer('commands.saveFigure', () => { app.doc.isDirty = true })
    await run()
    expect(saved()).toBe(1)
    expect(app.doc.isDirty).toBe(true)
  })

  test.each([
    { name: 'the write succeeds', during: 'commands.saveFigure', answer: () => null },
    { name: 'the write fails', during: 'commands.saveFigure', answer: () => Promise.reject('denied') },
    { name: 'its name is asked', during: 'commands.fileName', answer: () => 'new.vtj' }
  ])('a figure opened while $name keeps its path, title and flag', async ({ during, answer }) => {
    app._currentFilePath = '/f/a.vtj'
    app.doc.isDirty = true
    const other = { isDirty: false, tablePrototypes: [] }
    shell.answer('dialog.save', '/f/new.vtj')
    shell.answer(during, () => {
      app.doc = other
      app._currentFilePath = '/f/other.vtj'
      return answer()
    })
    await saveAsFigure()
    expect(app.doc).toBe(other)
    expect(app._currentFilePath).toBe('/f/other.vtj')
    expect(other.isDirty).toBe(false)
    expect(windowTitles()).toEqual([])
  })
})

describe('the Save icon', () => {
  const choice = { title: 'Save file', buttons: { yes: 'Save file', no: 'Save as', cancel: 'Cancel' } }
  const rows = [
    { name: 'without a file it is Save as, with no question', path: '', answer: 'Save file', questions: 0, writes: ['/f/new.vtj'], dialogs: 1 },
    { name: 'Save writes to the current path without asking a name', path: '/f/a.vtj', answer: 'Save file', questions: 1, writes: ['/f/a.vtj'], dialogs: 0 },
    { name: 'Save as asks a name', path: '/f/a.vtj', answer: 'Save as', questions: 1, writes: ['/f/new.vtj'], dialogs: 1 },
    { name: 'Cancel does nothing', path: '/f/a.vtj', answer: 'Cancel', questions: 1, writes: [], dialogs: 0 },
    { name: 'closing the question does nothing', path: '/f/a.vtj', answer: null, questions: 1, writes: [], dialogs: 0 }
  ]
  test.each(rows)('$name', async ({ path, answer, questions, writes, dialogs }) => {
    app._currentFilePath = path
    app.doc.isDirty = true
    shell.answer('dialog.message', answer)
    shell.answer('dialog.save', '/f/new.vtj')
    await saveFromIcon()
    expect(shell.argsOf('dialog.message')).toEqual(Array(questions).fill(['What do you want to do?', choice]))
    expect(shell.argsOf('commands.saveFigure').map(a => a[0])).toEqual(writes)
    expect(shell.callsOf('dialog.save').length).toBe(dialogs)
    expect(app.doc.isDirty).toBe(writes.length === 0)
  })

  test('a failing question shows the save error and changes nothing', async () => {
    app._currentFilePath = '/f/a.vtj'
    app.doc.isDirty = true
    shell.reject('dialog.message', 'dialog failed')
    fileHooks.saveVtj()
    await settle()
    expect(errorNotices()).toEqual(['Error while saving the figure : dialog failed'])
    expect(app.doc.isDirty).toBe(true)
    expect(app._currentFilePath).toBe('/f/a.vtj')
  })
})

describe('exports', () => {
  const filters = (name, extensions) => [{ name, extensions }, { name: 'All files', extensions: ['*'] }]
  const rows = [
    { hook: 'savePng', data: 'iVBORw0KGgo=', dialog: { title: 'Export as PNG', defaultPath: 'figure.png', filters: filters('PNG files', ['png']) }, command: 'commands.saveBinaryBase64', written: 'iVBORw0KGgo=' },
    { hook: 'saveJpg', data: '/9j/4AAQ', dialog: { title: 'Export as JPG', defaultPath: 'figure.jpg', filters: filters('JPEG files', ['jpg', 'jpeg']) }, command: 'commands.saveBinaryBase64', written: '/9j/4AAQ' },
    { hook: 'saveSvg', data: '<svg>é</svg>', dialog: { title: 'Export as SVG', defaultPath: 'figure.svg', filters: filters('SVG files', ['svg']) }, command: 'commands.saveTextFile', written: '<svg>é</svg>' },
    { hook: 'saveOdg', data: new Blob([new Uint8Array([80, 75, 3, 4])]), dialog: { title: 'Export as ODG', defaultPath: 'figure.odg', filters: filters('ODG files', ['odg']) }, command: 'commands.saveFigure', written: [80, 75, 3, 4] },
    { hook: 'saveHtml', data: '<html></html>', dialog: { title: 'Export as HTML', defaultPath: 'figure.html', filters: filters('HTML files', ['html', 'htm']) }, command: 'commands.saveTextFile', written: '<html></html>' }
  ]

  test.each(rows)('$hook writes through its dialog and command and changes nothing else', async ({ hook, data, dialog, command, written }) => {
    app._currentFilePath = '/f/a.vtj'
    app.doc.isDirty = true
    shell.answer('dialog.save', '/out/x')
    await fileHooks[hook](data)
    expect(shell.argsOf('dialog.save')).toEqual([[dialog]])
    expect(shell.argsOf(command)).toEqual([['/out/x', written]])
    expect(toasts).toEqual([])
    expect(app._currentFilePath).toBe('/f/a.vtj')
    expect(app.doc.isDirty).toBe(true)
    expect(windowTitles()).toEqual([])
  })

  test.each(rows)('$hook cancelled writes nothing and shows nothing', async ({ hook, data, command }) => {
    await fileHooks[hook](data)
    expect(shell.callsOf(command)).toEqual([])
    expect(toasts).toEqual([])
  })

  test.each(rows)('$hook failing shows the export error', async ({ hook, data, command }) => {
    shell.answer('dialog.save', '/out/x')
    shell.reject(command, 'No space left on device (os error 28)')
    await fileHooks[hook](data)
    expect(errorNotices()).toEqual(['Error during export : No space left on device (os error 28)'])
  })
})

describe('saving a construction', () => {
  const rows = [
    { name: 'proposes its name', save: '/p/t.vtc', writes: [['/p/t.vtc', [80, 1]]], errors: [] },
    { name: 'cancelled', save: null, writes: [], errors: [] },
    { name: 'write fails', save: '/p/t.vtc', rejects: 'denied', writes: [['/p/t.vtc', [80, 1]]], errors: ['Error while saving the construction : denied'] },
    { name: 'no such construction', index: 5, writes: [], errors: [expect.stringMatching(/^Error while saving the construction : /)] }
  ]
  test.each(rows)('$name', async ({ index = 1, save, rejects, writes, errors: want }) => {
    app.doc.tablePrototypes = [{ nom: 'milieu' }, { nom: 'triangle' }]
    app.doc.isDirty = true
    if (index === 5) app.getProtoByteArrayCode.mockImplementation(() => { throw new Error('Construction 5 inexistante') })
    shell.answer('dialog.save', save)
    if (rejects) shell.reject('commands.saveFigure', rejects)
    await fileHooks.saveProto(index)
    if (index === 1) {
      expect(shell.argsOf('dialog.save')[0][0]).toEqual({
        title: 'Save the construction',
        defaultPath: 'triangle.vtc',
        filters: [{ name: 'Veltrisca constructions', extensions: ['vtc'] }, { name: 'All files', extensions: ['*'] }]
      })
    }
    expect(shell.argsOf('commands.saveFigure')).toEqual(writes)
    expect(errorNotices()).toEqual(want)
    expect(toasts.filter(t => t.type !== 'error')).toEqual([])
    expect(app.doc.isDirty).toBe(true)
    expect(app._currentFilePath).toBe('')
  })
})

describe('opening through the dialog', () => {
  const openDialog = { title: 'Open a figure', multiple: false, directory: false, filters: [{ name: 'Veltrisca figures', extensions: ['vtj'] }] }
  const rows = [
    { name: 'a chosen figure opens and names the window', answer: '/f/a.vtj', reads: ['/f/a.vtj'], path: '/f/a.vtj', titles: ['Veltrisca - a.vtj'], errors: [] },
    { name: 'of a list, the first path', answer: ['/f/b.vtj', '/f/c.vtj'], reads: ['/f/b.vtj'], path: '/f/b.vtj', titles: ['Veltrisca - b.vtj'], errors: [] },
    { name: 'cancelled', answer: null, reads: [], path: '/old.vtj', titles: [], errors: [] },
    { name: 'an empty list', answer: [], reads: [], path: '/old.vtj', titles: [], errors: [] },
    { name: 'unreadable file', answer: '/f/a.vtj', readRejects: 'No such file or directory (os error 2)', reads: ['/f/a.vtj'], path: '/old.vtj', titles: [], errors: ['Error while opening the file : No such file or directory (os error 2)'] },
    { name: 'bytes that are no figure: the editor says so', answer: '/f/a.vtj', bad: true, reads: ['/f/a.vtj'], path: '/old.vtj', titles: [], errors: [] },
    { name: 'a failing dialog', openRejects: 'no display', reads: [], path: '/old.vtj', titles: [], errors: ['Error while opening the file : no display'] }
  ]
  test.each(rows)('$name', async ({ answer, openRejects, readRejects, bad, reads, path, titles: want, errors: wantErrors }) => {
    app._currentFilePath = '/old.vtj'
    app.badFigure = Boolean(bad)
    shell.answer('dialog.open', answer)
    if (openRejects) shell.reject('dialog.open', openRejects)
    shell.answer('commands.readFigure', [1, 2, 3])
    if (readRejects) shell.reject('commands.readFigure', readRejects)
    fileHooks.openFile()
    await settle()
    expect(shell.argsOf('dialog.open')).toEqual([[openDialog]])
    expect(shell.argsOf('commands.readFigure').map(a => a[0])).toEqual(reads)
    if (reads.length && !readRejects) expect(app.resetFromByteArray).toHaveBeenCalledWith([1, 2, 3], expect.any(Function))
    expect(app._currentFilePath).toBe(path)
    expect(windowTitles()).toEqual(want)
    expect(errorNotices()).toEqual(wantErrors)
    // The caller asks about unsaved changes, not the dialog.
    expect(confirmDlg.shown).toEqual([])
  })

  test('on ios the dialog asks for access to the file itself', async () => {
    state.platform = 'ios'
    await openFigureWithDialog()
    expect(shell.argsOf('dialog.open')[0][0]).toEqual({ ...openDialog, fileAccessMode: 'scoped' })
  })

  test.each([
    { name: 'a construction is offered for the current figure', file: '/m/c.vtc', confirm: true, shown: ['shellConfirmAddProto'], protos: 1, errors: [] },
    { name: 'a file of another type gets the file-type notice', file: '/m/notes.txt', confirm: true, shown: [], protos: 0, errors: ['Error while opening the file (notes.txt) : Unsupported file type (vtj or vtc expected)'] }
  ])('on android $name', async ({ file, confirm, shown, protos, errors: want }) => {
    state.platform = 'android'
    confirmDlg.answer = confirm
    shell.answer('dialog.open', file)
    await openFigureWithDialog()
    await settle()
    expect(confirmDlg.shown).toEqual(shown)
    expect(app.addProtoFromFile).toHaveBeenCalledTimes(protos)
    expect(errorNotices()).toEqual(want)
  })
})

describe('openVtjConfirmed', () => {
  const rows = [
    { name: 'an empty path does nothing and asks nothing', path: '', dirty: true, shown: [], reads: [], current: '/old.vtj' },
    { name: 'no path at all', path: undefined, dirty: false, shown: [], reads: [], current: '/old.vtj' },
    { name: 'a clean figure is replaced without a question', path: '/f/a.vtj', dirty: false, shown: [], reads: ['/f/a.vtj'], current: '/f/a.vtj' },
    { name: 'a dirty figure asks, Yes opens', path: '/f/a.vtj', dirty: true, confirm: true, shown: ['AvertDirty'], reads: ['/f/a.vtj'], current: '/f/a.vtj' },
    { name: 'a dirty figure asks, No keeps it', path: '/f/a.vtj', dirty: true, confirm: false, shown: ['AvertDirty'], reads: [], current: '/old.vtj', stillDirty: true },
    {
      name: 'an unreadable file names its path',
      path: '/f/a.vtj',
      dirty: false,
      readRejects: 'Permission denied (os error 13)',
      shown: [],
      reads: ['/f/a.vtj'],
      current: '/old.vtj',
      errors: ['Error while opening the file (/f/a.vtj) : Permission denied (os error 13)']
    }
  ]
  test.each(rows)('$name', async ({ path, dirty, confirm = false, readRejects, shown, reads, current, stillDirty, errors: want = [] }) => {
    app._currentFilePath = '/old.vtj'
    app.doc.isDirty = dirty
    confirmDlg.answer = confirm
    if (readRejects) shell.reject('commands.readFigure', readRejects)
    await expect(openVtjConfirmed(path)).resolves.toBe(undefined)
    expect(confirmDlg.shown).toEqual(shown)
    expect(shell.argsOf('commands.readFigure').map(a => a[0])).toEqual(reads)
    expect(app._currentFilePath).toBe(current)
    if (stillDirty) expect(app.doc.isDirty).toBe(true)
    expect(errorNotices()).toEqual(want)
  })
})

test('resetDocument forgets the file and gives the plain title', () => {
  app._currentFilePath = '/f/a.vtj'
  fileHooks.resetDocument()
  expect(app._currentFilePath).toBe('')
  expect(windowTitles()).toEqual(['Veltrisca'])
})

test('before the editor exists the operations do nothing', async () => {
  state.vltApp = null
  shell.answer('dialog.open', '/f/a.vtj')
  shell.answer('dialog.save', '/f/a.vtj')
  for (const run of [openFigureWithDialog, saveCurrentFigure, saveAsFigure, saveFromIcon, () => openVtjConfirmed('/f/a.vtj'), fileHooks.resetDocument]) await run()
  expect(shell.calls).toEqual([])
  expect(toasts).toEqual([])
})

test('shouldFallbackToSaveAs on the mobile platforms only', () => {
  const rows = [['android', true], ['ios', true], ['windows', false], ['linux', false], ['macos', false], ['', false]]
  for (const [platform, want] of rows) expect(shouldFallbackToSaveAs(platform), platform).toBe(want)
})

test('debug lines of opening and saving', async () => {
  state.isDebug = true
  await openVtjConfirmed('/f/a.vtj')
  await saveCurrentFigure()
  const lines = shell.argsOf('commands.shellLog').map(a => a[0])
  expect(lines).toEqual(['on va ouvrir /f/a.vtj', 'figure enregistrée dans /f/a.vtj'])
})
