// Figures built in code, holding one object of every stored class.
import CVeltriscaDoc from '../../src/objets/CVeltriscaDoc.js'
import CListeObjets, { UniteAngle } from '../../src/objets/CListeObjets.js'
import CPointLibre, { MotifPoint } from '../../src/objets/CPointLibre.js'
import CRepere, { Graduations } from '../../src/objets/CRepere.js'
import CLongueurUnite from '../../src/objets/CLongueurUnite.js'
import CImage from '../../src/objets/CImage.js'
import CMacroSon from '../../src/objets/CMacroSon.js'
import CPrototype from '../../src/objets/CPrototype.js'
import { Color } from '../../src/objets/classes.js'

// A 1 × 1 PNG
export const pngBytes = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), c => c.charCodeAt(0))

export function makeProto (nom = 'milieu') {
  const l = new CListeObjets()
  l.add(new CPointLibre(l, 'A', 10, 20))
  l.add(new CPointLibre(l, 'B', 30, 40))
  l.add(new CPointLibre(l, 'M', 20, 30, new Color(0, 0, 255), MotifPoint.rond))
  return new CPrototype(null, nom, 'Le milieu de deux points', 2, l)
}

export function makeDoc () {
  const liste = new CListeObjets()
  liste.uniteAngle = UniteAngle.degre
  liste.decimalDot = false
  const o = liste.add(new CPointLibre(liste, 'O', 400, 300, new Color(60, 60, 60), MotifPoint.rond))
  liste.add(new CRepere(liste, o, 40, { quadHor: true, quadVer: true, pointilles: false, avecVecteurs: true, graduations: Graduations.simple }))
  const a = liste.add(new CPointLibre(liste, 'A', 100.25, 200.5))
  const b = liste.add(new CPointLibre(liste, 'B', 180, 200.5))
  b.masque = true
  b.tag = 'étiquette'
  liste.add(new CLongueurUnite(liste, a, b))
  liste.add(new CImage(liste, 10, 10, 32, 32, 'image/png', pngBytes))
  liste.add(new CMacroSon(liste, 20, 400, 'Écouter', 'audio/ogg', Uint8Array.from([79, 103, 103, 83, 0, 2])))
  const doc = new CVeltriscaDoc(liste)
  doc.largeur = 800
  doc.hauteur = 556
  doc.tablePrototypes.push(makeProto('milieu'), makeProto('triangle'))
  return doc
}
