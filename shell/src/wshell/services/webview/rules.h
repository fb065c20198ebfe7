// The web-view service's rules: windows that pages create, and the payloads
// of native file drops.
#pragma once

#include <string>
#include <vector>

#include "../rules.h"
#include "../../config.h"

namespace wshell::services::webview {

// {label, url (a path of the shell's own origin), title, width?, height?}
Result<WindowConfig> parse_webview_window(const json& args);

// {"paths": [...], "position": {"x": .., "y": ..}} in CSS pixels of the page.
std::string drop_payload(const std::vector<std::string>& paths, double x, double y, double zoom);

}  // namespace wshell::services::webview
