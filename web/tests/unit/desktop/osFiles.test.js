import { shell, toasts, confirmDlg, settle, useEnglishEditor, errorNotices, windowTitles } from './fakes.js'
import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { state } from '../../../src/desktop/state.js'
import {
  listenOsFiles, queueOsFiles, openOsFiles, sortOsFiles, getExtension, listenDrop, dropOsFiles,
  pickDroppedFile, cssDropPosition, namesWindows
} from '../../../src/desktop/osFiles.js'

const reads = () => shell.argsOf('commands.readFigure').map(a => a[0])
const drained = () => state.osFilesQueue

const bridge = useEnglishEditor()
let app
beforeEach(() => {
  app = bridge.app
  shell.answer('commands.readFigure', path => [...new TextEncoder().encode(path)])
})

test('getExtension', () => {
  const rows = [
    ['a.vtj', 'vtj'], ['B.VTJ', 'vtj'], ['photo.PNG', 'png'], ['a.b.c.vtc', 'vtc'], ['noext', ''],
    ['dir.d/file', ''], ['C:\\my.figs\\file', ''], ['C:\\figs\\x.vtc', 'vtc'], ['file.', ''], ['.vtj', 'vtj'], ['', '']
  ]
  for (const [name, want] of rows) expect(getExtension(name), name).toBe(want)
})

test('sortOsFiles keeps the last figure, the constructions in order and the rest', () => {
  const pairs = [['/a', 'a.vtj'], ['/c', 'c.vtc'], ['/n', 'notes'], ['/b', 'B.VTJ'], ['/d', 'd.x.vtc']]
  expect(sortOsFiles(pairs)).toEqual({ figure: '/b', protos: [['/c', 'c.vtc'], ['/d', 'd.x.vtc']], others: [['/n', 'notes']] })
  expect(sortOsFiles([])).toEqual({ figure: null, protos: [], others: [] })
})

describe('listenOsFiles', () => {
  test('subscribes first, then takes the pending files, then each event', async () => {
    shell.answer('commands.getPendingFiles', ['/f/a.vtj'])
    await listenOsFiles()
    expect(shell.names().slice(0, 2)).toEqual(['event.listen', 'commands.getPendingFiles'])
    expect(shell.argsOf('event.listen')[0]).toEqual(['open-files'])
    await drained()
    shell.emit('open-files', ['/f/b.vtj'])
    await drained()
    expect(reads()).toEqual(['/f/a.vtj', '/f/b.vtj'])
    expect(app._currentFilePath).toBe('/f/b.vtj')
  })

  test.each([
    { name: 'an empty pending list', pending: [] },
    { name: 'a pending answer that is not a list', pending: '/f/a.vtj' },
    { name: 'no answer', pending: null }
  ])('$name queues nothing', async ({ pending }) => {
    shell.answer('commands.getPendingFiles', pending)
    await listenOsFiles()
    await drained()
    expect(shell.callsOf('commands.fileName')).toEqual([])
  })

  test.each([
    { name: 'a text', payload: '/f/a.vtj' },
    { name: 'null', payload: null },
    { name: 'an object', payload: { paths: ['/f/a.vtj'] } },
    { name: 'an empty list', payload: [] }
  ])('an event whose payload is $name queues nothing', async ({ payload }) => {
    await listenOsFiles()
    shell.emit('open-files', payload)
    await drained()
    expect(shell.callsOf('commands.fileName')).toEqual([])
  })

  test('a refused subscription fails before anything is pulled', async () => {
    shell.reject('event.listen', 'not allowed')
    await expect(listenOsFiles()).rejects.toBe('not allowed')
    expect(shell.callsOf('commands.getPendingFiles')).toEqual([])
  })

  test('a failing pull is the caller\'s to show', async () => {
    shell.reject('commands.getPendingFiles', 'gone')
    await expect(listenOsFiles()).rejects.toBe('gone')
  })
})

