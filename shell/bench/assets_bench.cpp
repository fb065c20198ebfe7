// Serving every entry of a large archive through resolve_asset, against plain
// Brotli decoding of the same entries into buffers of the known plain size.
// The archive is generated here: ~30 MB of HTML pages and scripts, laid out
// like the built-in one (sorted entries, global script list, page sources).
// Prints the ratio of the two at the end.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <random>

#include "lib/assets.h"
#include "lib/hash_source.h"
#include "../tests/compress.h"

namespace {

// Times three ways of reading one generated archive: the bare lookup, the full asset answer, and
// Brotli alone. archive() builds the data on its first call and hands the same object to each
// benchmark, and one iteration walks all 601 entries, so the times per iteration can be compared.
// main builds the archive first, lets the reporter collect those times by benchmark name while
// they are printed, and then looks two of them up. The strings and vectors must not change once
// the tables point into them.
struct Generated {
    std::vector<std::string> keys, plain, compressed;
    std::string blob;
    std::vector<vlt::ArchiveEntry> entries;
    std::vector<std::string> script_text;
    std::vector<std::string_view> scripts;
    std::vector<vlt::PageHashes> pages;
    std::vector<vlt::HashSource> page_sources;
    vlt::ArchiveTables tables;
    std::size_t plain_bytes = 0;
};

// Stops at the first length that reaches size, so the text can run up to 13 bytes over: the
// longest word (8), a separator and five digits, added at size - 1. The generator is shared by
// reference, so successive calls give different text.
std::string words(std::mt19937& rng, std::size_t size) {
    static const char* kWords[] = {"figure", "point", "droite", "cercle", "segment", "const", "return",
                                   "function", "var", "let", "if", "else", "for", "de", "la", "le", "une"};
    std::string out;
    while (out.size() < size) {
        out += kWords[rng() % std::size(kWords)];
        out += rng() % 7 ? ' ' : '\n';
        // No separator follows the number, so the next word sticks to it, as in "point
        // 4213cercle".
        if (rng() % 5 == 0) out += std::to_string(rng() % 100000);
    }
    return out;
}

// Built in place and never moved: the tables hold views into its strings.
const Generated& archive() {
    static const Generated* built = [] {
        auto* p = new Generated;
        Generated& g = *p;
        std::mt19937 rng(7);
        // The map's byte order carries over to keys, entries and pages: "/build/module-10.js"
        // comes before "/build/module-2.js".
        std::map<std::string, std::string> files;  // sorted keys
        files["/index.html"] = "<!doctype html><html><head><script type=module src=/build/index.js></script></head>"
                               "<body><div id=main></div></body></html>";
        for (int i = 0; i < 100; ++i)
            files["/build/module-" + std::to_string(i) + ".js"] = words(rng, 150'000 + rng() % 200'000);
        for (int i = 0; i < 500; ++i)
            files["/aide/fr/page-" + std::to_string(i) + ".html"] =
                "<!doctype html><html><head><script>theme()</script><script>menu()</script></head><body><p>" +
                words(rng, 10'000 + rng() % 20'000) + "</p><script>search()</script></body></html>";

        std::vector<std::future<std::string>> jobs;
        // Each task reads its text in the map by reference, so files must stay unchanged until
        // every result is in. The jobs follow the map's order, which makes jobs[i] belong to
        // keys[i].
        for (const auto& [key, text] : files)
            jobs.push_back(std::async(std::launch::async, [&text = text] { return compress(text, 9); }));
        for (auto& [key, text] : files) {
            g.keys.push_back(key);
            g.plain.push_back(text);
            g.plain_bytes += text.size();
        }
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // get() waits for this very job, so the blob is laid out in key order whichever task
            // ends first. Stored sizes of 100 and 40 give the offsets 0 and 100, and the next
            // entry starts at 140.
            g.compressed.push_back(jobs[i].get());
            g.entries.push_back({g.keys[i], offset, g.compressed[i].size()});
            offset += g.compressed[i].size();
            g.blob += g.compressed[i];
            if (g.keys[i].ends_with(".js")) g.script_text.push_back(vlt::sha256_source(g.plain[i]));
        }
        std::sort(g.script_text.begin(), g.script_text.end());
        // Taken only after the sort: sorting or growing script_text later would leave these views
        // on the wrong text or on freed memory.
        for (const auto& s : g.script_text) g.scripts.push_back(s);
        // Static, so the strings outlive this lambda. The same three serve all 500 help pages,
        // which carry the same inline scripts.
        static const std::string inline_sources[] = {vlt::sha256_source("theme()"), vlt::sha256_source("menu()"), vlt::sha256_source("search()")};
        for (const auto& s : inline_sources) g.page_sources.push_back({s, vlt::HashKind::Script});
        // The last number is 3 for a page with the three inline scripts and 0 for the start page,
        // whose only script is loaded by src.
        for (const auto& key : g.keys)  // sorted
            if (key.ends_with(".html")) g.pages.push_back({key, 0, key == "/index.html" ? 0u : 3u});
        // Filled in last, since appending to the blob could move it and leave this pointer
        // dangling.
        g.tables.blob = reinterpret_cast<const unsigned char*>(g.blob.data());
        g.tables.blob_size = g.blob.size();
        g.tables.entries = g.entries;
        g.tables.script_hashes = g.scripts;
        g.tables.pages = g.pages;
        g.tables.page_sources = g.page_sources;
        return p;
    }();
    return *built;
}

