#pragma once

namespace vlt {

// Start-up and run: decides on the single running instance, sets up the log,
// registers the commands, the setup hook and the services, builds the
// application context on its own thread and runs the event loop. Returns the
// process's exit status (0 after the last window has closed, 101 on a fatal
// start-up error).
int run();

}  // namespace vlt
