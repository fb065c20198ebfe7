// A window shell without windows, for tests of code that takes a wshell::App:
// events go nowhere, tasks run at once. Tests override what they watch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wshell/wshell.h"

class BaseFakeApp : public wshell::App {
public:
    const wshell::Context& context() const override { return context_; }
    wshell::Result<void> emit(std::string_view, std::string_view) override { return {}; }
    wshell::Result<void> emit_to(std::string_view, std::string_view, std::string_view) override { return {}; }
    void listen(std::string, wshell::EventListener) override {}
    wshell::Window* window(std::string_view) override { return nullptr; }
    void spawn(std::function<void()> task) override { task(); }
    void run_on_main(std::function<void()> task) override { task(); }
    void exit(int) override {}

    wshell::Context context_;
};
