import { defineConfig } from 'vite'

// The desktop front end: dist/desktop, assets under "/build/". The loader is also an entry of
// its own with a stable name, so that a plain page (and the browser tests) can import it.
export default defineConfig({
  root: '.',
  base: '/',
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