wshell::SecurityConfig security() {
    wshell::SecurityConfig s;
    s.csp = "default-src 'self'; media-src 'self' blob:; script-src 'self' "
            "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' 'sha256-BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB=' "
            "'sha256-CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost";
    return s;
}

// The archive object and the policy are made outside the loop, so only the calls to resolve_asset
// are timed.
void BM_ResolveAsset(benchmark::State& state) {
    const Generated& g = archive();
    const vlt::Archive a(g.tables);
    const wshell::SecurityConfig sec = security();
    for (auto _ : state)
        for (const auto& key : g.keys) {
            auto r = vlt::resolve_asset(a, sec, key);
            benchmark::DoNotOptimize(r->bytes.data());
        }
    // Counts plain bytes, not stored ones, as BM_PlainBrotli does, so the two throughputs compare.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.plain_bytes));
}

void BM_PlainBrotli(benchmark::State& state) {
    const Generated& g = archive();
    for (auto _ : state)
        for (std::size_t i = 0; i < g.keys.size(); ++i) {
            std::string out(g.plain[i].size(), '\0');
            // Holds the room in the buffer on the way in and the bytes written on the way out, so
            // it is set anew for each entry.
            std::size_t size = out.size();
            BrotliDecoderDecompress(g.compressed[i].size(), reinterpret_cast<const std::uint8_t*>(g.compressed[i].data()),
                                    &size, reinterpret_cast<std::uint8_t*>(out.data()));
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.plain_bytes));
}

void BM_ArchiveGet(benchmark::State& state) {
    const Generated& g = archive();
    const vlt::Archive a(g.tables);
    for (auto _ : state)
        for (const auto& key : g.keys) benchmark::DoNotOptimize(vlt::archive_get(a, key)->data());
}
// UseRealTime also appends "/real_time" to the reported name, and main needs that suffix to find
// the results.
BENCHMARK(BM_ArchiveGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResolveAsset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBrotli)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Skips aggregates such as mean and median. With repetitions the last one's time stays.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Generated& g = archive();
    std::printf("archive: %zu entries, %zu bytes plain, %zu stored\n", g.keys.size(), g.plain_bytes, g.blob.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no time here, and then no ratio is
    // printed. Times of 0.15 s and 0.10 s print 1.50.
    auto served = reporter.seconds.find("BM_ResolveAsset/real_time");
    auto plain = reporter.seconds.find("BM_PlainBrotli/real_time");
    if (served != reporter.seconds.end() && plain != reporter.seconds.end() && plain->second > 0)
        std::printf("ratio resolve_asset / plain Brotli decoding: %.2f\n", served->second / plain->second);
    benchmark::Shutdown();
    return 0;
}