describe('a batch', () => {
  const rows = [
    {
      name: 'the last figure opens after the question, then the construction is offered',
      paths: ['/f/a.vtj', '/f/b.vtj', '/f/c.vtc'],
      dirty: true,
      confirm: true,
      shown: ['AvertDirty', 'shellConfirmAddProto'],
      reads: ['/f/b.vtj', '/f/c.vtc'],
      protos: ['c.vtc'],
      path: '/f/b.vtj',
      titles: ['Veltrisca - b.vtj']
    },
    {
      name: 'declining the figure still offers the construction',
      paths: ['/f/a.vtj', '/f/b.vtj', '/f/c.vtc'],
      dirty: true,
      confirm: false,
      shown: ['AvertDirty', 'shellConfirmAddProto'],
      reads: [],
      protos: [],
      path: '/old.vtj',
      titles: []
    },
    {
      name: 'a clean figure is replaced without a question',
      paths: ['/f/a.vtj'],
      dirty: false,
      shown: [],
      reads: ['/f/a.vtj'],
      protos: [],
      path: '/f/a.vtj',
      titles: ['Veltrisca - a.vtj']
    },
    {
      name: 'upper-case extensions and several dots',
      paths: ['/f/X.VTJ', '/f/y.old.VTC'],
      dirty: false,
      confirm: true,
      shown: ['shellConfirmAddProto'],
      reads: ['/f/X.VTJ', '/f/y.old.VTC'],
      protos: ['y.old.VTC'],
      path: '/f/X.VTJ',
      titles: ['Veltrisca - X.VTJ']
    },
    {
      name: 'a Windows path named without the shell',
      paths: ['C:\\figs\\t.vtc'],
      nameFails: true,
      confirm: true,
      shown: ['shellConfirmAddProto'],
      reads: ['C:\\figs\\t.vtc'],
      protos: ['t.vtc'],
      path: '/old.vtj',
      titles: []
    },
    {
      name: 'files without extension or of another type are dropped without a word',
      paths: ['/f/README', '/f/notes.txt'],
      shown: [],
      reads: [],
      protos: [],
      path: '/old.vtj',
      titles: []
    }
  ]
  test.each(rows)('$name', async ({ paths, dirty = false, confirm = false, nameFails, shown, reads: wantReads, protos, path, titles: wantTitles }) => {
    app._currentFilePath = '/old.vtj'
    app.doc.isDirty = dirty
    confirmDlg.answer = confirm
    if (nameFails) shell.reject('commands.fileName', 'no')
    await queueOsFiles(paths)
    expect(confirmDlg.shown).toEqual(shown)
    expect(reads()).toEqual(wantReads)
    expect(app.addProtoFromFile.mock.calls.map(([file]) => file.name)).toEqual(protos)
    expect(app._currentFilePath).toBe(path)
    expect(windowTitles()).toEqual(wantTitles)
    expect(errorNotices()).toEqual([])
  })

  test('every name is asked before anything else happens', async () => {
    confirmDlg.answer = true
    await queueOsFiles(['/f/a.vtj', '/f/c.vtc', '/f/d.vtc'])
    expect(shell.names().slice(0, 3)).toEqual(['commands.fileName', 'commands.fileName', 'commands.fileName'])
  })

  test('the construction handed to the editor holds the file\'s bytes', async () => {
    confirmDlg.answer = true
    shell.answer('commands.readFigure', [1, 2, 250])
    await queueOsFiles(['/f/c.vtc'])
    const [file] = app.addProtoFromFile.mock.calls[0]
    expect(file.name).toBe('c.vtc')
    expect(file.size).toBe(3)
  })

  test.each([
    { name: 'read', fail: () => shell.answer('commands.readFigure', p => (p === '/f/c.vtc' ? Promise.reject('Permission denied (os error 13)') : [1])), error: 'Error while opening the file (c.vtc) : Permission denied (os error 13)' },
    { name: 'added', fail: () => app.addProtoFromFile.mockRejectedValueOnce(new Error('disk')), error: 'Error while opening the file (c.vtc) : disk' }
  ])('a construction that cannot be $name is shown and the next one is offered', async ({ fail, error }) => {
    confirmDlg.answer = true
    fail()
    await queueOsFiles(['/f/c.vtc', '/f/d.vtc'])
    expect(confirmDlg.shown).toEqual(['shellConfirmAddProto', 'shellConfirmAddProto'])
    expect(errorNotices()).toEqual([error])
    expect(app.addProtoFromFile.mock.calls.at(-1)[0].name).toBe('d.vtc')
  })

  test('an unreadable figure names its path, keeps the figure, and the constructions are still offered', async () => {
    app._currentFilePath = '/old.vtj'
    app.doc.isDirty = true
    confirmDlg.answer = true
    shell.reject('commands.readFigure', 'No such file or directory (os error 2)')
    await queueOsFiles(['/f/gone.vtj', '/f/c.vtc'])
    expect(errorNotices()).toEqual([
      'Error while opening the file (/f/gone.vtj) : No such file or directory (os error 2)',
      'Error while opening the file (c.vtc) : No such file or directory (os error 2)'
    ])
    expect(app._currentFilePath).toBe('/old.vtj')
    expect(app.doc.isDirty).toBe(true)
  })

  test('batches run one after the other, and a failed one does not stop the next', async () => {
    state.platform = 'android'
    // A notice that cannot be shown makes the first batch fail outside its handlers.
    vi.spyOn(toasts, 'push').mockImplementationOnce(() => { throw new Error('no toaster') })
    confirmDlg.answer = true
    queueOsFiles(['/f/notes.txt'])
    queueOsFiles(['/f/b.vtj'])
    await drained()
    expect(console.error).toHaveBeenCalledWith(expect.objectContaining({ message: 'no toaster' }))
    expect(app._currentFilePath).toBe('/f/b.vtj')
  })

  test('a second batch waits for the question of the first', async () => {
    app.doc.isDirty = true
    confirmDlg.answer = true
    queueOsFiles(['/f/a.vtj'])
    queueOsFiles(['/f/b.vtj'])
    await drained()
    expect(reads()).toEqual(['/f/a.vtj', '/f/b.vtj'])
    expect(app._currentFilePath).toBe('/f/b.vtj')
  })

  test('on android each file of another type gets the file-type notice, by its name', async () => {
    state.platform = 'android'
    await queueOsFiles(['content://p/doc/notes.txt', '/f/README'])
    expect(errorNotices()).toEqual([
      'Error while opening the file (notes.txt) : Unsupported file type (vtj or vtc expected)',
      'Error while opening the file (README) : Unsupported file type (vtj or vtc expected)'
    ])
  })

  test('the debug line names the batch', async () => {
    state.isDebug = true
    await openOsFiles(['/f/a.vtj'])
    expect(shell.argsOf('commands.shellLog')[0]).toEqual(['fichiers à ouvrir demandés par l’OS ["/f/a.vtj"]'])
  })
})

