// The updater's steps answer the services' one result type: a value, or the
// text that says why there is none, which the service passes on to the page.
#pragma once

#include "../rules.h"

namespace wshell::updater {

template <class T>
using Outcome = gtk::rules::Result<T>;

// A step with nothing to answer but success.
struct Done {};

}  // namespace wshell::updater
