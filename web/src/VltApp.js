// The editor: one figure's document, its drawing, tools, top bar, dialogs and undo history.
import './styles/vlt.css'
import CVeltriscaDoc, { protoFromBytes, getProtoBytes } from './objets/CVeltriscaDoc.js'
import CImage from './objets/CImage.js'
import CMacroSon from './objets/CMacroSon.js'
import { Dimf } from './objets/classes.js'
import Gestionnaire from './Gestionnaire.js'
import { listeDepart } from './figuresDepart.js'
import { shortcuts, matchShortcut, shortcutDecision, isDlgTextInput } from './shortcuts.js'
import { getHelpLang } from './helpLang.js'
import constantes from './kernel/constantes.js'
import { cens, isApple, notify, getExtension, readFileBytes } from './kernel/kernel.js'
import { addQueue, abortQueue } from './kernel/queue.js'
import { base64Encode } from './kernel/base64.js'
import { parseLevel, toolIds } from './kernel/niveaux.js'
import { pushFigHistory } from './kernel/historique.js'
import { callHostHook } from './hostHooks.js'
import { mimeByExtension, soundTooBigValues, getSvgText, getRasterBase64, getOdg } from './kernel/exports.js'
import { loadTextes, isRtl } from './textes/textes.js'
import TopBar, { exportTools } from './interface/TopBar.js'
import toast from './interface/toast.js'
import AvertDlg from './dialogs/AvertDlg.js'
import ConfirmDlg from './dialogs/ConfirmDlg.js'
import MacroSonDlg from './dialogs/MacroSonDlg.js'
import OutilCapt from './outils/OutilCapt.js'
import OutilPtLib from './outils/OutilPtLib.js'
import { OutilNew, OutilOpen, OutilSave, OutilExport, OutilSaveProto, OutilMacroSon } from './outils/outilsFichier.js'
import { OutilHelp, OutilOptions, OutilChoixOutils, OutilLangue, OutilMode } from './outils/outilsFigure.js'

/** Natural size of an image file; fails when the image does not decode. */
function decodeImage (blob) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob)
    const img = new Image()
    img.onload = () => {
      URL.revokeObjectURL(url)
      if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve({ width: img.naturalWidth, height: img.naturalHeight })
      else reject(new Error('image vide'))
    }
    img.onerror = () => {
      URL.revokeObjectURL(url)
      reject(new Error('image illisible'))
    }
    img.src = url
  })
}

/**
 * @param {HTMLElement} container
 * @param {Object} options the loader's checked options
 * @param {{width: number, height: number}} size
 */
export default function VltApp (container, options, size) {
  this.container = container
  this.language = options.language
  this.desktopShell = options.desktopShell
  this.local = options.local
  this.dys = options.dys
  this.displayMeasures = options.displayMeasures
  this.decimalDot = options.decimalDot
  this.zoomOnWheel = options.zoomOnWheel
  this.useLens = options.useLens
  this.autoComplete = options.autoComplete
  this.pointsAuto = options.pointsAuto
  this.levelInfo = parseLevel(options.level)
  this.dlg = []
  this.lastShortcut = null
  this.loadingQueue = null
  this.decodeImage = decodeImage
  this.dimf = new Dimf(0, 0)

  this.root = document.createElement('div')
  this.root.className = 'vltApp'
  this.root.dir = isRtl(this.language) ? 'rtl' : 'ltr'
  this.svgGlob = cens('svg', { class: 'vltSvg' })
  this.fond = this.svgGlob.appendChild(cens('rect', { x: 0, y: 0, fill: '#ffffff', class: 'vltFond' }))

  this.outils = {}
  const add = outil => {
    this.outils[outil.toolName] = outil
    this['outil' + outil.toolName] = outil
  }
  for (const Cls of [OutilCapt, OutilPtLib, OutilNew, OutilOpen, OutilSave, OutilSaveProto, OutilMacroSon, OutilHelp, OutilOptions, OutilChoixOutils, OutilLangue]) add(new Cls(this))
  for (const name of exportTools) add(new OutilExport(this, name))
  add(new OutilMode(this, 'PointsAuto', 'pointsAuto', 'setPointsAuto'))
  add(new OutilMode(this, 'Loupe', 'useLens', 'setUseLens'))
  add(new OutilMode(this, 'AutoComplete', 'autoComplete', 'setAutoComplete'))
  this.outilActif = this.outilCapt

  this.topBar = new TopBar(this)
  this.root.append(this.topBar.div, this.svgGlob)
  container.appendChild(this.root)

  this.doc = new CVeltriscaDoc()
  this.gestionnaire = new Gestionnaire(this)
  this.gestionnaire.reset()
  this.installListeners()
  this.applySize(size.width, size.height)
}

