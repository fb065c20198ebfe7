// vlt_mkarchive: turns a folder of built web content into the built-in web
// archive of one executable.
//
//   vlt_mkarchive [--quality N] [--window N] <frontend-dir> <out-dir> <name>
//
// writes <out-dir>/<name>.blob (every entry's Brotli stream, back to back),
// <name>.S (pulls the blob into read-only data with .incbin) and <name>.cpp
// (the index: keys, offsets, script-hash sources, and vlt::builtin_archive()).
// Keeping the bytes out of C++ keeps the compile of a 70 MB archive quick.
// When the inputs and settings match the last run (<name>.inputs), nothing is
// rewritten, so the front end's always-run build does not force a relink.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include "lib/hash_source.h"

namespace fs = std::filesystem;

namespace {

// First part fed to the digest in run(), so changing this text makes every earlier stamp mismatch
// and forces the outputs to be built again.
constexpr std::string_view kFormat = "vlt-archive 1";
// Starts with a space because process_page() inserts it directly after the tag name. Standing
// ahead of the tag's own attributes, it also wins over a nonce already there, since an HTML parser
// keeps the first of two attributes with the same name.
constexpr std::string_view kStyleNonceAttribute = " nonce=\"__SHELL_STYLE_NONCE__\"";

struct Settings {
    int quality = 9;
    int window = BROTLI_MAX_WINDOW_BITS;
};

// One archive entry, filled in stages: run() sets key and data, process_page() rewrites the data
// of pages and collects their sources, and compress() fills compressed and empties data. Code
// after compress_all() can therefore no longer read the plain content.
struct File {
    std::string key;
    std::string data;                  // HTML pages after the nonce attribute was added
    std::vector<std::string> inline_sources;  // a page's inline-script sources, in document order
    bool page = false;
    std::string compressed;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    std::ostringstream s;
    // For an empty file this insertion sets failbit on s, which does no harm: str() still returns
    // an empty string.
    s << in.rdbuf();
    return std::move(s).str();
}

// Writes only when the content differs, so that unchanged outputs keep their
// time stamps and what is built from them is not rebuilt.
void write_if_changed(const fs::path& path, std::string_view content) {
    std::error_code ec;
    // The size test comes first, so an existing file is read back only when its length already
    // matches. The error_code overload keeps a missing file from throwing.
    if (fs::exists(path, ec) && fs::file_size(path, ec) == content.size() && read_file(path) == content) return;
    // The new content goes to a sibling such as "name.cpp.tmp" and is then renamed over the
    // target, so a failed write leaves the previous output as it was.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Output is buffered, so a full disk may show up only at the flush. The enclosing block
        // closes the stream before the rename.
        if (!out.flush()) fail("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

using vlt::sha256_source;

// Script files are hashed with every CR LF read as LF.
std::string crlf_to_lf(std::string_view text) {
    // A CR is dropped only when an LF follows it directly; a lone CR stays. For example
    // "a\r\nb\rc" becomes "a\nb\rc".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

// The text of an inline script as the browser hashes it: the HTML parser has
// turned CR LF and lone CR into LF.
std::string html_newlines(std::string_view text) {
    // CR LF pairs must be folded first. Replacing each CR straight away would turn one line break
    // into two and change the hash.
    std::string out = crlf_to_lf(text);
    std::replace(out.begin(), out.end(), '\r', '\n');
    return out;
}

// Plain ASCII tests, independent of the locale, unlike those in <cctype>. HTML tag and attribute
// names ignore case for ASCII letters only.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Position of the end tag "</name" (followed by space, "/" or ">"), or npos.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    // The name must be passed in lower case, because only the page's side of the comparison is
    // lowered.
    for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 1)) {
        std::size_t j = i + 2;
        // Needs room for the name and one character after it. Later matches of "</" would have
        // even less room, so the search can stop here.
        if (html.size() - j <= name.size()) return std::string_view::npos;
        bool same = std::equal(name.begin(), name.end(), html.begin() + static_cast<std::ptrdiff_t>(j),
                               [](char n, char h) { return n == lower(h); });
        char next = html[j + name.size()];
        // Checking the next character keeps "</scripts>" from ending a script element.
        if (same && (is_space(next) || next == '/' || next == '>')) return i;
    }
    return std::string_view::npos;
}

// Positions count from the start of the whole page, not from the tag. Attributes holds lower-case
// names without values, enough to ask whether "src" is present.
struct StartTag {
    std::string name;  // lower case
    std::size_t name_end = 0;
    std::size_t end = 0;  // one past ">"
    std::vector<std::string> attributes;
};

// Reads the start tag at html[at] == '<' followed by a letter.
StartTag read_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') tag.name.push_back(lower(html[i++]));
    tag.name_end = i;
    // Attribute values are stepped over as units, so a ">" inside quotes does not end the tag:
    // <script data-x="a>b" src=m.js> yields data-x and src, and end lies after the last ">".
    while (i < html.size() && html[i] != '>') {
        if (is_space(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        std::string name;
        while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            name.push_back(lower(html[i++]));
        if (name.empty()) name.push_back(html[i++]);  // a stray "=" starts a name of its own
        tag.attributes.push_back(std::move(name));
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                // The value ends at the same kind of quote that opened it. If that quote never
                // comes, the tag takes in the rest of the page.
                std::size_t close = html.find(html[i], i + 1);
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
            }
        }
    }
    // When the page ends inside the tag, i already equals html.size(); the min keeps end within
    // the page for the substr calls in process_page().
    tag.end = std::min(i + 1, html.size());
    return tag;
}

