import { cpSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'

// The help site is static pages: its folder goes into the output as it is, under "/aide/".
const helpSite = {
  name: 'veltrisca-help-site',
  apply: 'build',
  writeBundle (options) {
    cpSync(fileURLToPath(new URL('./aide', import.meta.url)), `${options.dir}/aide`, { recursive: true })
  }
}

// The desktop front end: dist/desktop, assets under "/build/". The loader is also an entry of
// its own with a stable name, so that a plain page (and the browser tests) can import it.
export default defineConfig({
  root: '.',
  base: '/',
  plugins: [helpSite],
  build: {
    outDir: '../dist/desktop',
    emptyOutDir: true,
    assetsDir: 'build',
    sourcemap: true,
    target: 'es2022',
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      input: { index: 'index.html', vltLoad: 'src/vltLoad.js' },
      preserveEntrySignatures: 'exports-only',
      output: {
        entryFileNames: chunk => chunk.name === 'vltLoad' ? 'build/vltLoad.js' : 'build/[name]-[hash].js'
      }
    }
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.js'],
    css: false
  }
})
