// Debug mode: debug lines on the console and to the shell, and the console's errors sent along.
import { shellLog } from '../shell/commands.js'
import { state } from './state.js'

/**
 * Debug mode: the query string has "debug=1" as its first parameter or after "&", or the program
 * is a development build.
 * @param {string} search the page's query string, "?" included
 * @param {boolean} devBuild
 */
export function computeIsDebug (search, devBuild) {
  return /(?:^\?|&)debug=1(?:&|$)/.test(String(search ?? '')) || Boolean(devBuild)
}

/** One message of values: texts as they are, anything else as JSON (else its plain text), joined by blanks. */
export function debugMessage (values) {
  return values.map(v => {
    if (typeof v === 'string') return v
    try {
      const json = JSON.stringify(v)
      if (json !== undefined) return json
    } catch {
      // a cycle, a BigInt: its plain text below
    }
    return String(v)
  }).join(' ')
}

// The console's own error output, before the wrapping: where a failed send is reported, so that
// it is never sent again.
let rawError = console.error.bind(console)

function send (values) {
  let sent
  try {
    sent = shellLog(debugMessage(values))
  } catch (e) {
    sent = Promise.reject(e)
  }
  Promise.resolve(sent).catch(e => rawError('shell_log a échoué :', e))
}

/** In debug mode, writes the values to the console's debug output and sends them to the shell. */
export function logDebug (...values) {
  if (!state.isDebug) return
  console.debug(...values)
  send(values)
}

/** Wraps the console's error output so that every error is also sent to the shell. */
export function wrapConsoleError () {
  const original = console.error
  rawError = original.bind(console)
  console.error = (...values) => {
    original.apply(console, values)
    send(values)
  }
  return () => {
    console.error = original
    rawError = original.bind(console)
  }
}
