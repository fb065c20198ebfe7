// The updater's network: HTTPS GET with libcurl, peer and host verified,
// redirects followed only to HTTPS, within time and size limits. Blocking:
// the service runs it on the shell's workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "../../result.h"

namespace wshell::services::updater {

struct FetchOptions {
    // The certificate authorities trusted: the system's store when not set,
    // else only those of this file (the test programs' own authority).
    std::optional<std::string> ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    // The whole transfer; zero: no limit (a package on a slow line), the
    // stall limit still applies.
    std::chrono::milliseconds total_timeout{30'000};
    // A transfer slower than stall_bytes per second for stall_time ends.
    long stall_bytes = 1024;
    std::chrono::seconds stall_time{30};
    std::uint64_t max_bytes = 1 << 20;
    // What the text names in errors ("the release manifest", "the update package").
    std::string what = "the download";
};

// Hands each piece of the body to `sink`; a sink that answers an error
// text ends the transfer with it.
using Sink = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

Result<void> fetch(const std::string& url, const FetchOptions& options, const Sink& sink);

// The whole body as text (the manifest).
Result<std::string> fetch_text(const std::string& url, const FetchOptions& options);

}  // namespace wshell::services::updater