// Adds the style nonce placeholder to every inline style element and collects
// the sources of the inline scripts, in document order.
void process_page(File& file) {
    // This view points into file.data, so file.data may be replaced only after the last read, at
    // the end of the function.
    std::string_view html = file.data;
    std::string out;
    out.reserve(html.size() + 64);
    std::size_t i = 0;
    // At the top of each round, out holds html[0, i) with the nonces added. Each branch copies
    // what it passes over and moves i forward by the same stretch, so apart from the nonces the
    // page is reproduced byte for byte.
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) lt = html.size();
        out.append(html.substr(i, lt - i));
        i = lt;
        if (i >= html.size()) break;
        // Comments are copied whole, so a "<style>" or "<script>" mentioned in one is neither
        // changed nor hashed.
        if (html.substr(i).starts_with("<!--")) {
            std::size_t close = html.find("-->", i + 4);
            std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        // End tags, a doctype and a stray "<" land here. Copying just the "<" is enough, as the
        // next round copies what follows as text.
        if (i + 1 >= html.size() || !is_alpha(html[i + 1])) {
            out.push_back(html[i++]);
            continue;
        }
        StartTag tag = read_start_tag(html, i);
        if (tag.name == "style") {
            out.append(html.substr(i, tag.name_end - i)).append(kStyleNonceAttribute);
            out.append(html.substr(tag.name_end, tag.end - tag.name_end));
        } else {
            out.append(html.substr(i, tag.end - i));
        }
        i = tag.end;
        // Raw-text and RCDATA elements: their content holds no tags.
        if (tag.name == "script" || tag.name == "style" || tag.name == "textarea" || tag.name == "title") {
            // Skipping to the end tag matters for scripts that contain markup in strings: a nonce
            // added to a "<style>" there would alter the script's own text. Without an end tag,
            // the content runs to the end of the page.
            std::size_t close = find_end_tag(html, i, tag.name);
            if (close == std::string_view::npos) close = html.size();
            std::string_view content = html.substr(i, close - i);
            // A script with src runs the external file and ignores its inline text, so it needs no
            // source here. The type attribute is not looked at, so an inline data block gets a
            // source too. The newlines are normalized for the hash alone; the page keeps its own
            // bytes.
            if (tag.name == "script" && std::find(tag.attributes.begin(), tag.attributes.end(), "src") == tag.attributes.end())
                file.inline_sources.push_back(sha256_source(html_newlines(content)));
            out.append(content);
            // Stops at the end tag, not after it; the next round copies it as ordinary text.
            i = close;
        }
    }
    file.data = std::move(out);
}

