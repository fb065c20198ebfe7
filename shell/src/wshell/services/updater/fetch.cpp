/*
 * Downloads one URL with libcurl and passes the body to a sink piece by piece, so nothing here has
 * to hold a whole package. fetch sets up a handle, blocks in curl_easy_perform, and turns the
 * result into a Result. Meanwhile libcurl calls on_body, which shares a Transfer with fetch: it
 * counts the bytes, calls the sink and records why it stopped. fetch reads that record before
 * libcurl's own code. fetch_text is fetch with a sink that appends to a string.
 */
#include "fetch.h"

#include <curl/curl.h>

#include <memory>

namespace wshell::services::updater {
namespace {

// The static runs curl_global_init once, even when several workers arrive together, and a failed
// start is remembered rather than tried again.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct Transfer {
    const FetchOptions* options;
    const Sink* sink;
    std::uint64_t received = 0;
    std::optional<std::string> stopped;  // why the sink or the limit ended it
};

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The piece is counted before it is handed on, so the sink never sees a byte past the limit.
    // With max_bytes 1048576, a body of exactly that size passes and one byte more ends the
    // transfer.
    t->received += n;
    if (t->received > t->options->max_bytes) {
        t->stopped = t->options->what + " is larger than " + std::to_string(t->options->max_bytes) + " bytes";
        return 0;
    }
    // libcurl is C code, so an exception must not travel through it; its text becomes the reason
    // for stopping instead. Returning a count other than n is what makes libcurl abort.
    try {
        if (auto error = (*t->sink)({reinterpret_cast<const std::uint8_t*>(data), n})) {
            t->stopped = std::move(*error);
            return 0;
        }
    } catch (const std::exception& e) {
        t->stopped = e.what();
        return 0;
    }
    return n;
}

}  // namespace

Result<void> fetch(const std::string& url, const FetchOptions& options, const Sink& sink) {
    auto fail = [&](const std::string& why) {
        return wshell::fail(options.what + " could not be fetched from " + url + ": " + why);
    };
    if (!curl_ready()) return fail("libcurl did not start");
    Easy easy(curl_easy_init());
    if (!easy) return fail("libcurl did not start");
    CURL* c = easy.get();
    // Starts empty, so that `*error` later tells whether libcurl wrote a detailed message or only
    // its code is available.
    char error[CURL_ERROR_SIZE] = "";
    Transfer transfer{&options, &sink};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which would disturb the other threads of
    // the process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // HTTPS only, the first address and every redirection alike.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) {
        curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    // Zero means no limit to libcurl, which is how the package download turns the total timeout
    // off.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.stall_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
    // A declared length over the limit ends the transfer before the body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    // Makes an HTTP status of 400 or above an error; otherwise the server's error page would reach
    // the sink as if it were the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(c);
    // Comes before the look at rc: after on_body stops a transfer, libcurl reports just a write
    // error, while `stopped` holds the real reason.
    if (transfer.stopped) return wshell::fail(*transfer.stopped);
    if (rc == CURLE_FILESIZE_EXCEEDED)
        return wshell::fail(options.what + " is larger than " + std::to_string(options.max_bytes) + " bytes");
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        return fail(std::string("an address that is not HTTPS was refused (") + (*error ? error : curl_easy_strerror(rc)) + ")");
    if (rc != CURLE_OK) return fail(*error ? error : curl_easy_strerror(rc));
    return {};
}

Result<std::string> fetch_text(const std::string& url, const FetchOptions& options) {
    std::string body;
    auto done = fetch(url, options, [&body](std::span<const std::uint8_t> piece) -> std::optional<std::string> {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return std::nullopt;
    });
    // On failure the part of the body already collected is dropped with `body`.
    if (!done) return done.failure();
    return body;
}

}  // namespace wshell::services::updater
