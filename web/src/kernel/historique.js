// The local-storage history of the last six figures replaced while they had unsaved changes,
// newest first: "vltFig1" to "vltFig6", each with its time stamp under the same key + "ts".

export const nbHistorique = 6

/**
 * Puts a figure code at the head of the history, shifting the older ones down.
 * @param {Storage} storage
 * @param {string} code the figure code
 * @param {number} now time stamp in milliseconds
 */
export function pushFigHistory (storage, code, now) {
  for (let i = nbHistorique; i > 1; i--) {
    const prev = storage.getItem('vltFig' + (i - 1))
    const prevTs = storage.getItem('vltFig' + (i - 1) + 'ts')
    if (prev === null) {
      storage.removeItem('vltFig' + i)
      storage.removeItem('vltFig' + i + 'ts')
    } else {
      storage.setItem('vltFig' + i, prev)
      storage.setItem('vltFig' + i + 'ts', prevTs ?? '')
    }
  }
  storage.setItem('vltFig1', code)
  storage.setItem('vltFig1ts', String(now))
}
