// The file tools of the top bar. Each calls its host hook when the host installed it, and
// otherwise uses the browser: a file input to open, downloads to save.
import Outil, { extendOutil } from './Outil.js'
import { toolIds } from '../kernel/niveaux.js'
import { getSvgText, getHtmlPage } from '../kernel/exports.js'
import { base64Decode } from '../kernel/base64.js'
import { saveAs } from '../interface/saveAs.js'
import AvertDlg from '../dialogs/AvertDlg.js'
import NewFigDlg from '../dialogs/NewFigDlg.js'
import SaveDlg from '../dialogs/SaveDlg.js'
import SaveProtoDlg from '../dialogs/SaveProtoDlg.js'
import { callHostHook } from '../hostHooks.js'

export function OutilNew (app) {
  Outil.call(this, app, 'New')
}
extendOutil(OutilNew, {
  execute () {
    this.app.confirmIfDirty(() => new NewFigDlg(this.app))
  }
})

export function OutilOpen (app) {
  Outil.call(this, app, 'Open')
}
extendOutil(OutilOpen, {
  execute () {
    const app = this.app
    app.confirmIfDirty(() => {
      if (!callHostHook(app, 'openFile')) app.openWithFileInput()
    })
  }
})

export function OutilSave (app) {
  Outil.call(this, app, 'Save')
}
extendOutil(OutilSave, {
  execute () {
    const app = this.app
    if (!(app.desktopShell && callHostHook(app, 'saveVtj'))) new SaveDlg(app)
  }
})

const b64Blob = (b64, type) => new Blob([base64Decode(b64, false)], { type })

/** The five exports: the data of getBase64ImageData (or the HTML page) to a hook or a download. */
const exports = {
  ExportPng: { type: 'png', hook: 'savePng', file: 'figure.png', blob: d => b64Blob(d, 'image/png') },
  ExportJpg: { type: 'jpeg', hook: 'saveJpg', file: 'figure.jpg', blob: d => b64Blob(d, 'image/jpeg') },
  ExportSvg: { type: 'svg', hook: 'saveSvg', file: 'figure.svg', blob: d => new Blob([d], { type: 'image/svg+xml' }) },
  ExportOdg: { type: 'odg', hook: 'saveOdg', file: 'figure.odg', blob: d => d },
  ExportHtml: { type: 'html', hook: 'saveHtml', file: 'figure.html', blob: d => new Blob([d], { type: 'text/html' }) }
}

export function OutilExport (app, toolName) {
  Outil.call(this, app, toolName)
  this.export = exports[toolName]
}
extendOutil(OutilExport, {
  execute () {
    const app = this.app
    const { type, hook, file, blob } = this.export
    const deliver = data => {
      if (!callHostHook(app, hook, data)) saveAs(blob(data), file)
    }
    if (type === 'html') deliver(getHtmlPage(app))
    else if (type === 'svg') deliver(getSvgText(app))
    else app.getBase64ImageData(type, {}, deliver)
  }
})

export function OutilSaveProto (app) {
  Outil.call(this, app, 'SaveProto', toolIds.SaveProto)
}
extendOutil(OutilSaveProto, {
  execute () {
    const app = this.app
    if (app.doc.tablePrototypes.length === 0) new AvertDlg(app, 'AucunProto')
    else new SaveProtoDlg(app)
  }
})

/** The sound tool: it has no button; a dropped sound file becomes a sound macro when it is offered. */
export function OutilMacroSon (app) {
  Outil.call(this, app, 'MacroSon', toolIds.MacroSon)
}
extendOutil(OutilMacroSon, {})
