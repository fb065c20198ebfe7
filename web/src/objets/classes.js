// Classes are a constructor plus a method table; a class names itself and its parent by string,
// and the class name is what the figure file stores.

/**
 * Makes Child derive from Parent and adds the methods.
 * @param {Function} Child
 * @param {Function|null} Parent
 * @param {string} className
 * @param {Object} methods
 */
export function defineClass (Child, Parent, className, methods = {}) {
  Child.prototype = Object.create(Parent ? Parent.prototype : Object.prototype)
  // Descriptors, not values: the table may hold getters.
  Object.defineProperties(Child.prototype, Object.getOwnPropertyDescriptors(methods))
  Object.assign(Child.prototype, {
    constructor: Child,
    className,
    superClassName: Parent ? Parent.prototype.className : ''
  })
  return Child
}

/** An RGB colour (0 to 255 each) with an opacity from 0 to 1. */
export function Color (r = 0, g = 0, b = 0, opacity = 1) {
  this.r = r
  this.g = g
  this.b = b
  this.opacity = opacity
}
Color.prototype = {
  constructor: Color,
  rgb () {
    return `rgb(${this.r},${this.g},${this.b})`
  },
  hex () {
    return '#' + [this.r, this.g, this.b].map(v => v.toString(16).padStart(2, '0')).join('')
  },
  write (oups) {
    oups.writeByte(this.r)
    oups.writeByte(this.g)
    oups.writeByte(this.b)
    oups.writeDouble(this.opacity)
  },
  read (inps) {
    this.r = inps.readByte()
    this.g = inps.readByte()
    this.b = inps.readByte()
    this.opacity = inps.readFinite()
    if (this.opacity < 0 || this.opacity > 1) throw new Error('Fichier corrompu : opacité hors de [0 ; 1]')
    return this
  }
}

/** Size of a figure's drawing area. */
export function Dimf (x = 0, y = 0) {
  this.x = x
  this.y = y
}
