// Figure (.vtj) and construction (.vtc) files that the system asks the
// program to open, from the first launch's command line or a later launch's,
// delivered to the page exactly once: queued until the page first asks for
// them (get_pending_files), sent as the event "open-files" from then on.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wshell/wshell.h"

namespace vlt {

struct PendingFiles {
    std::vector<std::string> files;  // absolute paths, in arrival order
    bool frontend_listening = false;  // set by the first pull, never cleared
};

// The managed state: every queue-or-send decision is taken under `mutex`.
struct PendingFilesLock {
    std::mutex mutex;
    PendingFiles pending;
};

// Figure or construction file name: the final component's extension (after
// its last dot, that dot not leading the name) is "vtj" or "vtc" in any case.
bool is_figure_file(std::string_view path);

// The figure files among the candidates, joined to `base` when relative
// (POSIX rules, no disk access), as valid UTF-8 text; in candidate order.
std::vector<std::string> select_opened_files(const std::vector<std::string>& candidates, const std::string& base);

// A later launch's argument list (program path first): its log options are
// consumed and ignored; the rest is selected against its working folder.
std::vector<std::string> parse_forwarded_command_line(const std::vector<std::string>& args, const std::string& cwd);

// Queues the batch while no page listens, else emits "open-files" with it
// (under the lock). An empty batch does nothing.
void hand_over_files(wshell::App& app, std::vector<std::string> batch);

// Brings window "main" forward: out of the taskbar, shown, focused.
void focus_main_window(wshell::App& app);

// The setup hook: this process's own command line, against its working folder.
void setup_hook(wshell::App& app);
// Its body, for a given argument list (program path first) and folder.
void hand_over_command_line(wshell::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The single-instance callback for a later launch.
void on_second_instance(wshell::App& app, std::vector<std::string> args, std::string cwd);

// The body of get_pending_files: switches to sending and moves the queue out.
// Returns nothing when the state is not managed (the caller reports that).
std::vector<std::string> take_pending_files(wshell::App& app);


}  // namespace vlt
