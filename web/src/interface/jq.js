// jQuery, made global first: the jQuery UI modules and Touch Punch find it as the global jQuery.
import $ from 'jquery'

globalThis.jQuery = $

export default $
