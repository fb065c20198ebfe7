#include <cstdio>
#include <exception>

#include "wshell.h"

namespace wshell {

Responder::Responder(Finish finish) : finish_(std::move(finish)) {}

Responder::Responder(Responder&& other) noexcept : finish_(std::exchange(other.finish_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        drop();
        finish_ = std::exchange(other.finish_, nullptr);
    }
    return *this;
}

Responder::~Responder() { drop(); }

// Rejects an unanswered call. Delivering the answer may need memory (it is
// queued for the main loop); when even that fails, the error stream is all
// that is left, and nothing may leave a destructor.
void Responder::drop() noexcept {
    auto f = std::exchange(finish_, nullptr);
    if (!f) return;
    try {
        f(false, "the call was dropped without an answer");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "réponse perdue : %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "réponse perdue\n");
    }
}

void Responder::resolve(std::string json) {
    if (auto f = std::exchange(finish_, nullptr)) f(true, std::move(json));
}

void Responder::reject(std::string text) {
    if (auto f = std::exchange(finish_, nullptr)) f(false, std::move(text));
}

}  // namespace wshell
