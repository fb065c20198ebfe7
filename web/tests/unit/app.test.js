import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { vltLoad, checkOptions } from '../../src/vltLoad.js'
import { base64Encode } from '../../src/kernel/base64.js'
import { codeOutils, toolIds } from '../../src/kernel/niveaux.js'
import CVeltriscaDoc, { getProtoBytes } from '../../src/objets/CVeltriscaDoc.js'
import CImage from '../../src/objets/CImage.js'
import CMacroSon from '../../src/objets/CMacroSon.js'
import CRepere from '../../src/objets/CRepere.js'
import CLongueurUnite from '../../src/objets/CLongueurUnite.js'
import { makeDoc, makeProto, pngBytes } from './fixtures.js'

const size = { width: 800, height: 600 }
const grid = { type: 'orthonormal', unity: 'deg', datarep: { quadhor: true, quadver: true, grid: false, withvect: false, grad: 'simple' } }

function load (options, id = 'main') {
  return new Promise((resolve, reject) => vltLoad(id, size, options, (err, app) => err ? reject(err) : resolve(app)))
}

/** A dropped file as the editor sees it. */
function fakeFile (name, bytes, { type = '', size } = {}) {
  const data = Uint8Array.from(bytes)
  return { name, type, size: size ?? data.length, arrayBuffer: async () => data.buffer.slice(0) }
}
const drop = (app, file, x = 120, y = 80) => app.onDropFile({ dataTransfer: { files: [file] }, clientX: x, clientY: y, preventDefault () {}, stopPropagation () {} })
const dlgText = () => document.querySelector('.ui-dialog .ui-dialog-content')?.textContent ?? null
const click = sel => document.querySelector(sel).click()

beforeEach(() => {
  document.body.innerHTML = '<div id="main"></div>'
  localStorage.clear()
})
afterEach(() => {
  for (const d of document.querySelectorAll('.ui-dialog, .ui-widget-overlay, .vltDlg')) d.remove()
  vi.restoreAllMocks()
})

describe('loader options', () => {
  test('known options of the wrong kind are invalid; unknown ones are ignored', () => {
    const rows = [
      { name: 'unknown option', opts: { startFig: 'frameGrid', foo: [1] }, ok: true },
      { name: 'boolean as text', opts: { dys: 'yes' }, error: /dys doit être de type boolean/ },
      { name: 'level as object', opts: { level: {} }, error: /level doit être/ },
      { name: 'level out of the table', opts: { level: 9 }, error: /Niveau invalide/ },
      { name: 'level not a code', opts: { level: 'not base64!' }, error: /level/ },
      { name: 'fig as number', opts: { fig: 12 }, error: /fig doit être de type string/ },
      { name: 'figData of unknown type', opts: { figData: { type: 'polar' } }, error: /figData.type/ },
      { name: 'figData null', opts: { figData: null }, error: /figData/ },
      { name: 'NaN level', opts: { level: NaN }, error: /level/ },
      { name: 'options not an object', opts: 'fr', error: /doivent être un objet/ }
    ]
    for (const r of rows) {
      if (r.ok) expect(() => checkOptions(r.opts), r.name).not.toThrow()
      else expect(() => checkOptions(r.opts), r.name).toThrow(r.error)
    }
  })

  test('defaults, local and language choice', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(checkOptions({}).level).toBe(3)
    expect(checkOptions({ local: true }).local).toBe('./')
    expect(checkOptions({}, '?lang=de').language).toBe('de')
    expect(checkOptions({ language: 'es' }, '?lang=de').language).toBe('es')
    expect(checkOptions({}, '').language).toBe('fr')
    expect(checkOptions({ language: 'it' }).language).toBe('en')
    expect(warn).toHaveBeenCalled()
  })
})

