// A directory of its own for each test, removed afterwards, with helpers to
// put and read whole files in it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace h112::test {

// Creates a uniquely named directory when built and deletes it with all its contents when
// destroyed; the helpers take names relative to it. Copying is ruled out, since two owners would
// delete the same directory. ScopedWorkingDirectory can enter it for a while; declare that guard
// after the TempDir, so that the old working directory is restored before the removal.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "h112") {
        namespace fs = std::filesystem;
        const char* base = std::getenv("H112_TEST_TMP");
        const fs::path root =
            base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        // mkdtemp replaces the six X in place, so the pattern must be a writable string and
        // afterwards holds the real name.
        std::string pattern = (root / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        dir_ = pattern;
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken away its own rights to the directory; without them remove_all
        // could not empty it. Errors are ignored because a destructor must not throw.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The order of the names is unspecified, and subdirectories are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }

  private:
    std::filesystem::path dir_;
};

// Makes `dir` the working directory for the life of the guard: the machine
// keeps its memory image and its tapes in the working directory.
class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& dir)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    std::filesystem::path old_;
};

}  // namespace h112::test
