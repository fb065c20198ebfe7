// What the updater's tests share: a scratch folder, files, and signatures
// made by the minisign tool with the throwaway keys that the build made.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace updater_test {

namespace fs = std::filesystem;

inline const fs::path kMaterial = VLT_UPDATE_TEST_DIR;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Signs `file` with the key pair `pair` ("key" or "other"); `legacy` for the
// tool's legacy form. Answers the signature file's text.
inline std::string sign(const fs::path& file, const std::string& pair, bool legacy = false,
                        const std::string& trusted = "") {
    const fs::path sig = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
    std::string command = std::string(VLT_MINISIGN) + " -S -s " + quoted((kMaterial / (pair + ".sec")).string()) +
                          " -m " + quoted(file.string()) + " -x " + quoted(sig.string()) + (legacy ? " -l" : "");
    if (!trusted.empty()) command += " -t " + quoted(trusted);
    command += " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return read_file(sig);
}

}  // namespace updater_test
