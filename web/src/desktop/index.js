// The start page's one module: the desktop bridge around the editor in container "main".
import './desktop.css'
import { startBridge } from './startup.js'

startBridge({ search: location.search, devBuild: import.meta.env.DEV })
