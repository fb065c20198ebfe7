// The editor in a plain page, in headless Chromium, under the program's content-security policy.
import { describe, it, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import JSZip from 'jszip'
import { startServer, launch, openEditor, screenshot } from './harness.js'
import { makeDoc } from '../unit/fixtures.js'
import { base64Encode, base64Decode } from '../../src/kernel/base64.js'
import CVeltriscaDoc from '../../src/objets/CVeltriscaDoc.js'
import { outilsDuCode, toolIds } from '../../src/kernel/niveaux.js'
import { hostHookNames } from '../../src/hostHooks.js'

const grid = { type: 'orthonormal', unity: 'deg', datarep: { quadhor: true, quadver: true, grid: false, withvect: true, grad: 'simple' } }
const figCode = base64Encode(makeDoc().getBytes())
// Every hook that the editor knows, from its own list.
const hooks = [...hostHookNames]

let server
let browser
before(async () => {
  server = await startServer()
  browser = await launch()
})
after(async () => {
  await browser?.close()
  await server?.close()
})

/** Installs every host hook; each records its call in window.vltCalls (blobs as byte arrays). */
async function installHooks (page) {
  await page.evaluate(names => {
    for (const name of names) {
      window.vltApp[name] = (...args) => {
        const entry = [name, ...args]
        window.vltCalls.push(entry)
        args.forEach((a, i) => {
          if (a instanceof Blob) a.arrayBuffer().then(b => { entry[i + 1] = Array.from(new Uint8Array(b)) })
        })
      }
    }
  }, hooks)
}
const calls = page => page.evaluate(() => window.vltCalls)
const tool = (page, name) => page.click(`.vltTopBar [data-tool="${name}"]`)
const exportTool = async (page, name) => {
  await tool(page, 'Export')
  await page.click(`.vltExportMenu [data-tool="${name}"]`)
}
const dialog = (page, id) => page.locator(`.ui-dialog:has(#${id})`)
const closeDialog = (page, id, button) => dialog(page, id).locator(`button.${button}`).click()

async function svgPoint (page, x, y) {
  const box = await page.locator('.vltSvg').boundingBox()
  return { x: box.x + x, y: box.y + y }
}

async function waitCall (page, name) {
  await page.waitForFunction(n => window.vltCalls.some(c => c[0] === n && c.slice(1).every(a => !(a instanceof Blob))), name)
  return (await calls(page)).find(c => c[0] === name)
}

describe('start figures', () => {
  it('figData draws a frame with its grid, graduations and vectors; no CSP violation', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    assert.equal(await page.evaluate(() => window.vltError), null)
    assert.ok(await page.locator('.vltSvg line').count() > 30)
    assert.ok(await page.locator('.vltSvg polygon').count() === 2)
    assert.ok(await page.locator('.vltSvg text', { hasText: /^5$/ }).count() >= 1)
    await screenshot(page, 'editor-frame-grid')
    assert.deepEqual(page.problems, [])
    await page.context().close()
  })

  it('a dotted frame and a unit length', async () => {
    const page = await openEditor(browser, server.base, { figData: { type: 'orthonormal', datarep: { grid: true, grad: 'simple' } } })
    assert.ok(await page.locator('.vltSvg circle').count() > 100)
    await screenshot(page, 'editor-frame-dotted')
    await page.context().close()
    const unity = await openEditor(browser, server.base, { figData: { type: 'unity' } })
    assert.equal(await unity.evaluate(() => window.vltApp.doc.listePr.col[2].className), 'CLongueurUnite')
    await unity.context().close()
  })

  it('fig wins over figData and shows the stored figure', async () => {
    const page = await openEditor(browser, server.base, { fig: figCode, figData: { type: 'unity' }, language: 'en' })
    assert.equal(await page.evaluate(() => window.vltApp.doc.tablePrototypes.length), 2)
    assert.equal(await page.locator('.vltSvg image').count(), 1)
    assert.equal(await page.locator('.vltSvg text', { hasText: 'Écouter' }).count(), 1)
    await screenshot(page, 'editor-fig')
    assert.deepEqual(page.problems, [])
    await page.context().close()
  })

  it('an unreadable figure code is shown in the container', async () => {
    const page = await openEditor(browser, server.base, { fig: 'AAAAAAAAAAAAAAAAAAAAAAAA' }, { wait: false })
    await page.waitForSelector('#main p.vltLoadError')
    assert.match(await page.textContent('#main p.vltLoadError'), /n’est pas une figure Veltrisca/)
    await page.context().close()
  })

  it('right to left in Arabic', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'ar' })
    assert.equal(await page.getAttribute('.vltApp', 'dir'), 'rtl')
    assert.equal(await page.getAttribute('[data-tool="Help"]', 'title'), 'مساعدة')
    await screenshot(page, 'editor-ar')
    await page.context().close()
  })
})