describe('vltLoad', () => {
  test('builds the editor with the start figure of figData', async () => {
    const app = await load({ language: 'en', figData: grid })
    await app.affichage
    const col = app.doc.listePr.col
    expect(col[1]).toBeInstanceOf(CRepere)
    expect(col[1].quadHor && col[1].graduations === 1).toBe(true)
    expect(app.doc.listePr.uniteAngle).toBe(1)
    expect(app.doc.isDirty).toBe(false)
    expect(app.svgGlob.querySelectorAll('line').length).toBeGreaterThan(20)
    expect(document.querySelector('#main .vltLoading')).toBe(null)
  })

  test('fig wins over figData', async () => {
    const app = await load({ fig: base64Encode(makeDoc().getBytes()), figData: { type: 'unity' } })
    expect(app.doc.tablePrototypes.length).toBe(2)
    expect(app.doc.listePr.col.some(el => el instanceof CImage)).toBe(true)
  })

  test('a unity figure', async () => {
    const app = await load({ figData: { type: 'unity' } })
    expect(app.doc.listePr.col[2]).toBeInstanceOf(CLongueurUnite)
    expect(app.doc.listePr.uniteAngle).toBe(0)
  })

  test('refusals go to the callback; an unreadable figure is shown in the container', async () => {
    await expect(load({ dys: 1 })).rejects.toThrow(/options invalides/)
    await expect(load({}, 'nowhere')).rejects.toThrow(/introuvable/)
    await expect(new Promise((resolve, reject) => vltLoad('main', { width: 99, height: 600 }, {}, e => e ? reject(e) : resolve()))).rejects.toThrow(/taille invalide/)
    const cb = vi.fn()
    vltLoad('main', size, { fig: base64Encode(new TextEncoder().encode('this is not a figure')) }, cb)
    await vi.waitFor(() => expect(document.querySelector('#main p.vltLoadError')).not.toBe(null))
    expect(document.querySelector('#main p.vltLoadError').textContent).toMatch(/n’est pas une figure Veltrisca/)
    expect(cb).not.toHaveBeenCalled()
  })

  test('an exception thrown by the callback goes to the console', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    await new Promise(resolve => vltLoad('main', size, {}, () => { setTimeout(resolve, 0); throw new Error('host failure') }))
    expect(err.mock.calls.some(c => String(c[0]?.message ?? c[0]).includes('host failure'))).toBe(true)
  })
})

describe('editor', () => {
  test('resize refuses what is not a finite size of at least 100', async () => {
    const app = await load({ figData: grid })
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    for (const [w, h] of [[NaN, 500], [Infinity, 500], [99, 500], [800, 99.5], ['800', 600], [undefined, 600]]) {
      app.resize(w, h)
      expect(app.dimf, `${w} × ${h}`).toEqual({ x: 800, y: 556 })
    }
    expect(err).toHaveBeenCalledTimes(6)
    app.resize(1000, 700)
    expect(app.dimf).toEqual({ x: 1000, y: 656 })
    // Below the minimum size the editor keeps its minimum and the page scrolls
    app.resize(300, 200)
    expect(app.root.style.width).toBe('600px')
  })

  test('figure bytes and construction bytes; a change makes the figure dirty', async () => {
    const app = await load({ figData: grid })
    expect(app.resetFromByteArray(makeDoc().getBytes())).toBe(true)
    const bytes = app.getByteArrayCode()
    expect(CVeltriscaDoc.fromBytes(bytes).getBytes()).toEqual(bytes)
    expect(app.getProtoByteArrayCode(1)).toEqual(getProtoBytes(makeProto('triangle')))
    expect(app.doc.isDirty).toBe(false)
    app.outilPtLib.onDown({ x: 50, y: 60 })
    expect(app.doc.isDirty).toBe(true)
    expect(app.doc.listePr.col.at(-1).nom).toBe('C')
    expect(app.gestionnaire.etats.length).toBe(2)
  })

  test('resetFromByteArray keeps the figure and shows the error of unreadable bytes', async () => {
    const app = await load({ figData: grid })
    const doc = app.doc
    const onOK = vi.fn()
    expect(app.resetFromByteArray([1, 2, 3], onOK)).toBe(false)
    expect(app.doc).toBe(doc)
    expect(onOK).not.toHaveBeenCalled()
    expect(dlgText()).toMatch(/n’est pas une figure Veltrisca/)
  })
})

