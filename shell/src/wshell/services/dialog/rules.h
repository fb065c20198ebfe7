// The dialogs' rules: what a page may ask of the open, save and message
// dialogs, the filters' patterns and the answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../rules.h"

namespace wshell::services::dialog {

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

}  // namespace wshell::services::dialog
