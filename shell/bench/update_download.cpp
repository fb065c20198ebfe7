// One download and verification of an update package by the updater's own
// code, as the program does it: prints the time it took and how much the
// resident memory grew meanwhile (peak against the start), as JSON.
//
//   vlt_update_download <package URL> <signature file> <public-key file> <CA file> <folder>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "wshell/services/updater/updater.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wshell::services::updater;
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s URL SIGNATURE PUBKEY CA FOLDER\n", argv[0]);
        return 2;
    }
    Settings settings;
    settings.key = *parse_public_key(read_file(argv[3]));
    settings.executable = std::string(argv[5]) + "/veltrisca";
    settings.package.ca_file = argv[4];
    settings.package.what = "the update package";
    settings.package.max_bytes = kPackageLimit;
    settings.package.total_timeout = std::chrono::milliseconds(0);
    Release release;
    release.url = argv[1];
    release.version_text = "bench";
    release.signature = *parse_signature(read_file(argv[2]));

    // Warm what a running program has warmed already: libcurl, libsodium
    // and the TLS library's set-up.
    (void)check_envelope(settings.key, release.signature);
    FetchOptions warm = settings.package;
    warm.max_bytes = 1;
    (void)fetch(release.url, warm, [](std::span<const std::uint8_t>) -> std::optional<std::string> { return std::nullopt; });

    const long rss_before = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    auto staged = download(settings, release);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = status_kib("VmHWM:");
    if (!staged) {
        std::fprintf(stderr, "%s\n", staged.error().c_str());
        return 1;
    }
    std::printf("{\"seconds\": %.4f, \"bytes\": %llu, \"rss_before_kib\": %ld, \"rss_peak_kib\": %ld}\n", seconds,
                static_cast<unsigned long long>(staged->size()), rss_before, peak);
    return 0;
}