describe('drops', () => {
  let toolbar
  beforeEach(() => {
    document.body.innerHTML = ''
    toolbar = document.body.appendChild(document.createElement('div'))
    document.body.appendChild(app.svgGlob)
    app.svgGlob.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'rect'))
    document.elementFromPoint = vi.fn(() => app.svgGlob.firstChild)
    shell.answer('commands.fileSize', 10)
  })
  afterEach(() => {
    delete document.elementFromPoint
  })

  const handed = () => app.onDropFile.mock.calls.map(([e]) => ({ name: e.dataTransfer.files[0].name, type: e.dataTransfer.files[0].type, x: e.clientX, y: e.clientY }))

  test('pickDroppedFile takes the first file of a kind the editor takes', () => {
    const rows = [
      { paths: ['/n/notes.txt', '/n/photo.PNG', '/n/a.vtj'], want: { path: '/n/photo.PNG', kind: 'image', mime: 'image/png' } },
      { paths: ['/n/a.jpeg'], want: { path: '/n/a.jpeg', kind: 'image', mime: 'image/jpeg' } },
      { paths: ['/n/a.gif'], want: { path: '/n/a.gif', kind: 'image', mime: 'image/gif' } },
      { paths: ['/n/s.OPUS'], want: { path: '/n/s.OPUS', kind: 'audio', mime: 'audio/ogg' } },
      { paths: ['/n/s.m4a'], want: { path: '/n/s.m4a', kind: 'audio', mime: 'audio/mp4' } },
      { paths: ['/n/c.vtc', '/n/a.vtj'], want: { path: '/n/c.vtc', kind: 'construction', mime: '' } },
      { paths: ['C:\\n\\a.b.vtj'], want: { path: 'C:\\n\\a.b.vtj', kind: 'figure', mime: '' } },
      { paths: ['/n/notes.txt', '/n/README', '/n.png/x'], want: null },
      { paths: [], want: null }
    ]
    for (const r of rows) expect(pickDroppedFile(r.paths), r.paths.join()).toEqual(r.want)
  })

  const rows = [
    {
      name: 'an image among other files, at the drop point',
      paths: ['/n/notes.txt', '/n/photo.PNG', '/n/a.vtj'],
      reads: ['/n/photo.PNG'],
      handed: [{ name: 'photo.PNG', type: 'image/png', x: 120, y: 80 }]
    },
    { name: 'a construction', paths: ['/n/c.vtc'], reads: ['/n/c.vtc'], handed: [{ name: 'c.vtc', type: '', x: 120, y: 80 }] },
    { name: 'a sound of exactly the limit', paths: ['/s/a.mp3'], size: 52428800, reads: ['/s/a.mp3'], handed: [{ name: 'a.mp3', type: 'audio/mpeg', x: 120, y: 80 }] },
    {
      name: 'a sound one byte over the limit is not read',
      paths: ['/s/a.mp3'],
      size: 52428801,
      reads: [],
      handed: [],
      errors: ['Error while opening the file (/s/a.mp3) : Sound file too big (50 MB maximum)']
    },
    { name: 'a sound whose size is unknown', paths: ['/s/a.wav'], sizeRejects: 'gone', reads: [], handed: [], errors: ['Error while opening the file (/s/a.wav) : gone'] },
    { name: 'an unreadable image', paths: ['/n/p.png'], readRejects: 'Permission denied (os error 13)', reads: ['/n/p.png'], handed: [], errors: ['Error while opening the file (/n/p.png) : Permission denied (os error 13)'] },
    { name: 'a figure opens as from the menu', paths: ['/n/a.vtj'], reads: ['/n/a.vtj'], handed: [], path: '/n/a.vtj', titles: ['Veltrisca - a.vtj'] },
    { name: 'no file of a kind the editor takes', paths: ['/n/notes.txt', '/n/README'], reads: [], handed: [], looked: false },
    { name: 'outside the drawing', paths: ['/n/a.vtj', '/n/p.png'], at: () => toolbar, reads: [], handed: [] },
    { name: 'on no element', paths: ['/n/p.png'], at: () => null, reads: [], handed: [] },
    { name: 'paths that are not a list', paths: '/n/p.png', reads: [], handed: [], looked: false },
    { name: 'before the editor exists', paths: ['/n/p.png'], noEditor: true, reads: [], handed: [], looked: false }
  ]
  test.each(rows)('$name', async ({ paths, size, sizeRejects, readRejects, at, noEditor, reads: wantReads, handed: wantHanded, errors: wantErrors = [], path = '/old.vtj', titles: wantTitles = [], looked = true }) => {
    app._currentFilePath = '/old.vtj'
    if (size !== undefined) shell.answer('commands.fileSize', size)
    if (sizeRejects) shell.reject('commands.fileSize', sizeRejects)
    if (readRejects) shell.reject('commands.readFigure', readRejects)
    if (at) document.elementFromPoint.mockImplementation(at)
    if (noEditor) state.vltApp = null
    await dropOsFiles(paths, { x: 120, y: 80 })
    expect(reads()).toEqual(wantReads)
    expect(handed()).toEqual(wantHanded)
    expect(errorNotices()).toEqual(wantErrors)
    expect(app._currentFilePath).toBe(path)
    expect(windowTitles()).toEqual(wantTitles)
    expect(document.elementFromPoint).toHaveBeenCalledTimes(looked ? 1 : 0)
    if (looked) expect(document.elementFromPoint).toHaveBeenCalledWith(120, 80)
  })

  test('the file handed to the editor holds the bytes read, and its event can be stopped', async () => {
    shell.answer('commands.readFigure', [137, 80, 78, 71])
    await dropOsFiles(['/n/p.png'], { x: 5, y: 6 })
    const [event] = app.onDropFile.mock.calls[0]
    expect(event.dataTransfer.files).toHaveLength(1)
    expect(event.dataTransfer.files[0].size).toBe(4)
    expect(() => { event.preventDefault(); event.stopPropagation() }).not.toThrow()
  })

  test('a dirty figure asks before a dropped figure replaces it', async () => {
    app.doc.isDirty = true
    confirmDlg.answer = false
    await dropOsFiles(['/n/a.vtj'], { x: 1, y: 1 })
    expect(confirmDlg.shown).toEqual(['AvertDirty'])
    expect(reads()).toEqual([])
  })

  test('only the drop itself acts, once, on the chain', async () => {
    await listenDrop()
    for (const type of ['enter', 'over', 'leave']) shell.drag({ type, paths: ['/n/p.png'], position: { x: 1, y: 1 } })
    await drained()
    expect(reads()).toEqual([])
    shell.drag({ type: 'drop', paths: ['/n/p.png'], position: { x: 120, y: 80 } })
    shell.drag({ type: 'drop', paths: ['/n/q.gif'], position: { x: 120, y: 80 } })
    await drained()
    expect(handed().map(h => h.name)).toEqual(['p.png', 'q.gif'])
  })

  test('a drop whose editor fails does not stop the next', async () => {
    await listenDrop()
    app.onDropFile.mockRejectedValueOnce(new Error('broken'))
    shell.drag({ type: 'drop', paths: ['/n/p.png'], position: { x: 120, y: 80 } })
    shell.drag({ type: 'drop', paths: ['/n/q.gif'], position: { x: 120, y: 80 } })
    await drained()
    expect(errorNotices()).toEqual(['Error while opening the file (/n/p.png) : broken'])
    expect(handed().map(h => h.name)).toEqual(['p.png', 'q.gif'])
  })

  test('a refused drop subscription is the caller\'s to show', async () => {
    shell.reject('webview.onDragDropEvent', 'not allowed')
    await expect(listenDrop()).rejects.toBe('not allowed')
  })

  test('in debug mode the drop writes its position to the console only', async () => {
    state.isDebug = true
    await dropOsFiles(['/n/p.png'], { x: 120, y: 80 })
    expect(console.debug).toHaveBeenCalledWith('drop', { x: 120, y: 80 }, expect.anything(), expect.any(Object), expect.any(Object), 0, { x: 120, y: 80 }, app.svgGlob.firstChild)
    expect(shell.callsOf('commands.shellLog')).toEqual([])
  })
})

