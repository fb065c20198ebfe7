#include "wshell.h"

namespace wshell {

Responder::Responder(Finish finish) : finish_(std::move(finish)) {}

Responder::~Responder() {
    if (finish_) finish_(false, "the call was dropped without an answer");
}

void Responder::resolve(std::string json) {
    if (auto f = std::exchange(finish_, nullptr)) f(true, std::move(json));
}

void Responder::reject(std::string text) {
    if (auto f = std::exchange(finish_, nullptr)) f(false, std::move(text));
}

}  // namespace wshell
