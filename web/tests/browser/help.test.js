// The help pages in headless Chromium, under the program's content-security policy: the
// forward of /aide/index.html, each language's page and its links, and the 404 pages.
import { describe, it, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startServer, launch } from './harness.js'

const languages = [
  { lang: 'fr', dir: 'ltr', title: 'Aide Veltrisca' },
  { lang: 'en', dir: 'ltr', title: 'Veltrisca Help' },
  { lang: 'es', dir: 'ltr', title: 'Ayuda de Veltrisca' },
  { lang: 'de', dir: 'ltr', title: 'Veltrisca-Hilfe' },
  { lang: 'ar', dir: 'rtl', title: 'مساعدة Veltrisca' }
]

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

// The browser asks for an icon on its own; the program's window does not.
const browsersOwn = url => new URL(url).pathname === '/favicon.ico'

/** A page whose errors, refused resources and policy violations are collected in page.problems. */
async function open (path) {
  const page = await (await browser.newContext()).newPage()
  page.problems = []
  page.on('pageerror', e => page.problems.push('pageerror: ' + e.message))
  page.on('console', m => {
    if (m.type() === 'error' && !browsersOwn(m.location().url || server.base)) page.problems.push('console: ' + m.text())
  })
  page.on('response', r => { if (r.status() >= 400 && !browsersOwn(r.url())) page.problems.push(`${r.status()} ${r.url()}`) })
  await page.goto(server.base + path)
  return page
}

describe('help pages', () => {
  it('/aide/index.html forwards to the French page without a script', async () => {
    const page = await open('/aide/index.html')
    await page.waitForURL(server.base + '/aide/fr/index.html')
    assert.equal(await page.locator('h1').textContent(), 'Aide Veltrisca')
    assert.deepEqual(page.problems, [])
    await page.context().close()
  })

  for (const { lang, dir, title } of languages) {
    it(`${lang}: its language and direction, the style sheet, the tools and shortcuts, links to every language`, async () => {
      const page = await open(`/aide/${lang}/index.html`)
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir, document.title]),
        [lang, dir, title])
      assert.equal(await page.locator('h1').textContent(), title)
      // aide.css is applied: the keys are drawn with a border.
      assert.notEqual(await page.locator('kbd').first().evaluate(k => getComputedStyle(k).borderTopStyle), 'none')
      assert.ok(await page.locator('tbody tr').count() >= 20)
      assert.equal(await page.locator('kbd', { hasText: /^F1$/ }).count(), 1)
      const links = await page.locator('nav a').evaluateAll(as => as.map(a => a.getAttribute('href')))
      assert.deepEqual(links, languages.map(l => `/aide/${l.lang}/index.html`))
      for (const href of links) assert.equal((await page.request.get(server.base + href)).status(), 200, href)
      assert.deepEqual(page.problems, [])
      await page.context().close()
    })

    it(`${lang}: the 404 page has one inline style element, and it applies`, async () => {
      const page = await open(`/aide/${lang}/404.html`)
      assert.equal(await page.locator('style').count(), 1)
      assert.equal(await page.locator('[style]').count(), 0)
      assert.equal(await page.locator('main').evaluate(m => getComputedStyle(m).textAlign), 'center')
      assert.equal(await page.locator('a').getAttribute('href'), `/aide/${lang}/index.html`)
      assert.deepEqual(page.problems, [])
      await page.context().close()
    })
  }
})
