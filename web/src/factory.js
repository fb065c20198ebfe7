// The class registry: every class name that a figure file may hold, mapped to its class.
import CPointLibre from './objets/CPointLibre.js'
import CRepere from './objets/CRepere.js'
import CLongueurUnite from './objets/CLongueurUnite.js'
import CImage from './objets/CImage.js'
import CMacroSon from './objets/CMacroSon.js'
import CPrototype from './objets/CPrototype.js'

const factory = Object.freeze({ CPointLibre, CRepere, CLongueurUnite, CImage, CMacroSon, CPrototype })

export default factory
