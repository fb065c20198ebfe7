// The layers of web/src: the figure application never imports the desktop
// bridge (src/desktop) nor the page side of the shell (src/shell); the bridge
// reaches the shell only through src/shell, never through its channel or its
// page script directly.
import { describe, expect, it } from 'vitest'
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, posix, relative, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const srcRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../src')

// Every module specifier of a source text: static imports and re-exports,
// side-effect imports and dynamic imports with a literal.
function specifiers (text) {
  const found = []
  const patterns = [
    /\b(?:import|export)\s[^'"`;]*?\bfrom\s*(['"])([^'"]+)\1/g,
    /\bimport\s*(['"])([^'"]+)\1/g,
    /\bimport\s*\(\s*(['"`])([^'"`]+)\1\s*\)/g
  ]
  for (const re of patterns) for (const m of text.matchAll(re)) found.push(m[2])
  return found
}

const layerOf = file => file.startsWith('desktop/') ? 'desktop' : file.startsWith('shell/') ? 'shell' : 'app'

// The shell's own ways in, which only src/shell may use.
const shellInternals = [/ipc:\/\//, /__vltShell\b/, /__vltWindowLabel\b/]

// What breaks a wall, for files given as paths relative to web/src.
function wallBreaks (files) {
  const breaks = []
  for (const [file, text] of Object.entries(files)) {
    const layer = layerOf(file)
    for (const spec of specifiers(text)) {
      if (!spec.startsWith('.')) continue
      const target = posix.normalize(posix.join(posix.dirname(file), spec))
      const targetLayer = layerOf(target)
      if (layer === 'app' && targetLayer !== 'app') breaks.push(`${file} imports ${spec}`)
    }
    if (layer !== 'shell') {
      for (const re of shellInternals) if (re.test(text)) breaks.push(`${file} uses the shell's ${re.source}`)
    }
  }
  return breaks
}

function sources (dir) {
  const out = {}
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) Object.assign(out, sources(path))
    else if (/\.(m?js|ts)$/.test(entry.name)) out[relative(srcRoot, path).split('\\').join('/')] = readFileSync(path, 'utf8')
  }
  return out
}

describe('the walls of web/src', () => {
  it('hold in the sources', () => {
    expect(wallBreaks(sources(srcRoot))).toEqual([])
  })

  it.each([
    ['an application module importing the bridge', { 'kernel/a.js': "import { x } from '../desktop/index.js'" }],
    ['an application module importing the shell', { 'VltApp.js': "import { invoke } from './shell/core.js'" }],
    ['a re-export of the shell', { 'outils/b.js': "export * from '../shell/event.js'" }],
    ['a side-effect import of the bridge', { 'c.js': "import './desktop/index.js'" }],
    ['a dynamic import of the shell', { 'dialogs/d.js': "const m = await import('../shell/window.js')" }],
    ['the bridge calling the channel itself', { 'desktop/e.js': "fetch('ipc://localhost/read_figure')" }],
    ['the bridge using the page script', { 'desktop/f.js': 'window.__vltShell.handlers.clear()' }],
    ['the application calling the channel', { 'g.js': "fetch('ipc://localhost/x')" }]
  ])('are broken by %s', (_, files) => {
    expect(wallBreaks(files)).toHaveLength(1)
  })

  it.each([
    ['the bridge importing the shell', { 'desktop/a.js': "import { invoke } from '../shell/core.js'" }],
    ['the shell importing itself', { 'shell/b.js': "import { invoke } from './core.js'" }],
    ['the bridge importing the application', { 'desktop/c.js': "import { vltLoad } from '../vltLoad.js'" }],
    ['a package import', { 'd.js': "import $ from 'jquery'" }],
    ['a module whose name only starts like a layer', { 'e.js': "import x from './shellTools.js'" }]
  ])('are not broken by %s', (_, files) => {
    expect(wallBreaks(files)).toEqual([])
  })
})
