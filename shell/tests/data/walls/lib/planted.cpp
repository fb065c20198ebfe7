// Fine: the standard library, the shell's interface, a pure part.
#include <string>
#include "wshell/wshell.h"
#include "../wshell/services/planted.h"
#include <glib.h>  // breaks
#include <gio/gio.h>  // breaks
#include <gdk-pixbuf/gdk-pixbuf.h>  // breaks
#include <glib-object.h>  // breaks
#include "wshell/gtk/internal.h"  // breaks
  #  include <gdk/gdkx.h>  // breaks