test('cssDropPosition', () => {
  const rows = [
    { name: 'Windows divides by the device pixel ratio', env: { windows: true, apple: false, ratio: 1.5 }, raw: { x: 300, y: 150 }, want: { x: 200, y: 100, offset: 0 } },
    { name: 'Windows without a ratio', env: { windows: true, apple: false, ratio: undefined }, raw: { x: 300, y: 150 }, want: { x: 300, y: 150, offset: 0 } },
    { name: 'Apple takes off the title bar', env: { windows: false, apple: true, outerHeight: 828, innerHeight: 800 }, raw: { x: 300, y: 150 }, want: { x: 300, y: 122, offset: 28 } },
    { name: 'Apple never adds to y', env: { windows: false, apple: true, outerHeight: 700, innerHeight: 800 }, raw: { x: 300, y: 150 }, want: { x: 300, y: 150, offset: 0 } },
    { name: 'Linux keeps the position', env: { windows: false, apple: false, ratio: 2, outerHeight: 828, innerHeight: 800 }, raw: { x: 300, y: 150 }, want: { x: 300, y: 150, offset: 0 } }
  ]
  for (const r of rows) expect(cssDropPosition(r.raw, r.env), r.name).toEqual(r.want)
})

test('namesWindows', () => {
  const rows = [
    { nav: { userAgentData: { platform: 'Windows' }, userAgent: 'X11; Linux' }, want: true },
    { nav: { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36' }, want: true },
    { nav: { userAgentData: { platform: '' }, userAgent: 'mozilla/5.0 (windows nt 10.0)' }, want: true },
    { nav: { userAgentData: { platform: 'Linux' }, userAgent: 'Windows' }, want: false },
    { nav: { userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)' }, want: false },
    { nav: null, want: false }
  ]
  for (const r of rows) expect(namesWindows(r.nav), JSON.stringify(r.nav)).toBe(r.want)
})

test('nothing queued runs before the chain gets to it', async () => {
  let release
  state.osFilesQueue = new Promise(resolve => { release = resolve })
  queueOsFiles(['/f/a.vtj'])
  await settle()
  expect(shell.calls).toEqual([])
  release()
  await drained()
  expect(reads()).toEqual(['/f/a.vtj'])
})