// Runs on several threads at once, each call working on a different File, so it must not touch
// anything shared that can change.
void compress(File& file, const Settings& settings) {
    // An upper bound for the output buffer. The encoder library reports a size it cannot represent
    // as 0.
    std::size_t size = BrotliEncoderMaxCompressedSize(file.data.size());
    if (size == 0) fail("entry " + file.key + " is too large to compress");
    file.compressed.resize(size);
    // A window wider than the file gains nothing and costs its tables' memory.
    int window = BROTLI_MIN_WINDOW_BITS;
    while (window < settings.window && (std::size_t{1} << window) - 16 < file.data.size()) ++window;
    // A window of w bits covers (1 << w) - 16 bytes, so a 5000-byte file stops at 13 bits: 12 bits
    // cover 4080 bytes, 13 cover 8176. The size variable goes in as the buffer's capacity and
    // comes back as the stream's length, which the resize below uses.
    if (!BrotliEncoderCompress(settings.quality, window, BROTLI_MODE_GENERIC, file.data.size(),
                               reinterpret_cast<const std::uint8_t*>(file.data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(file.compressed.data())))
        fail("cannot compress " + file.key);
    file.compressed.resize(size);
    file.compressed.shrink_to_fit();
    // Swapping with a temporary releases the memory at once, whereas clear() would normally keep
    // the capacity. It matters because all entries stay in memory until the blob is joined.
    std::string().swap(file.data);
}

// Workers draw indexes from a shared counter, so each file goes to exactly one of them without a
// lock, and one large file does not hold up the rest.
void compress_all(std::vector<File>& files, const Settings& settings) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::string error;
    auto work = [&] {
        // After a failure, the other workers finish their current file and take no more.
        for (std::size_t i; !failed && (i = next++) < files.size();) {
            try {
                compress(files[i], settings);
            } catch (const std::exception& e) {
                // The exchange returns false to the first failing worker only, so a single thread
                // writes error.
                if (!failed.exchange(true)) error = e.what();
            }
        }
    };
    std::vector<std::jthread> workers;
    // hardware_concurrency() may return 0 when the count is unknown, which still gives one worker;
    // 64 is cut to 32.
    unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 32u));
    for (unsigned t = 0; t < n; ++t) workers.emplace_back(work);
    // Must come before error is read: the join is what guarantees that no worker is still writing
    // it.
    workers.clear();  // joins
    if (failed) fail(error);
}

// A C++ string literal of any bytes.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // A "?" is escaped as well, so that no trigraph can form in the generated source.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(ch);
        } else {
            char esc[5];
            // Three octal digits are the longest an octal escape can be, so a digit that follows
            // is not drawn into it, as it would be with \x. A quote becomes \042. The buffer holds
            // the backslash, three digits and the terminator.
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out.append(esc);
        }
    }
    // The sv suffix takes the length from the literal, so embedded zero bytes survive. It needs
    // the using-directive that index_source() emits.
    return out + "\"sv";
}

// The blob path should be absolute, as run() makes it, so that .incbin finds the file whatever
// directory the assembler runs in.
std::string assembler(std::string_view symbol, const fs::path& blob) {
    std::string path;
    for (char c : blob.string()) {
        if (c == '"' || c == '\\') path.push_back('\\');
        path.push_back(c);
    }
    std::ostringstream s;
    // The trailing byte counts in the symbol's size but not in the blob size that index_source()
    // writes. The empty .note.GNU-stack section tells the linker that this object needs no
    // executable stack, and "%" is used for the types because "@" starts a comment on some
    // targets.
    s << "/* Generated by vlt_mkarchive: the compressed entries of one web archive. */\n"
      << "    .section .rodata." << symbol << ",\"a\"\n"
      << "    .balign 64\n"
      << "    .globl " << symbol << "\n"
      << "    .hidden " << symbol << "\n"
      << "    .type " << symbol << ", %object\n"
      << symbol << ":\n"
      << "    .incbin \"" << path << "\"\n"
      << "    .byte 0 /* an empty archive still has an address */\n"
      << "    .size " << symbol << ", . - " << symbol << "\n"
      << "    .section .note.GNU-stack,\"\",%progbits\n";
    return s.str();
}

