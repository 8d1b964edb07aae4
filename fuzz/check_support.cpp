/*
 * Supplies input bytes as text, a disposable directory and whole-file access, and turns a failure
 * text into an abort. Directory removal and the return to the earlier working directory happen in
 * destructors, so an early return from a check undoes both. Errors there are dropped, because a
 * destructor must not throw.
 */
#include "fuzz/check_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace h112::fuzz {

std::string InputBytes::text(size_t length) {
    // With 5 bytes, 3 already read and a length of 4, this is min(4, 5 - 3) = 2.
    const size_t n = std::min(length, bytes_.size() - std::min(at_, bytes_.size()));
    std::string out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return out;
}

ScratchDir::ScratchDir(const std::filesystem::path& base) {
    std::filesystem::create_directories(base);
    std::string pattern = (base / "h112-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is taken from it only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

InScratchDir::InScratchDir(const ScratchDir& dir) : before_(std::filesystem::current_path()) {
    // Clearing precedes the change of directory, so a relative scratch path still resolves.
    dir.clear();
    std::filesystem::current_path(dir.path());
}

InScratchDir::~InScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
}

bool write_file(const std::string& name, std::string_view bytes) {
    struct stat st {};
    // A name that does not exist fails stat and goes on to be created.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void stop_on_failure(const char* target, const std::string& failure) {
    if (failure.empty()) return;
    std::fprintf(stderr, "%s: %s\n", target, failure.c_str());
    std::abort();
}

}  // namespace h112::fuzz