VltApp.prototype = {
  constructor: VltApp,

  installListeners () {
    const svg = this.svgGlob
    this.dragging = false
    const pos = ev => this.clientToSvg(ev.clientX, ev.clientY)
    this.listeners = [
      [svg, 'pointerdown', ev => {
        if (this.dlg.length || (ev.pointerType === 'mouse' && ev.button !== 0)) return
        ev.preventDefault()
        if (this.outilActif.onDown(pos(ev), ev.pointerType)) {
          this.dragging = true
          svg.setPointerCapture?.(ev.pointerId)
        }
      }],
      [svg, 'pointermove', ev => { if (this.dragging) this.outilActif.onMove(pos(ev)) }],
      [svg, 'pointerup', () => { if (this.dragging) { this.dragging = false; this.outilActif.onUp() } }],
      [svg, 'pointercancel', () => { if (this.dragging) { this.dragging = false; this.outilActif.onUp() } }],
      [window, 'keydown', ev => this.onKeyDown(ev)]
    ]
    // Inside the desktop program the host takes drops from native events and calls onDropFile,
    // so the page's own drop events are left alone: one drop, one action.
    if (!this.desktopShell) {
      this.listeners.push(
        [this.root, 'dragover', ev => ev.preventDefault()],
        [this.root, 'drop', ev => {
          ev.preventDefault()
          if (svg.contains(ev.target)) this.onDropFile(ev)
        }])
    }
    for (const [target, type, fn] of this.listeners) target.addEventListener(type, fn)
  },

  /** Removes the editor from its container and drops its listeners. */
  destroy () {
    for (const [target, type, fn] of this.listeners) target.removeEventListener(type, fn)
    this.stopSounds()
    for (const d of [...this.dlg]) d.destroy()
    this.topBar.destroy()
    this.root.remove()
  },

  clientToSvg (clientX, clientY) {
    const r = this.svgGlob.getBoundingClientRect()
    return { x: clientX - r.left, y: clientY - r.top }
  },

  applySize (width, height) {
    // Below the minimum size the editor keeps its size and the page scrolls.
    const w = Math.max(Math.floor(width), constantes.editorMinWidth)
    const h = Math.max(Math.floor(height), constantes.editorMinHeight)
    this.root.style.width = w + 'px'
    this.root.style.height = h + 'px'
    this.dimf = new Dimf(w, h - constantes.topBarHeight)
    this.svgGlob.setAttribute('width', this.dimf.x)
    this.svgGlob.setAttribute('height', this.dimf.y)
    this.fond.setAttribute('width', this.dimf.x)
    this.fond.setAttribute('height', this.dimf.y)
  },

  /**
   * Resizes the editor; sizes that are not finite numbers or are below 100 are refused.
   */
  resize (width, height) {
    if (!Number.isFinite(width) || !Number.isFinite(height) || width < constantes.minResize || height < constantes.minResize) {
      console.error(`resize : taille refusée (${width} × ${height})`)
      return
    }
    this.applySize(width, height)
    this.doc.listePr.positionneTout(this.dimf)
    this.doc.listePr.updateAffichage(this.dimf)
  },

  /** Aborts the pending display and loading steps. */
  abort () {
    abortQueue()
    this.loadingQueue?.abort()
  },

  outilDisponible (toolIndex) {
    return toolIndex === -1 || this.levelInfo.outils.has(toolIndex)
  },

  /** Sets the level (number, numeric text or personal set code) of the available tools. */
  setLevelValue (level) {
    this.levelInfo = parseLevel(level)
    if (!this.outilActif.activationValide()) this.selectTool(this.outilCapt)
    this.topBar.update()
  },

  selectTool (outil) {
    if (this.outilActif !== outil) {
      this.outilActif.deselect()
      this.outilActif = outil
      outil.select()
    }
    this.topBar.update()
  },

  /** A tool chosen by its button or its shortcut. */
  clickOutil (name) {
    const outil = this.outils[name]
    if (!outil || !outil.activationValide()) return
    if (outil.kind === 'pointage') this.selectTool(outil)
    else outil.execute()
  },

  onKeyDown (ev) {
    const entry = matchShortcut(shortcuts, ev, isApple)
    const now = Date.now()
    const decision = shortcutDecision({
      entry, now, last: this.lastShortcut, dlgOpen: this.dlg.length > 0, fromDlgInput: isDlgTextInput(ev.target), desktopShell: this.desktopShell
    })
    if (decision === 'none') return
    ev.preventDefault()
    this.lastShortcut = { entry, time: now }
    if (decision === 'refuse') toast({ title: 'CloseDlgFirst', type: 'warning' })
    else if (decision === 'run') this.clickOutil(entry.outil)
  },

  /** Runs the action at once, or after "AvertDirty" when the figure has unsaved changes. */
  confirmIfDirty (action) {
    if (this.doc.isDirty) new ConfirmDlg(this, 'AvertDirty', action)
    else action()
  },

  helpUrl () {
    const base = typeof this.local === 'string' && this.local ? this.local : './'
    return `${base}aide/${getHelpLang(this.language)}/index.html`
  },

  /** Loads the standard texts of a language and shows the editor in it. */
  setLanguage (language) {
    return addQueue(async () => {
      await loadTextes(language)
      this.language = language
      this.root.dir = isRtl(language) ? 'rtl' : 'ltr'
      this.topBar.updateTexts()
    })
  },

  stopSounds () {
    for (const el of this.doc.listePr.col) if (el instanceof CMacroSon) el.stop()
  },

  /**
   * Makes a document the current one: keeps a replaced figure with unsaved changes in the
   * history, stops the sounds, removes the old drawing, computes the new figure, queues its
   * drawing and resets the undo history, the tool under way and the tool bar.
   */
  installDoc (doc) {
    const old = this.doc
    if (old.isDirty) {
      try {
        pushFigHistory(localStorage, base64Encode(this.getByteArrayCode()), Date.now())
      } catch (e) {
        console.error('Historique des figures non enregistré', e)
      }
    }
    this.stopSounds()
    old.listePr.removeAffichage()
    this.doc = doc
    doc.isDirty = false
    doc.listePr.decimalDot = this.decimalDot
    doc.listePr.positionneTout(this.dimf)
    this.affichage = addQueue(() => {
      if (this.doc === doc) doc.listePr.creeAffichage(this.svgGlob, this.dimf)
    })
    this.gestionnaire.reset()
    this.outilActif.deselect()
    this.selectTool(this.outilCapt)
  },

  /** A new figure of a figData description. */
  nouvelleFigure (figData) {
    this.installDoc(new CVeltriscaDoc(listeDepart(figData, this.dimf)))
  },

  /**
   * Reads bytes as a figure document and makes it current, then calls onOK. An unreadable figure
   * shows its error in a message box and the current figure stays.
   * @returns {boolean} whether the figure was read
   */
  resetFromByteArray (bytes, onOK) {
    let doc
    try {
      doc = CVeltriscaDoc.fromBytes(bytes)
    } catch (e) {
      new AvertDlg(this, e.message)
      return false
    }
    this.installDoc(doc)
    if (typeof onOK === 'function') onOK()
    return true
  },

  /** Opens a figure through the browser's file input (no host open hook). */
  openWithFileInput () {
    const input = document.createElement('input')
    input.type = 'file'
    input.accept = '.vtj'
    input.hidden = true
    input.addEventListener('change', async () => {
      const file = input.files?.[0]
      input.remove()
      if (!file) return
      try {
        const bytes = await readFileBytes(file)
        this.resetFromByteArray(bytes, () => callHostHook(this, 'resetDocument'))
      } catch (e) {
        new AvertDlg(this, 'LectureErr')
      }
    })
    this.root.appendChild(input)
    input.click()
  },

  /**
   * Handles a dropped file (the first of the drop): a figure, a construction, an image or a sound.
   * @param {{dataTransfer: {files: ArrayLike<File>}, clientX: number, clientY: number,
   *   preventDefault?: Function, stopPropagation?: Function}} event
   * @returns {Promise<void>} settles when the drop has been handled (a dialog may still be open)
   */
  async onDropFile (event) {
    const files = event?.dataTransfer?.files
    if (!files || files.length === 0) return
    this.selectTool(this.outilCapt)
    event.preventDefault?.()
    event.stopPropagation?.()
    const file = files[0]
    const ext = getExtension(file.name)
    const pos = this.clientToSvg(event.clientX ?? 0, event.clientY ?? 0)
    const type = file.type ?? ''
    try {
      if (ext === 'vtj') {
        const bytes = await readFileBytes(file)
        const load = () => this.resetFromByteArray(bytes, () => callHostHook(this, 'resetDocument'))
        this.confirmIfDirty(load)
      } else if (ext === 'vtc') {
        if (this.outilDisponible(toolIds.SaveProto)) await this.addProtoFromFile(file)
        else new AvertDlg(this, 'protoToolUnavailable')
      } else if (['png', 'jpg', 'jpeg', 'gif'].includes(ext)) {
        await this.addImage(file, ext, pos)
      } else if (type.startsWith('audio/') || Object.hasOwn(mimeByExtension, ext)) {
        const mime = type.startsWith('audio/') ? type : mimeByExtension[ext]
        this.offerSoundMacro(file, mime, pos)
      } else {
        new AvertDlg(this, 'TypeFichierInconnu', { ext: ext || file.name })
      }
    } catch (e) {
      notify(e)
      new AvertDlg(this, 'LectureErr')
    }
  },

  async addImage (file, ext, pos) {
    const mime = ext === 'png' ? 'image/png' : ext === 'gif' ? 'image/gif' : 'image/jpeg'
    const bytes = await readFileBytes(file)
    let size
    try {
      size = await this.decodeImage(new Blob([bytes], { type: mime }))
    } catch {
      new AvertDlg(this, 'ImageErr')
      return
    }
    // A large image is reduced to fit in the drawing.
    const k = Math.min(1, (this.dimf.x * 0.8) / size.width, (this.dimf.y * 0.8) / size.height)
    const liste = this.doc.listePr
    const img = liste.add(new CImage(liste, pos.x, pos.y, size.width * k, size.height * k, mime, bytes))
    img.positionne(false, this.dimf)
    img.creeAffichage(this.svgGlob, this.dimf)
    this.gestionnaire.enregistreFigureEnCours('Image')
  },

  offerSoundMacro (file, mime, pos) {
    if (!this.outilDisponible(toolIds.MacroSon)) {
      new AvertDlg(this, 'soundToolUnavailable')
      return
    }
    if (file.size > constantes.maxSoundSize) {
      new AvertDlg(this, 'soundTooBig', soundTooBigValues())
      return
    }
    const titre = file.name.replace(/\.[^.]*$/, '')
    new MacroSonDlg(this, titre, async intitule => {
      try {
        const bytes = await readFileBytes(file)
        const liste = this.doc.listePr
        const macro = liste.add(new CMacroSon(liste, pos.x, pos.y, intitule, mime, bytes))
        macro.positionne(false, this.dimf)
        macro.creeAffichage(this.svgGlob, this.dimf)
        this.gestionnaire.enregistreFigureEnCours('MacroSon')
      } catch (e) {
        notify(e)
        new AvertDlg(this, 'LectureErr')
      }
    })
  },

  /**
   * Adds the construction of a file to the figure's constructions.
   * @returns {Promise<boolean>} whether it was added
   */
  async addProtoFromFile (file) {
    let proto
    try {
      proto = protoFromBytes(await readFileBytes(file))
    } catch (e) {
      console.error(e)
      new AvertDlg(this, 'FichierErr')
      return false
    }
    this.doc.tablePrototypes.push(proto)
    this.doc.isDirty = true
    return true
  },

  /** The figure file's bytes of the whole figure. */
  getByteArrayCode () {
    this.doc.largeur = this.dimf.x
    this.doc.hauteur = this.dimf.y
    return this.doc.getBytes()
  },

  /** The construction file's bytes of a construction of tablePrototypes. */
  getProtoByteArrayCode (index) {
    const proto = this.doc.tablePrototypes[index]
    if (!proto) throw new Error(`Construction ${index} inexistante`)
    return getProtoBytes(proto)
  },

  /**
   * The data of an export: "png" or "jpeg" (Base64 without prefix), "svg" (the document's text),
   * "odg" (the archive as a Blob).
   * @param {string} type
   * @param {{scale?: number}} options
   * @param {Function} callback
   */
  getBase64ImageData (type, options, callback) {
    const t = String(type).toLowerCase()
    const fail = e => {
      notify(e)
      toast({ title: 'Export', message: e.message, type: 'error' })
    }
    if (t === 'svg') return callback(getSvgText(this))
    if (t === 'png' || t === 'jpeg' || t === 'jpg') return void getRasterBase64(this, t === 'png' ? 'png' : 'jpeg', options ?? {}).then(callback, fail)
    if (t === 'odg') return void getOdg(this).then(callback, fail)
    fail(new Error(`Type d’export inconnu : ${type}`))
  }
}