describe('pointing', () => {
  it('dragging a point moves it, moves what depends on it and makes the figure dirty', async () => {
    const page = await openEditor(browser, server.base, { fig: figCode, language: 'en' })
    assert.equal(await page.evaluate(() => window.vltApp.doc.isDirty), false)
    const a = await svgPoint(page, 100.25, 200.5)
    await page.mouse.move(a.x, a.y)
    await page.mouse.down()
    await page.mouse.move(a.x + 60, a.y + 40, { steps: 5 })
    await page.mouse.up()
    const state = await page.evaluate(() => {
      const [, , pt, , unit] = window.vltApp.doc.listePr.col
      return { dirty: window.vltApp.doc.isDirty, x: pt.x, y: pt.y, unit: unit.valeur, states: window.vltApp.gestionnaire.etats.length }
    })
    assert.deepEqual({ ...state, unit: Math.round(state.unit) }, { dirty: true, x: 160.25, y: 240.5, unit: Math.round(Math.hypot(180 - 160.25, 200.5 - 240.5)), states: 2 })
    await page.context().close()
  })

  it('the point tool creates named points', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    await tool(page, 'PtLib')
    for (const [x, y] of [[200, 120], [320, 260]]) {
      const p = await svgPoint(page, x, y)
      await page.mouse.click(p.x, p.y)
    }
    assert.deepEqual(await page.evaluate(() => window.vltApp.doc.listePr.col.slice(2).map(p => [p.nom, p.x, p.y])), [['A', 200, 120], ['B', 320, 260]])
    assert.equal(await page.evaluate(() => window.vltApp.doc.isDirty), true)
    await screenshot(page, 'editor-points')
    await page.context().close()
  })
})

