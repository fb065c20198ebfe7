/**
 * Base of every tool. toolName is its text key and its button's name; toolIndex its stable id
 * (-1 for tools always available). A pointing tool ('pointage') stays selected and receives the
 * figure's pointer events; a command ('commande') acts once when chosen; a mode ('mode') switches
 * a state of the editor.
 */
export default function Outil (app, toolName, toolIndex = -1, kind = 'commande') {
  this.app = app
  this.toolName = toolName
  this.toolIndex = toolIndex
  this.kind = kind
}

Outil.prototype = {
  constructor: Outil,

  /** True when the editor's level offers the tool. */
  activationValide () {
    return this.app.outilDisponible(this.toolIndex)
  },

  select () {},
  deselect () {},
  execute () {},
  // A mode's state, for its button
  estActif () {
    return false
  },
  onDown () {},
  onMove () {},
  onUp () {}
}

/** Makes Child a tool class deriving from Parent (Outil by default). */
export function extendOutil (Child, methods, Parent = Outil) {
  Child.prototype = Object.create(Parent.prototype)
  Object.assign(Child.prototype, methods, { constructor: Child })
  return Child
}
