#include "wshell.h"

namespace wshell {

Responder::Responder(Finish finish, BytesFinish bytes) : finish_(std::move(finish)), bytes_(std::move(bytes)) {}

Responder::~Responder() {
    if (finish_) finish_(false, "the call was dropped without an answer");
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
