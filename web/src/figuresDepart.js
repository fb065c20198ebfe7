// The start figures that a figData option describes.
import CListeObjets, { UniteAngle } from './objets/CListeObjets.js'
import CPointLibre, { MotifPoint } from './objets/CPointLibre.js'
import CRepere, { Graduations } from './objets/CRepere.js'
import CLongueurUnite from './objets/CLongueurUnite.js'
import { Color } from './objets/classes.js'

export const figTypes = ['unity', 'orthonormal']

/**
 * Checks a figData option.
 * @returns {string|null} the error text, or null when it is valid
 */
export function figDataError (figData) {
  if (figData === null || typeof figData !== 'object' || Array.isArray(figData)) return 'figData doit être un objet'
  if (!figTypes.includes(figData.type)) return `figData.type doit valoir "unity" ou "orthonormal" (reçu ${JSON.stringify(figData.type)})`
  if (figData.unity !== undefined && typeof figData.unity !== 'string') return 'figData.unity doit être un texte'
  if (figData.datarep !== undefined && (figData.datarep === null || typeof figData.datarep !== 'object')) return 'figData.datarep doit être un objet'
  return null
}

/**
 * The object list of a new figure.
 * @param {{type: string, unity?: string, datarep?: Object}} figData
 * @param {{x: number, y: number}} dimf size of the drawing area
 * @returns {CListeObjets}
 */
export function listeDepart (figData, dimf) {
  const liste = new CListeObjets()
  liste.uniteAngle = figData.unity === 'deg' ? UniteAngle.degre : UniteAngle.radian
  if (figData.type === 'orthonormal') {
    const rep = figData.datarep ?? {}
    const unite = 40
    // Origin on a grid node near the centre, so that the window shows all four quadrants
    const o = liste.add(new CPointLibre(liste, 'O', Math.round(dimf.x / 2 / unite) * unite, Math.round(dimf.y / 2 / unite) * unite,
      new Color(60, 60, 60), MotifPoint.rond))
    o.decX = -16
    o.decY = 18
    liste.add(new CRepere(liste, o, unite, {
      quadHor: Boolean(rep.quadhor),
      quadVer: Boolean(rep.quadver),
      pointilles: Boolean(rep.grid),
      avecVecteurs: Boolean(rep.withvect),
      graduations: rep.grad === 'simple' ? Graduations.simple : Graduations.aucune
    }))
  } else {
    const y = Math.max(40, dimf.y - 40)
    const a = liste.add(new CPointLibre(liste, '', 30, y, new Color(90, 90, 90), MotifPoint.rond))
    const b = liste.add(new CPointLibre(liste, '', 130, y, new Color(90, 90, 90), MotifPoint.rond))
    liste.add(new CLongueurUnite(liste, a, b))
  }
  return liste
}
