// Temporary start-up: the editor in "main" at the window's size.
import { vltLoad } from '../vltLoad.js'

// Read before anything writes to the storage: an empty storage means a first launch.
let wasStorageEmpty = false
try {
  wasStorageEmpty = localStorage.length === 0
} catch (e) {
  console.error(e)
}

let app = null
vltLoad('main', { width: innerWidth, height: innerHeight }, { local: './' }, (error, editor) => {
  if (error) {
    console.error(error)
    return
  }
  app = editor
  import('../dialogs/FirstLaunchDlg.js')
    .then(m => m.openFirstLaunchDlg(app, wasStorageEmpty))
    .catch(e => console.error(e))
})
addEventListener('resize', () => app?.resize(innerWidth, innerHeight))
