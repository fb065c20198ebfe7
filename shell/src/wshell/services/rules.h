// The services' pure rules: reading a page's arguments, the dialogs' filters,
// names and answers, the window-state file, and the drop payloads. Data in,
// data out; no GTK here, so a table of cases tests each rule.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../config.h"
#include "../logging.h"

namespace wshell::gtk::rules {

using json = nlohmann::json;

// A value, or the text that rejects the call.
template <class T>
struct Result {
    std::optional<T> value;
    std::string error;
    static Result fail(std::string text) { return {std::nullopt, std::move(text)}; }
};

// The arguments of operation `key`: a JSON object (an empty body is {}).
Result<json> object_args(std::string_view key, const std::string& body, bool raw_bytes);

// The one wording of an argument refused: "invalid argument `<name>` for
// `<key>`: expected <expected>".
std::string invalid_argument(std::string_view key, std::string_view name, std::string_view expected);

// The text argument `name`; nothing when it is absent or not a text.
std::optional<std::string> text_arg(const json& args, const char* name);

// ---- dialogs ----

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" is every file
};

struct OpenRequest {
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> default_path;
};

struct SaveRequest {
    std::string title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

enum class Role { Yes, No, Cancel };
struct Button {
    Role role;
    std::string label;
};
enum class MessageKind { Info, Warning, Error };

struct MessageRequest {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    std::vector<Button> buttons;  // in the order yes, no, cancel; never empty
};

inline constexpr std::string_view kDefaultButton = "OK";

Result<OpenRequest> parse_open(const json& args);
Result<SaveRequest> parse_save(const json& args);
Result<MessageRequest> parse_message(const json& args);

// The file-name pattern of one extension, in any letter case:
// "vtj" -> "*.[vV][tT][jJ]"; "*" -> "*".
std::string extension_pattern(std::string_view extension);

// A name typed without an extension gets the chosen filter's first one,
// unless that filter takes every file.
std::string complete_extension(const std::string& path, const FileFilter& chosen);

// The label answered for the button used; closing the dialog (no role)
// answers the cancel label, else the no label, else nothing.
std::optional<std::string> message_answer(const std::vector<Button>& buttons, std::optional<Role> used);

// A label shown as it is written: GTK reads "_" as a mnemonic mark.
std::string literal_label(std::string_view label);

// ---- logging ----

struct PageRecord {
    logging::Level level;
    std::string message;
    std::optional<std::string> location;
};
Result<PageRecord> parse_log(const json& args);

// ---- web-view windows ----

// {label, url (a path of the shell's own origin), title, width?, height?}
Result<WindowConfig> parse_webview_window(const json& args);

// ---- window state ----

struct WindowState {
    int x = 0, y = 0;
    int width = 0, height = 0;  // of the window's content, as gtk_window_resize takes it
    bool maximized = false;
    bool operator==(const WindowState&) const = default;
};
using StateMap = std::map<std::string, WindowState, std::less<>>;

inline constexpr std::string_view kStateFileName = ".window-state.json";

// Unreadable text gives an empty map; an entry that is not a full record is
// left out.
StateMap parse_state_file(std::string_view text);
std::string state_file_text(const StateMap& states);

// `stored` with the properties named by `flags` taken from `now`.
WindowState merge_state(const WindowState& stored, const WindowState& now, unsigned flags);

struct Rect {
    int x, y, width, height;
};
// Whether a window placed as `state` shows on one of the monitors.
bool lies_on_a_screen(const WindowState& state, const std::vector<Rect>& monitors);

// ---- drops ----

// {"paths": [...], "position": {"x": .., "y": ..}} in CSS pixels of the page.
std::string drop_payload(const std::vector<std::string>& paths, double x, double y, double zoom);

}  // namespace wshell::gtk::rules