// Expects files in the order in which their streams were joined into the blob, after
// compress_all() has run, because offsets are worked out from the compressed sizes alone.
std::string index_source(std::string_view symbol, const std::vector<File>& files,
                         const std::vector<std::string>& scripts, std::size_t blob_size) {
    std::ostringstream s;
    s << "// Generated by vlt_mkarchive: the index of one web archive.\n"
      << "#include \"lib/archive.h\"\n\n"
      << "using namespace std::string_view_literals;\n\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace {\n\n";

    s << "constexpr vlt::ArchiveEntry kEntries[] = {\n";
    // A running sum: streams of 100, 40 and 7 bytes get offsets 0, 100 and 140.
    std::uint64_t offset = 0;
    for (const File& f : files) {
        s << "    {" << literal(f.key) << ", " << offset << ", " << f.compressed.size() << "},\n";
        offset += f.compressed.size();
    }
    s << "    {}};\n\n";  // a closing row keeps the array non-empty; the span leaves it out

    s << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& h : scripts) s << "    " << literal(h) << ",\n";
    s << "    {}};\n\n";

    s << "constexpr vlt::PageHashes kPages[] = {\n";
    // Each page's row names a slice of kPageSources by first index and count. Pages with 2, 0 and
    // 3 inline scripts get (0, 2), (2, 0) and (2, 3), and first ends at 5, the length of that
    // table.
    std::size_t first = 0, pages = 0;
    for (const File& f : files) {
        if (!f.page) continue;
        s << "    {" << literal(f.key) << ", " << first << ", " << f.inline_sources.size() << "},\n";
        first += f.inline_sources.size();
        ++pages;
    }
    s << "    {}};\n\n";

    // Walks the files in the same order as the page rows, which keeps the slices aligned. Files
    // that are not pages have no inline sources and add nothing.
    s << "constexpr vlt::HashSource kPageSources[] = {\n";
    for (const File& f : files)
        for (const std::string& h : f.inline_sources) s << "    {" << literal(h) << ", vlt::HashKind::Script},\n";
    s << "    {}};\n\n";

    // The counts written here leave out the closing empty row of each table.
    s << "}  // namespace\n\n"
      << "const vlt::ArchiveTables& vlt::builtin_archive() {\n"
      << "    static constexpr ArchiveTables tables{\n"
      << "        " << symbol << ", " << blob_size << ",\n"
      << "        {kEntries, " << files.size() << "}, {kScriptHashes, " << scripts.size() << "},\n"
      << "        {kPages, " << pages << "}, {kPageSources, " << first << "}};\n"
      << "    return tables;\n"
      << "}\n";
    return s.str();
}

