// The window shell's GTK services, one factory each. The program registers
// the ones it chooses with Builder::service; "app" and "webview" are built
// in, added by the builder itself. Each answers its operations under the key
// "<service>:<operation>" once the permission check has admitted the call.
#pragma once

#include <string>
#include <vector>

#include "../wshell.h"

namespace wshell::gtk {

// "dialog": native open, save and message dialogs, modal to the calling
// window; each answers from its own response, never blocking the loop.
Service dialog_service();

// "log": records written by pages (level, message, optional location).
Service log_service();

// "fs": registered so that the services keep their order; it offers no
// operation (pages read and write files through the program's commands).
Service fs_service();

// What the window-state service keeps of a window.
inline constexpr unsigned kStateSize = 1;
inline constexpr unsigned kStatePosition = 2;
inline constexpr unsigned kStateMaximized = 4;
inline constexpr unsigned kStateAll = kStateSize | kStatePosition | kStateMaximized;

// "window-state": restores the stored size, place and maximized state of a
// window when it is created (windows whose label is in `excluded` are left
// alone) and stores them when the window closes and when the program ends,
// in <user config folder>/<identifier>/.window-state.json.
Service window_state_service(unsigned flags, std::vector<std::string> excluded);

// Stores now the state of every window that the window-state service
// follows (the process service calls it before a relaunch). Does nothing
// when that service is not registered.
void save_window_states(App& app);

// "process": relaunch (the single-instance guard is released and the window
// state saved before the new process starts, then this one ends). Exiting
// the process is never offered.
Service process_service();

// "webview": windows with their web view created by pages, and the native
// file drops of every window, sent to its page as the events
// "vlt://drag-enter", "vlt://drag-over", "vlt://drag-drop" and
// "vlt://drag-leave".
Service webview_service();

// "app": the application's name, version and identifier.
Service app_service();

}  // namespace wshell::gtk
