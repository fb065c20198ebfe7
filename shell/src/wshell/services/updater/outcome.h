// The updater's steps answer the services' one result type: a value, or the
// text that says why there is none, which the service passes on to the page.
#pragma once

#include <optional>
#include <string>

#include "../rules.h"

namespace wshell::updater {

// The updater's steps still use the shape they were written against (a value
// or the text), not yet wshell::Result.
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