describe('onDropFile', () => {
  let app
  beforeEach(async () => {
    app = await load({ figData: grid, language: 'en' })
    app.resetDocument = vi.fn()
    // jsdom decodes no image: the fixture PNG decodes, the 4-byte "JPEG" does not
    app.decodeImage = async blob => {
      if (blob.size < 10) throw new Error('not an image')
      return { width: 64, height: 32 }
    }
  })

  test('an event without files does nothing', async () => {
    const doc = app.doc
    await app.onDropFile({ dataTransfer: { files: [] } })
    await app.onDropFile({})
    expect(app.doc).toBe(doc)
    expect(dlgText()).toBe(null)
  })

  test('a figure replaces a clean figure at once and calls resetDocument', async () => {
    app.selectTool(app.outilPtLib)
    await drop(app, fakeFile('fig.VTJ', makeDoc().getBytes()))
    expect(app.outilActif).toBe(app.outilCapt)
    expect(app.doc.tablePrototypes.length).toBe(2)
    expect(app.resetDocument).toHaveBeenCalledTimes(1)
    expect(localStorage.getItem('vltFig1')).toBe(null)
  })

  test('a dirty figure asks first: No keeps it, Yes replaces it and keeps it in the history', async () => {
    app.outilPtLib.onDown({ x: 10, y: 10 })
    const dirtyCode = base64Encode(app.getByteArrayCode())
    const doc = app.doc
    await drop(app, fakeFile('fig.vtj', makeDoc().getBytes()))
    expect(dlgText()).toBe('Current figure has not been savedDo you confirm ?')
    click('.vltBtnNo')
    expect(app.doc).toBe(doc)
    await drop(app, fakeFile('fig.vtj', makeDoc().getBytes()))
    click('.vltBtnYes')
    expect(app.doc).not.toBe(doc)
    expect(localStorage.getItem('vltFig1')).toBe(dirtyCode)
    expect(Number(localStorage.getItem('vltFig1ts'))).toBeGreaterThan(0)
  })

  test('an unreadable figure shows its error and the figure stays', async () => {
    const doc = app.doc
    await drop(app, fakeFile('bad.vtj', [1, 2, 3, 4]))
    expect(app.doc).toBe(doc)
    expect(dlgText()).toMatch(/trop court/)
    expect(app.resetDocument).not.toHaveBeenCalled()
  })

  test('constructions: added when the construction tools are available', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await drop(app, fakeFile('m.vtc', getProtoBytes(makeProto('milieu'))))
    expect(app.doc.tablePrototypes.map(p => p.nom)).toEqual(['milieu'])
    expect(app.doc.isDirty).toBe(true)
    await drop(app, fakeFile('bad.vtc', makeDoc().getBytes()))
    expect(dlgText()).toBe('This file could not be read: it is not a valid construction')
    click('.vltBtnOK')
    app.setLevelValue(0)
    await drop(app, fakeFile('m.vtc', getProtoBytes(makeProto('milieu'))))
    expect(app.doc.tablePrototypes.length).toBe(1)
    expect(dlgText()).toBe('The construction tools are not available at this level')
  })

  test('images are placed at the drop point; one that does not decode is refused', async () => {
    await drop(app, fakeFile('photo.PNG', pngBytes), 120, 80)
    const img = app.doc.listePr.col.at(-1)
    expect(img).toBeInstanceOf(CImage)
    expect([img.x, img.y, img.largeur, img.hauteur, img.mime]).toEqual([120, 80, 64, 32, 'image/png'])
    expect(app.svgGlob.querySelector('image').getAttribute('href')).toMatch(/^data:image\/png;base64,/)
    const n = app.doc.listePr.longueur
    await drop(app, fakeFile('broken.jpeg', [0xff, 0xd8, 0, 0]))
    expect(app.doc.listePr.longueur).toBe(n)
    expect(dlgText()).toBe('This image could not be read')
  })

  const soundRows = [
    { name: 'an mp3 is offered as a sound macro', file: () => fakeFile('bell.mp3', [1, 2, 3]), level: 3, offered: true, mime: 'audio/mpeg' },
    { name: 'a sound by its MIME type alone', file: () => fakeFile('noise.bin', [1], { type: 'audio/x-custom' }), level: 3, offered: true, mime: 'audio/x-custom' },
    { name: 'exactly 50 MiB is accepted', file: () => fakeFile('big.wav', [1], { size: 52428800 }), level: 3, offered: true, mime: 'audio/wav' },
    { name: 'one byte more is refused', file: () => fakeFile('big.wav', [1], { size: 52428801 }), level: 3, message: 'Sound file too big (50 MB maximum)' },
    { name: 'no sound tool at level 0', file: () => fakeFile('bell.ogg', [1]), level: 0, message: 'The sound tool is not available at this level' },
    { name: 'a personal set without the sound tool', file: () => fakeFile('bell.ogg', [1]), level: codeOutils([toolIds.PtLib]), message: 'The sound tool is not available at this level' }
  ]
  test.each(soundRows)('$name', async ({ file, level, offered, mime, message }) => {
    app.setLevelValue(level)
    const n = app.doc.listePr.longueur
    await drop(app, file())
    if (!offered) {
      expect(dlgText()).toBe(message)
      return
    }
    expect(document.querySelector('#vltMacroSonDlg input').value).toBe(file().name.replace(/\.[^.]*$/, ''))
    click('.vltBtnOK')
    await vi.waitFor(() => expect(app.doc.listePr.longueur).toBe(n + 1))
    const macro = app.doc.listePr.col.at(-1)
    expect(macro).toBeInstanceOf(CMacroSon)
    expect(macro.mime).toBe(mime)
    expect([macro.x, macro.y]).toEqual([120, 80])
  })

  test('an unknown kind of file gets its message', async () => {
    const doc = app.doc
    await drop(app, fakeFile('notes.txt', [65]))
    expect(dlgText()).toBe('Unsupported file type: txt')
    expect(app.doc).toBe(doc)
  })
})