// Works in a fixed order: check arguments, load and sort the files, compare the digest, then
// derive hashes and pages, compress and write. Returns 2 for wrong usage and 0 on success or when
// up to date; other failures are thrown to main().
int run(int argc, char** argv) {
    Settings settings;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--quality" || a == "--window") && i + 1 < argc)
            (a == "--quality" ? settings.quality : settings.window) = std::stoi(argv[++i]);
        else
            args.push_back(a);
    }
    if (args.size() != 3) {
        std::cerr << "usage: vlt_mkarchive [--quality N] [--window N] <frontend-dir> <out-dir> <name>\n";
        return 2;
    }
    if (settings.quality < BROTLI_MIN_QUALITY || settings.quality > BROTLI_MAX_QUALITY ||
        settings.window < BROTLI_MIN_WINDOW_BITS || settings.window > BROTLI_MAX_WINDOW_BITS)
        fail("Brotli quality must be 0..11 and window 10..24");
    // The absolute output path ends up inside the .S file, which is why it is also fed to the
    // digest below.
    const fs::path dir = args[0], out_dir = fs::absolute(args[1]);
    const std::string& name = args[2];
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        fail("archive name \"" + name + "\" must be a plain file name");
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        fail("front-end folder " + dir.string() +
             " does not exist: build the front end first (web/: npm run build), or set VLT_FRONTEND_DIST");
    // A return of 1 means the library was already initialized, so only negative values are
    // failures.
    if (sodium_init() < 0) fail("libsodium cannot start");

    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        File f;
        // Keys are paths below the folder with a leading slash and forward slashes, such as
        // "/assets/app.js".
        f.key = "/" + it->path().lexically_relative(dir).generic_string();
        f.data = read_file(it->path());
        files.push_back(std::move(f));
    }
    // Directory iteration has no defined order. Sorting makes the digest, the blob and the offsets
    // the same from run to run for the same content.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

    std::string symbol = "vlt_archive_" + name + "_blob";
    // Makes the name fit for a C++ and assembler identifier: "my-app" gives
    // vlt_archive_my_app_blob, while the file names keep the hyphen.
    for (char& c : symbol)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const fs::path blob = out_dir / (name + ".blob"), asm_file = out_dir / (name + ".S"),
                   cpp_file = out_dir / (name + ".cpp"), inputs = out_dir / (name + ".inputs");

    // Digest of everything the outputs depend on.
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    auto feed = [&](std::string_view part) {
        // Hashing each part's length first keeps the boundaries distinct; otherwise "ab" then "c"
        // would give the same digest as "a" then "bc".
        std::uint64_t n = part.size();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(&n), sizeof n);
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    };
    feed(kFormat);
    feed(read_file("/proc/self/exe"));  // a changed tool rewrites its outputs
    feed(std::to_string(settings.quality) + "/" + std::to_string(settings.window));
    feed(out_dir.string());
    feed(name);
    // The digest covers the files as read from disk, so it has to be taken before process_page()
    // and compress() change data.
    for (const File& f : files) feed(f.key), feed(f.data);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    const std::string stamp(reinterpret_cast<const char*>(digest), sizeof digest);
    // All four files must exist, so deleting any one of them triggers a rebuild. The contents of
    // the three outputs are not compared here.
    if (fs::exists(blob, ec) && fs::exists(asm_file, ec) && fs::exists(cpp_file, ec) && fs::exists(inputs, ec) &&
        read_file(inputs) == stamp) {
        std::cout << "web archive " << name << ": up to date (" << files.size() << " entries)\n";
        return 0;
    }

    std::vector<std::string> scripts;
    std::uint64_t plain = 0;
    for (File& f : files) {
        // Counted before process_page() adds nonces and compress() empties the data, so the total
        // is the size on disk.
        plain += f.data.size();
        if (f.key.ends_with(".js")) scripts.push_back(sha256_source(crlf_to_lf(f.data)));
        // The assignment is intended: it records whether this is a page and decides on the
        // processing in one step.
        if ((f.page = f.key.ends_with(".html"))) process_page(f);
    }
    // Identical scripts under different keys share one source. unique() removes only neighbouring
    // duplicates, hence the sort.
    std::sort(scripts.begin(), scripts.end());
    scripts.erase(std::unique(scripts.begin(), scripts.end()), scripts.end());

    compress_all(files, settings);
    std::string blob_bytes;
    // The order must match the one index_source() walks, or the offsets would point into the wrong
    // streams.
    for (const File& f : files) blob_bytes += f.compressed;

    fs::create_directories(out_dir);
    fs::remove(inputs, ec);  // a run that fails below leaves no stamp
    write_if_changed(blob, blob_bytes);
    write_if_changed(asm_file, assembler(symbol, blob));
    write_if_changed(cpp_file, index_source(symbol, files, scripts, blob_bytes.size()));
    // Written last, so a stamp on disk means that the three outputs before it were completed.
    write_if_changed(inputs, stamp);
    std::cout << "web archive " << name << ": " << files.size() << " entries, " << plain << " bytes stored in "
              << blob_bytes.size() << " (Brotli quality " << settings.quality << ", window " << settings.window
              << "), " << scripts.size() << " script hashes\n";
    return 0;
}

}  // namespace

// Turns exceptions, including those std::stoi throws for an option value that is not a number,
// into a message and exit status 1, which makes the calling build step fail.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vlt_mkarchive: error: " << e.what() << "\n";
        return 1;
    }
}
