// Behind no wall: the GTK glue may include all of it.
#include <gtk/gtk.h>
#include "internal.h"
#include "../../lib/planted.cpp"
