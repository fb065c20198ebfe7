// The update check, once per start, with its journal in the program's log.
import * as updater from '../shell/updater.js'
import { relaunch } from '../shell/process.js'
import * as log from '../shell/log.js'
import { ask } from '../shell/dialog.js'
import { getStr } from '../kernel/kernel.js'
import { appTitle } from './state.js'
import { getCatcher } from './files.js'

/** An error as the journal shows it: the message and the stack trace, or the plain text. */
export function errorText (error) {
  if (error instanceof Error) return error.stack ? `${error.message}\n${error.stack}` : error.message
  return String(error)
}

/** One journal line, not awaited: a failed send goes to the console and the check goes on. */
export function journalise (level, text) {
  let sent
  try {
    sent = log[level]('[updater] ' + text)
  } catch (e) {
    sent = Promise.reject(e)
  }
  Promise.resolve(sent).catch(e => console.error('Impossible d’écrire dans le journal', e))
}

/**
 * Looks for an update; offers it; on yes (and when the figure may be lost) installs it and starts
 * the program anew.
 * @param {{title?: string, confirmQuit: () => Promise<boolean>}} options
 */
export async function checkForUpdate ({ title = appTitle, confirmQuit } = {}) {
  journalise('info', 'début de la vérification des mises à jour')
  let update
  try {
    update = await updater.check()
  } catch (e) {
    console.error('Impossible de vérifier les mises à jour', e)
    journalise('error', 'échec de la vérification : ' + errorText(e))
    return
  }
  if (!update) {
    journalise('info', 'aucune mise à jour disponible')
    return
  }
  journalise('info', `mise à jour trouvée : version courante ${update.currentVersion}, version distante ${update.version}`)
  let step = 'question'
  try {
    const yes = await ask(getStr('shellUpdateAvailable', { values: { version: update.version } }), {
      title,
      kind: 'info',
      okLabel: getStr('Oui'),
      cancelLabel: getStr('Non')
    })
    // Installing ends the program: an unsaved figure is asked about first.
    if (!yes || !(await confirmQuit())) {
      journalise('info', 'mise à jour refusée ou abandonnée par l’utilisateur')
      return
    }
    step = 'téléchargement'
    await update.downloadAndInstall()
    step = 'relance'
    await relaunch()
  } catch (e) {
    journalise('error', `échec de ${step} : ${errorText(e)}`)
    getCatcher('shellErrUpdate')(e)
  }
}