describe('tools with host hooks', () => {
  it('file tools and exports hand their data to the hooks', async () => {
    const page = await openEditor(browser, server.base, { fig: figCode, desktopShell: true, language: 'en' })
    await installHooks(page)
    await tool(page, 'Open')
    await tool(page, 'Save')
    await tool(page, 'Help')
    assert.deepEqual((await calls(page)).map(c => c[0]), ['openFile', 'saveVtj', 'openHelp'])

    await exportTool(page, 'ExportPng')
    const png = Buffer.from((await waitCall(page, 'savePng'))[1], 'base64')
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47])
    await exportTool(page, 'ExportJpg')
    const jpg = Buffer.from((await waitCall(page, 'saveJpg'))[1], 'base64')
    assert.deepEqual([...jpg.subarray(0, 2)], [0xff, 0xd8])
    for (const [type, b64] of [['png', png], ['jpeg', jpg]]) {
      const size = await page.evaluate(async ([t, d]) => {
        const img = new Image()
        img.src = `data:image/${t};base64,${d}`
        await img.decode()
        return [img.naturalWidth, img.naturalHeight]
      }, [type, b64.toString('base64')])
      assert.deepEqual(size, [900, 556], type)
    }
    await exportTool(page, 'ExportSvg')
    const svg = (await waitCall(page, 'saveSvg'))[1]
    assert.ok(await page.evaluate(t => {
      const d = new DOMParser().parseFromString(t, 'image/svg+xml')
      return !d.querySelector('parsererror') && d.documentElement.localName === 'svg' && d.querySelectorAll('line').length > 20
    }, svg))
    await exportTool(page, 'ExportOdg')
    await checkOdg(Buffer.from((await waitCall(page, 'saveOdg'))[1]))
    await exportTool(page, 'ExportHtml')
    await checkHtml((await waitCall(page, 'saveHtml'))[1])

    await tool(page, 'SaveProto')
    await dialog(page, 'vltSaveProtoDlg').locator('select').selectOption('1')
    await screenshot(page, 'dialog-save-proto')
    await closeDialog(page, 'vltSaveProtoDlg', 'vltBtnOK')
    assert.deepEqual(await waitCall(page, 'saveProto'), ['saveProto', 1])
    assert.deepEqual(page.problems, [])
    await page.context().close()
  })

  it('New asks about unsaved changes (ConfirmDlg), then calls resetDocument', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    await installHooks(page)
    await page.evaluate(() => { window.vltApp.doc.isDirty = true })
    for (const answer of ['vltBtnNo', 'Escape', 'close']) {
      await tool(page, 'New')
      await dialog(page, 'vltConfirmDlg').waitFor()
      if (answer === 'Escape') await page.keyboard.press('Escape')
      else if (answer === 'close') await dialog(page, 'vltConfirmDlg').locator('.ui-dialog-titlebar-close').click()
      else await closeDialog(page, 'vltConfirmDlg', answer)
      assert.equal(await page.locator('#vltConfirmDlg').count(), 0, answer)
      assert.equal(await page.locator('#vltNewFigDlg').count(), 0, answer)
    }
    await tool(page, 'New')
    const box = await dialog(page, 'vltConfirmDlg').boundingBox()
    assert.equal(Math.round(box.width), 500)
    assert.ok(Math.abs(box.x + box.width / 2 - 450) < 2, 'centred on the editor')
    await screenshot(page, 'dialog-confirm')
    await closeDialog(page, 'vltConfirmDlg', 'vltBtnYes')
    await dialog(page, 'vltNewFigDlg').waitFor()
    await dialog(page, 'vltNewFigDlg').getByLabel('Orthonormal frame with dots').check()
    await screenshot(page, 'dialog-new-figure')
    await closeDialog(page, 'vltNewFigDlg', 'vltBtnOK')
    assert.deepEqual((await calls(page)).map(c => c[0]), ['resetDocument'])
    const rep = await page.evaluate(() => ({ dirty: window.vltApp.doc.isDirty, dots: window.vltApp.doc.listePr.col[1].pointilles }))
    assert.deepEqual(rep, { dirty: false, dots: true })
    // The replaced figure had changes: it went to the history
    assert.ok(await page.evaluate(() => localStorage.getItem('vltFig1')?.length > 16))
    await page.context().close()
  })

  it('options dialog: level at start, preferences and start figure', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, desktopShell: true, language: 'en' })
    await installHooks(page)
    await tool(page, 'Options')
    const dlg = dialog(page, 'vltOptionsDlg')
    await dlg.locator('select').selectOption('1')
    await dlg.getByLabel('Use this level at next start').check()
    await dlg.getByLabel('Reading-aid display').check()
    await dlg.getByLabel('Dot as decimal separator').uncheck()
    await dlg.getByLabel('Orthonormal frame with dots').check()
    await screenshot(page, 'dialog-options')
    await closeDialog(page, 'vltOptionsDlg', 'vltBtnOK')
    assert.deepEqual(await calls(page), [['setLevel', 1], ['setDysMode', true], ['setDisplayMeasures', true], ['setStartFig', 'frameDotted'],
      ['setDecimalDot', false], ['setZoomOnWheel', true]])
    // Level 1 has no construction tool
    assert.equal(await page.locator('[data-tool="SaveProto"]').isHidden(), true)

    // Level 4 (personal) is not stored by this dialog
    await page.evaluate(() => { window.vltCalls.length = 0 })
    await tool(page, 'Options')
    await dlg.locator('select').selectOption('4')
    await dlg.getByLabel('Use this level at next start').check()
    await closeDialog(page, 'vltOptionsDlg', 'vltBtnOK')
    assert.equal((await calls(page)).some(c => c[0] === 'setLevel'), false)
    await page.context().close()
  })

  it('options dialog in a plain page: only the decimal separator and the wheel', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    await installHooks(page)
    await tool(page, 'Options')
    assert.equal(await dialog(page, 'vltOptionsDlg').getByText('Figure at start').count(), 0)
    await closeDialog(page, 'vltOptionsDlg', 'vltBtnOK')
    assert.deepEqual((await calls(page)).map(c => c[0]), ['setDecimalDot', 'setZoomOnWheel'])
    await page.context().close()
  })

  it('tool choice, language and modes', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    await installHooks(page)
    await tool(page, 'ChoixOutils')
    const dlg = dialog(page, 'vltChoixOutilsDlg')
    await dlg.getByLabel('Sound macro').uncheck()
    await dlg.getByLabel('Use this choice at next start').check()
    await screenshot(page, 'dialog-tool-choice')
    const shown = await dlg.locator('input[name="code"]').inputValue()
    await closeDialog(page, 'vltChoixOutilsDlg', 'vltBtnOK')
    const [name, code] = (await calls(page))[0]
    assert.equal(name, 'setLevel')
    assert.equal(code, shown)
    assert.deepEqual(outilsDuCode(code), [toolIds.PtLib, toolIds.SaveProto])

    await tool(page, 'Langue')
    await dialog(page, 'vltLangueDlg').locator('select').selectOption('de')
    await screenshot(page, 'dialog-language')
    await closeDialog(page, 'vltLangueDlg', 'vltBtnOK')
    await page.waitForFunction(() => document.querySelector('[data-tool="Help"]').title === 'Hilfe')
    assert.deepEqual((await calls(page))[1], ['setLang', 'de'])

    for (const t of ['PointsAuto', 'Loupe', 'AutoComplete']) await tool(page, t)
    assert.deepEqual((await calls(page)).slice(2), [['setPointsAuto', false], ['setUseLens', true], ['setAutoComplete', true]])
    assert.equal(await page.getAttribute('[data-tool="Loupe"]', 'aria-pressed'), 'true')
    await page.context().close()
  })
})

