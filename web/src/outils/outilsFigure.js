// Help, the figure and application dialogs, and the three mode switches.
import Outil, { extendOutil } from './Outil.js'
import toast from '../interface/toast.js'
import OptionsDlg from '../dialogs/OptionsDlg.js'
import ChoixOutilsDlg from '../dialogs/ChoixOutilsDlg.js'
import LangueDlg from '../dialogs/LangueDlg.js'
import { callHostHook } from '../hostHooks.js'

export function OutilHelp (app) {
  Outil.call(this, app, 'Help')
}
extendOutil(OutilHelp, {
  execute () {
    const app = this.app
    if (!callHostHook(app, 'openHelp')) window.open(app.helpUrl(), '_blank', 'noopener')
  }
})

export function OutilOptions (app) {
  Outil.call(this, app, 'Options')
}
extendOutil(OutilOptions, {
  execute () {
    new OptionsDlg(this.app)
  }
})

export function OutilChoixOutils (app) {
  Outil.call(this, app, 'ChoixOutils')
}
extendOutil(OutilChoixOutils, {
  execute () {
    new ChoixOutilsDlg(this.app)
  }
})

export function OutilLangue (app) {
  Outil.call(this, app, 'Langue')
}
extendOutil(OutilLangue, {
  execute () {
    new LangueDlg(this.app)
  }
})

/**
 * A mode switch: the editor's member and the hook that receives the new state.
 */
export function OutilMode (app, toolName, member, hook) {
  Outil.call(this, app, toolName, -1, 'mode')
  this.member = member
  this.hook = hook
}
extendOutil(OutilMode, {
  estActif () {
    return Boolean(this.app[this.member])
  },
  execute () {
    const app = this.app
    app[this.member] = !app[this.member]
    callHostHook(app, this.hook, app[this.member])
    app.topBar.update()
    toast({ title: this.toolName, message: app[this.member] ? 'ModeOn' : 'ModeOff', type: 'info' })
  }
})
