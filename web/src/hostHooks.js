// The hooks that a host page may install on the editor. The editor calls each one when it is
// there and otherwise does what a plain web page does; hosts read this list to know what to install.

export const hostHookNames = Object.freeze([
  // files
  'openFile', 'saveVtj', 'savePng', 'saveJpg', 'saveSvg', 'saveOdg', 'saveHtml', 'saveProto', 'resetDocument',
  // help
  'openHelp',
  // preferences
  'setLang', 'setLevel', 'setDysMode', 'setDisplayMeasures', 'setStartFig', 'setDecimalDot', 'setZoomOnWheel',
  'setPointsAuto', 'setUseLens', 'setAutoComplete'
])

const known = new Set(hostHookNames)

/** True when the host installed that hook on the editor. */
export function hasHostHook (app, name) {
  if (!known.has(name)) throw new Error(`Crochet inconnu : ${name}`)
  return typeof app?.[name] === 'function'
}

/**
 * Calls the host's hook when it is installed.
 * @returns {boolean} whether it was called; false: the caller does its own part
 */
export function callHostHook (app, name, ...args) {
  if (!hasHostHook(app, name)) return false
  app[name](...args)
  return true
}