/** The ODG archive: "mimetype" first and stored, its manifest, and content with shapes. */
async function checkOdg (bytes) {
  assert.equal(bytes.readUInt32LE(0), 0x04034b50)
  assert.equal(bytes.readUInt16LE(8), 0, 'mimetype stored')
  assert.equal(bytes.subarray(30, 38).toString(), 'mimetype')
  const zip = await JSZip.loadAsync(bytes)
  assert.equal(await zip.file('mimetype').async('string'), 'application/vnd.oasis.opendocument.graphics')
  assert.match(await zip.file('META-INF/manifest.xml').async('string'), /content\.xml/)
  const content = await zip.file('content.xml').async('string')
  assert.ok((content.match(/<draw:line /g) ?? []).length > 20)
  assert.match(content, /<draw:image xlink:href="Pictures\/image1.png"/)
  assert.ok(zip.file('Pictures/image1.png'))
  assert.match(await zip.file('styles.xml').async('string'), /fo:page-width="23.8\d\dcm"/)
}

/** The HTML page shows the figure and carries its figure code. */
async function checkHtml (html) {
  const page = await browser.newPage()
  await page.setContent(html)
  assert.ok(await page.locator('.vltFigure svg line').count() > 20)
  const code = await page.locator('#vltFigureCode').inputValue()
  assert.equal(CVeltriscaDoc.fromBytes(base64Decode(code)).tablePrototypes.length, 2)
  await page.close()
}

