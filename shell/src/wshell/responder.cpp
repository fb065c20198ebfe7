#include <cstdio>
#include <exception>

#include "wshell.h"

namespace wshell {

Responder::Responder(Finish finish, BytesFinish bytes) : finish_(std::move(finish)), bytes_(std::move(bytes)) {}

Responder::Responder(Responder&& other) noexcept
    : finish_(std::exchange(other.finish_, nullptr)), bytes_(std::exchange(other.bytes_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        drop();
        finish_ = std::exchange(other.finish_, nullptr);
        bytes_ = std::exchange(other.bytes_, nullptr);
    }
    return *this;
}

Responder::~Responder() { drop(); }

// Rejects an unanswered call. Delivering the answer may need memory (it is
// queued for the main loop); when even that fails, the error stream is all
// that is left, and nothing may leave a destructor.
void Responder::drop() noexcept {
    bytes_ = nullptr;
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
    bytes_ = nullptr;
    if (auto f = std::exchange(finish_, nullptr)) f(true, std::move(json));
}

void Responder::reject(std::string text) {
    bytes_ = nullptr;
    if (auto f = std::exchange(finish_, nullptr)) f(false, std::move(text));
}

void Responder::resolve_bytes(std::vector<std::uint8_t> bytes) {
    auto finish = std::exchange(finish_, nullptr);
    auto finish_bytes = std::exchange(bytes_, nullptr);
    if (!finish) return;
    if (finish_bytes)
        finish_bytes(std::move(bytes));
    else
        finish(false, "this channel takes no answer of raw bytes");
}

}  // namespace wshell
