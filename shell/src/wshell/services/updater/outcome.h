// A value or the text that says why there is none: what the updater's steps
// answer, and what the service passes on to the page as its error.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace wshell::updater {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error;

    static Outcome fail(std::string text) { return {std::nullopt, std::move(text)}; }
    explicit operator bool() const { return value.has_value(); }
};

// A step with nothing to answer but success.
struct Done {};

}  // namespace wshell::updater
