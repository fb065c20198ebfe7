/*
 * Carries figure files named on a command line to the page. The first launch enters through
 * setup_hook and later ones through on_second_instance; both select the files by extension and
 * pass them to hand_over_files. That function queues them or emits an event, depending on a flag
 * that take_pending_files sets. The queue and the flag share one mutex, which fixes the order
 * between a delivery and the page's first pull.
 */
#include "lib/opened_files.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "lib/command_line.h"
#include "lib/file_url.h"
#include "lib/path_join.h"
#include "wshell/process.h"
#include "wshell/json_text.h"
#include "wshell/text.h"

namespace vlt {

bool is_figure_file(std::string_view path) {
    // The name as text: bytes that are not UTF-8 become U+FFFD, which no
    // extension below holds.
    const std::string name = final_component(path, kPathRules).value_or("");
    auto dot = name.rfind('.');
    // A leading dot belongs to the name, so ".vtj" is refused, while "a.b.VTJ" passes with the
    // extension "VTJ".
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    // Only ASCII letters lower-case to the letters of "vtj" and "vtc" (the
    // non-ASCII ones that lower-case to ASCII are 'K' KELVIN SIGN and 'İ'), so
    // an ASCII fold gives the Unicode result here.
    if (ext.size() != 3) return false;
    std::string low;
    for (char c : ext) low += wshell::ascii_lower(c);
    return low == "vtj" || low == "vtc";
}

std::vector<std::string> select_opened_files(const std::vector<std::string>& candidates, const std::string& base) {
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        if (!is_figure_file(c)) continue;
        // Relative names are joined to the folder of the launch that sent them, which may differ
        // from this process's own.
        out.push_back(wshell::to_valid_utf8(path::is_absolute(c) ? c : path::join(base, c)));
    }
    return out;
}

std::vector<std::string> parse_forwarded_command_line(const std::vector<std::string>& args, const std::string& cwd) {
    return select_opened_files(parse_command_line(args).file_args, cwd);
}

void hand_over_files(wshell::App& app, std::vector<std::string> batch) {
    if (batch.empty()) return;
    auto* state = app.try_state<PendingFilesLock>();
    if (!state) return;
    // Held through the emit as well: were it released after reading the flag, a first pull could
    // slip in between and leave a batch in a queue already emptied.
    std::lock_guard lock(state->mutex);
    PendingFiles& p = state->pending;
    // Appending keeps earlier batches ahead of later ones until the page pulls them.
    if (!p.frontend_listening) {
        p.files.insert(p.files.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        return;
    }
    std::string payload = wshell::json_text(batch);
    if (auto sent = app.emit("open-files", payload); !sent)
        std::cerr << "impossible d'envoyer les fichiers à ouvrir au js : " << sent.error() << '\n';
}

void focus_main_window(wshell::App& app) {
    wshell::Window* w = app.window("main");
    if (!w) return;
    w->unminimize();
    w->show();
    w->set_focus();
}

void hand_over_command_line(wshell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
    hand_over_files(app, parse_forwarded_command_line(args, cwd));
}

void setup_hook(wshell::App& app) { hand_over_command_line(app, wshell::process_arguments(), wshell::working_folder()); }

void on_second_instance(wshell::App& app, std::vector<std::string> args, std::string cwd) {
    hand_over_files(app, parse_forwarded_command_line(args, cwd));
    // Runs even when no file was selected, so a plain second launch still brings the window
    // forward.
    focus_main_window(app);
}

std::vector<std::string> take_pending_files(wshell::App& app) {
    auto* state = app.try_state<PendingFilesLock>();
    if (!state) return {};
    std::lock_guard lock(state->mutex);
    // Set under the same lock that empties the queue: a batch handed over before this point is in
    // the returned list, and one after it goes out as an event. Later pulls find the queue empty.
    state->pending.frontend_listening = true;
    return std::exchange(state->pending.files, {});
}

}  // namespace vlt
