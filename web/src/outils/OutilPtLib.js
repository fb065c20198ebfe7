import Outil, { extendOutil } from './Outil.js'
import CPointLibre from '../objets/CPointLibre.js'
import { toolIds } from '../kernel/niveaux.js'

/** The free point tool: a click creates a named free point. */
export default function OutilPtLib (app) {
  Outil.call(this, app, 'PtLib', toolIds.PtLib, 'pointage')
}

extendOutil(OutilPtLib, {
  onDown (pos) {
    const app = this.app
    const liste = app.doc.listePr
    const pt = liste.add(new CPointLibre(liste, liste.genereNomPoint(), pos.x, pos.y))
    pt.positionne(false, app.dimf)
    pt.creeAffichage(app.svgGlob, app.dimf)
    app.gestionnaire.enregistreFigureEnCours('PtLib')
    return false
  }
})
