// Browser test harness: serves the built dist/desktop on 127.0.0.1 under the program's
// content-security policy, with a plain test page, and drives Debian's Chromium headless.
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import os from 'node:os'
import { execFileSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))
export const distDir = path.resolve(here, '../../../dist/desktop')
export const outDir = path.resolve(here, '../../test-results')

export const csp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; media-src 'self' blob:; connect-src 'self' ipc: http://ipc.localhost"

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.map': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml' }

// The plain page: the editor alone, its options from the page's hash (JSON).
const plainHtml = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Plain</title>' +
  '<script type="module" src="/plain.js"></script></head><body style="margin:0"><div id="main"></div></body></html>'
const plainJs = `import { vltLoad } from '/build/vltLoad.js'
const hash = decodeURIComponent(location.hash.slice(1))
const opts = hash ? JSON.parse(hash) : {}
window.vltCalls = []
vltLoad('main', { width: 900, height: 600 }, opts, (err, app) => {
  window.vltError = err ? String(err.message) : null
  window.vltApp = app ?? null
})
`

/** Starts the server; resolves with its base URL and a close function. */
export function startServer () {
  if (!fs.existsSync(path.join(distDir, 'build', 'vltLoad.js'))) throw new Error('dist/desktop is not built: run npm run build')
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1')
    let body
    let type
    if (url.pathname === '/plain.html') [body, type] = [plainHtml, 'text/html']
    else if (url.pathname === '/plain.js') [body, type] = [plainJs, 'text/javascript']
    else {
      const file = path.join(distDir, path.normalize(url.pathname === '/' ? '/index.html' : url.pathname))
      if (!file.startsWith(distDir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        res.writeHead(404)
        res.end()
        return
      }
      body = fs.readFileSync(file)
      type = types[path.extname(file)] ?? 'application/octet-stream'
    }
    res.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': csp, 'Cache-Control': 'no-store' })
    res.end(body)
  })
  return new Promise(resolve => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      resolve({ base: `http://127.0.0.1:${port}`, close: () => new Promise(r => server.close(r)) })
    })
  })
}

function findChromium () {
  if (process.env.CHROMIUM) return process.env.CHROMIUM
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim()
    } catch {}
  }
  throw new Error('Chromium not found: install it or set CHROMIUM')
}

/** Launches headless Chromium. */
export async function launch () {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync']
  // Chromium refuses to start as root with its sandbox; other users keep it.
  const root = process.getuid?.() === 0
  if (root) args.push('--no-sandbox')
  return chromium.launch({ executablePath: findChromium(), headless: true, args, chromiumSandbox: !root })
}

/**
 * Opens the plain page with loader options and waits for the editor.
 * Page errors and CSP violations are collected in page.problems.
 */
export async function openEditor (browser, base, options = {}, { viewport = { width: 900, height: 600 }, wait = true } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true })
  const page = await context.newPage()
  page.problems = []
  page.on('pageerror', e => page.problems.push('pageerror: ' + e.message))
  page.on('console', m => {
    if (m.type() === 'error' && /Content Security Policy|Refused/.test(m.text())) page.problems.push('csp: ' + m.text())
  })
  await page.goto(`${base}/plain.html#${encodeURIComponent(JSON.stringify(options))}`)
  if (!wait) return page
  await page.waitForFunction(() => window.vltApp !== undefined || window.vltError !== undefined)
  await page.evaluate(() => window.vltApp?.affichage)
  return page
}

export async function screenshot (page, name) {
  fs.mkdirSync(outDir, { recursive: true })
  await page.screenshot({ path: path.join(outDir, name + '.png') })
}

/** A temporary folder for downloads and files. */
export function tmpDir () {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vlt-web-'))
}