describe('tools without hooks fall back on the browser', () => {
  it('Open uses a file input, Save and the exports download', async () => {
    const page = await openEditor(browser, server.base, { fig: figCode, language: 'en' })
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), tool(page, 'Open')])
    const other = new CVeltriscaDoc()
    await chooser.setFiles({ name: 'other.vtj', mimeType: 'application/octet-stream', buffer: Buffer.from(other.getBytes()) })
    await page.waitForFunction(() => window.vltApp.doc.listePr.longueur === 0)
    await page.evaluate(code => window.vltApp.resetFromByteArray(Uint8Array.from(atob(code.replaceAll('#', '/')), c => c.charCodeAt(0))), figCode)

    const download = async (act, name) => {
      const [d] = await Promise.all([page.waitForEvent('download'), act()])
      assert.equal(d.suggestedFilename(), name)
      return fs.readFileSync(await d.path())
    }
    await tool(page, 'Save')
    await screenshot(page, 'dialog-save')
    const vtj = await download(() => closeDialog(page, 'vltSaveDlg', 'vltBtnOK'), 'figure.vtj')
    assert.equal(CVeltriscaDoc.fromBytes(vtj).tablePrototypes.length, 2)
    await page.waitForSelector('#butterupRack li')
    assert.match(await page.textContent('#butterupRack li'), /The figure has been saved/)

    const png = await download(() => exportTool(page, 'ExportPng'), 'figure.png')
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47])
    const jpg = await download(() => exportTool(page, 'ExportJpg'), 'figure.jpg')
    assert.deepEqual([...jpg.subarray(0, 3)], [0xff, 0xd8, 0xff])
    const svg = (await download(() => exportTool(page, 'ExportSvg'), 'figure.svg')).toString()
    assert.match(svg, /^<\?xml version="1.0" encoding="UTF-8"\?>\n<svg [^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/)
    await checkOdg(await download(() => exportTool(page, 'ExportOdg'), 'figure.odg'))
    await checkHtml((await download(() => exportTool(page, 'ExportHtml'), 'figure.html')).toString())

    await tool(page, 'SaveProto')
    const vtc = await download(() => closeDialog(page, 'vltSaveProtoDlg', 'vltBtnOK'), 'milieu.vtc')
    assert.equal(vtc.subarray(0, 16).toString(), 'VELTRISCA-CONSTR')

    // The help site is not served here: the request of the new window tells where it goes
    const [request] = await Promise.all([page.context().waitForEvent('request', r => r.url().includes('/aide/')), tool(page, 'Help')])
    assert.match(request.url(), /\/aide\/en\/index\.html$/)
    assert.deepEqual(page.problems, [])
    await page.context().close()
  })
})

