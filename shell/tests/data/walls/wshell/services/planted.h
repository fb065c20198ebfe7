#include <webkit2/webkit2.h>  // breaks
#include <libsoup/soup.h>  // breaks
#include "../gtk/internal.h"  // breaks
#include <gtk/gtk.h>  // breaks
#include "rules.h"
