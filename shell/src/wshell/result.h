// The one shape of an answer that can fail, in the window shell and the
// program alike: a value, or the text that says why there is none (the text
// a page, a log line or the error stream shows as it is). Modelled on
// std::expected, which this compiler's library does not have yet.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace wshell {

// The failure, before it becomes a Result of whatever type the function
// returns: `return fail("no such window");`.
struct Failure {
    std::string text;
};
inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // The value; asking for a value that is not there is a fault of the
    // caller, reported with the failure's text.
    T& value() & { return check(), std::get<0>(state_); }
    const T& value() const& { return check(), std::get<0>(state_); }
    T&& value() && { return check(), std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& other) const& {
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(other));
    }

    // The failure's text; empty when there is a value.
    const std::string& error() const {
        static const std::string none;
        return has_value() ? none : std::get<1>(state_).text;
    }
    // The failure itself, to pass on from a function of another result type.
    Failure failure() const { return Failure{error()}; }

private:
    void check() const {
        if (!has_value()) throw std::logic_error("no value: " + std::get<1>(state_).text);
    }
    std::variant<T, Failure> state_;
};

// Success without a value (`return {};`), or the failure's text.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.text)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    void value() const {
        if (error_) throw std::logic_error("no value: " + *error_);
    }
    const std::string& error() const {
        static const std::string none;
        return error_ ? *error_ : none;
    }
    Failure failure() const { return Failure{error()}; }

private:
    std::optional<std::string> error_;
};

}  // namespace wshell