describe('keyboard, notices and drops', () => {
  it('shortcuts: a repeat within 500 ms is ignored; with a dialog open only F1 works', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    await installHooks(page)
    await page.keyboard.press('Control+o')
    await page.keyboard.press('Control+o')
    await page.keyboard.press('F1')
    assert.deepEqual((await calls(page)).map(c => c[0]), ['openFile', 'openHelp'])
    await page.keyboard.press('Control+Alt+n')
    await dialog(page, 'vltNewFigDlg').waitFor()
    await page.waitForTimeout(550)
    await page.keyboard.press('Control+o')
    await page.waitForSelector('#butterupRack li.warning')
    assert.match(await page.textContent('#butterupRack li.warning'), /Close the open dialog first/)
    await page.keyboard.press('F1')
    assert.deepEqual((await calls(page)).map(c => c[0]), ['openFile', 'openHelp', 'openHelp'])
    await page.context().close()
  })

  it('notices stack at the bottom right, five at most, and vanish', async () => {
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    for (let i = 0; i < 7; i++) await tool(page, 'Loupe')
    assert.equal(await page.locator('#butterupRack li').count(), 5)
    // Past the entrance animation
    await page.waitForTimeout(600)
    await screenshot(page, 'toasts')
    const box = await page.locator('#butterupRack li').last().boundingBox()
    assert.ok(box.x + box.width > 800 && box.y + box.height > 500, 'bottom right')
    await page.locator('#butterupRack li').first().click()
    assert.equal(await page.locator('#butterupRack li').count(), 5)
    await page.waitForFunction(() => document.querySelectorAll('#butterupRack li').length === 0, null, { timeout: 6000 })
    await page.context().close()
  })

  it('dropped image and sound on the page; nothing with a desktop host', async () => {
    const dropFile = (page, name, type, b64, x, y) => page.evaluate(([n, t, d, px, py]) => {
      const bytes = Uint8Array.from(atob(d), c => c.charCodeAt(0))
      const dt = new DataTransfer()
      dt.items.add(new File([bytes], n, { type: t }))
      const r = document.querySelector('.vltSvg').getBoundingClientRect()
      document.querySelector('.vltSvg').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, clientX: r.left + px, clientY: r.top + py, bubbles: true, cancelable: true }))
    }, [name, type, b64, x, y])
    const page = await openEditor(browser, server.base, { figData: grid, language: 'en' })
    // A real picture, drawn by the page: a 120 × 80 gradient with a disc
    const png64 = await page.evaluate(() => {
      const c = document.createElement('canvas')
      c.width = 120
      c.height = 80
      const ctx = c.getContext('2d')
      const g = ctx.createLinearGradient(0, 0, 120, 80)
      g.addColorStop(0, '#ffcc80')
      g.addColorStop(1, '#4fc3f7')
      ctx.fillStyle = g
      ctx.fillRect(0, 0, 120, 80)
      ctx.fillStyle = '#6a1b9a'
      ctx.beginPath()
      ctx.arc(60, 40, 22, 0, 7)
      ctx.fill()
      return c.toDataURL('image/png').split(',')[1]
    })
    await dropFile(page, 'photo.PNG', 'image/png', png64, 500, 100)
    await page.waitForSelector('.vltSvg image')
    assert.deepEqual(await page.evaluate(() => { const i = window.vltApp.doc.listePr.col.at(-1); return [i.className, i.x, i.y, i.largeur, i.hauteur] }), ['CImage', 500, 100, 120, 80])
    await dropFile(page, 'broken.png', 'image/png', 'AAAA', 10, 10)
    await dialog(page, 'vltAvertDlg').waitFor()
    await screenshot(page, 'dialog-message')
    await closeDialog(page, 'vltAvertDlg', 'vltBtnOK')
    await dropFile(page, 'bell.ogg', '', 'T2dnUwACAAAA', 60, 420)
    await dialog(page, 'vltMacroSonDlg').waitFor()
    await screenshot(page, 'dialog-sound-macro')
    await closeDialog(page, 'vltMacroSonDlg', 'vltBtnOK')
    await page.waitForSelector('.vltSvg rect + text')
    assert.equal(await page.evaluate(() => window.vltApp.doc.listePr.col.at(-1).className), 'CMacroSon')
    await screenshot(page, 'editor-image-sound')
    await page.context().close()

    const host = await openEditor(browser, server.base, { figData: grid, desktopShell: true })
    await dropFile(host, 'photo.png', 'image/png', png64, 500, 100)
    await host.waitForTimeout(300)
    assert.equal(await host.locator('.vltSvg image').count(), 0)
    await host.context().close()
  })

  it('the start page of the desktop build shows the first-launch information once', async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } })
    const page = await context.newPage()
    await page.goto(server.base + '/')
    await dialog(page, 'vltFirstLaunchDlg').waitFor()
    await screenshot(page, 'start-page-first-launch')
    await dialog(page, 'vltFirstLaunchDlg').locator('input[type=checkbox]').check()
    await closeDialog(page, 'vltFirstLaunchDlg', 'vltBtnOK')
    assert.equal(await page.evaluate(() => localStorage.getItem('vltShowStartInfo')), 'false')
    await page.reload()
    await page.waitForSelector('.vltSvg')
    await page.waitForTimeout(300)
    assert.equal(await page.locator('#vltFirstLaunchDlg').count(), 0)
    await context.close()
  })
})
