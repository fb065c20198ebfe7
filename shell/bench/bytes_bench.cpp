// The byte arrays of read_figure and save_figure for a 50 MiB file: the
// table-driven codec against nlohmann::json doing the same work, and against
// a memcpy of the same output size. Prints both ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "lib/args.h"

namespace {

// Times turning 52,428,800 bytes into the text of a JSON array, and reading them back from a
// command body, each in three ways. The inputs build on one another: bytes() feeds answer_text(),
// which feeds save_body(), and each is made once and then shared. main forces all three before the
// first run, the reporter collects the time per iteration by name, and a lambda in main turns
// those times into ratios.
constexpr std::size_t kSize = 50u << 20;

// The fixed seed gives the same data on every run. Values 0 to 255 are about equally likely, so a
// byte takes 658 / 256, or about 2.6, decimal digits on average.
const std::vector<std::uint8_t>& bytes() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> v(kSize);
        std::mt19937 random(42);
        for (auto& b : v) b = static_cast<std::uint8_t>(random());
        return v;
    }();
    return data;
}

const std::string& answer_text() {
    static const std::string text = vlt::encode_byte_array(bytes());
    return text;
}

const std::string& save_body() {
    static const std::string body = R"({"path":"/home/u/figure.vtj","bytes":)" + answer_text() + "}";
    return body;
}

void EncodeTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vlt::encode_byte_array(bytes()));
}

// Builds a JSON array with one value per byte and then writes it out; both steps are timed.
void EncodeNlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json(bytes()).dump());
}

// The floor: the answer's bytes copied into a new buffer, as every answer is.
void EncodeMemcpy(benchmark::State& state) {
    for (auto _ : state) {
        // Sized by the text, not by kSize, because the floor has to match the encoder's output.
        std::string out(answer_text().size(), '\0');
        std::memcpy(out.data(), answer_text().data(), out.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
}

void DecodeArgs(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew in each iteration, so no work done on an earlier body is reused.
        vlt::Args args("save_figure", save_body(), false, "bytes");
        auto path = args.text("path");
        auto decoded = args.bytes("bytes");
        // The order matters: decoded is dereferenced only once it is known to hold a value.
        if (!path || !decoded || decoded->size() != kSize) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded);
    }
}

void DecodeNlohmann(benchmark::State& state) {
    for (auto _ : state) {
        const auto value = nlohmann::json::parse(save_body());
        auto path = value.at("path").get<std::string>();
        std::vector<std::uint8_t> decoded;
        decoded.reserve(value.at("bytes").size());
        for (const auto& e : value.at("bytes")) {
            // Negative numbers and fractions fail the first test, so get runs on unsigned values
            // only. Without the limit the cast would wrap, turning 256 into 0.
            if (!e.is_number_unsigned() || e.get<std::uint64_t>() > 255) state.SkipWithError("not a byte");
            decoded.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
        }
        benchmark::DoNotOptimize(decoded);
    }
}

// Copies the decoded size, not the longer JSON text: the least any decoder must write.
void DecodeMemcpy(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint8_t> out(kSize);
        std::memcpy(out.data(), bytes().data(), kSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(EncodeTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeNlohmann)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeNlohmann)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates are passed over, and a repeated benchmark keeps its last time.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bytes(), answer_text(), save_body();  // built before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& s = reporter.seconds;
    auto ratios = [&](const char* what, const std::string& ours, const std::string& json, const std::string& copy) {
        // All three times must be there, since operator[] would insert a zero for a missing name.
        // With 50 ms for ours, 500 for JSON and 25 for the copy, the line says 10.0x faster and
        // 2.0x the time of memcpy.
        if (!s.count(ours) || !s.count(json) || !s.count(copy)) return;
        std::printf("%s: %.1fx faster than nlohmann::json, %.1fx the time of memcpy\n", what, s[json] / s[ours],
                    s[ours] / s[copy]);
    };
    ratios("encode read_figure answer (50 MiB)", "EncodeTable/real_time", "EncodeNlohmann/real_time",
           "EncodeMemcpy/real_time");
    ratios("decode save_figure bytes (50 MiB)", "DecodeArgs/real_time", "DecodeNlohmann/real_time",
           "DecodeMemcpy/real_time");
    benchmark::Shutdown();
    return 0;
}
