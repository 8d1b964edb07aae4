// Every fuzz target works in a directory of its own: what its checks write
// by the machine's own names (a tape that a program opens and closes, the
// memory image) can never reach the directory it was started in, where the
// user's tapes may be. At start the target makes a fresh directory under
// the temporary directory ($TMPDIR), moves into it, and removes it at an
// ordinary exit; the paths of its command line (the corpus directories and
// inputs, -dict=, -artifact_prefix= and the other files libFuzzer reads or
// writes) are taken from the directory it was started in, as before, and
// the inputs it keeps go there when no -artifact_prefix= says otherwise.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check_support.h"

namespace {

namespace fs = std::filesystem;

// The flags whose value is a file or a directory (seed_inputs: a list of
// them, separated by commas).
constexpr std::string_view kPathFlags[] = {
    "artifact_prefix",    "exact_artifact_path", "dict",
    "merge_control_file", "features_dir",        "seed_inputs",
    "data_flow_trace",    "collect_data_flow",
};

std::string from(const fs::path& start, std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return (start / std::string(path)).string();
}

// A value of a path flag, read from `start`: a trailing "/" is kept (an
// artifact prefix names a directory so); a list's items each.
std::string value_from(const fs::path& start, std::string_view flag, std::string_view value) {
    if (flag != "seed_inputs") return from(start, value);
    if (value.starts_with('@')) return "@" + from(start, value.substr(1));
    std::string out;
    for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        if (!out.empty()) out += ',';
        out += from(start, value.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

struct CommandLine {
    std::vector<std::string> words;
    std::vector<char*> argv;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const fs::path start = fs::current_path();
    static const h112::fuzz::ScratchDir scratch;
    static CommandLine line;
    bool artifacts_placed = false;
    for (int i = 0; i < *argc; ++i) {
        std::string word = (*argv)[i];
        if (i > 0 && !word.starts_with('-')) {
            word = from(start, word);  // a corpus directory or an input
        } else if (i > 0) {
            const size_t equals = word.find('=');
            const std::string flag = word.substr(1, equals == std::string::npos ? 0 : equals - 1);
            for (const std::string_view path_flag : kPathFlags)
                if (equals != std::string::npos && flag == path_flag) {
                    word = "-" + flag + "=" +
                           value_from(start, flag, std::string_view(word).substr(equals + 1));
                    break;
                }
            artifacts_placed =
                artifacts_placed || flag == "artifact_prefix" || flag == "exact_artifact_path";
        }
        line.words.push_back(word);
    }
    if (!artifacts_placed) line.words.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& word : line.words) line.argv.push_back(word.data());
    line.argv.push_back(nullptr);
    *argc = static_cast<int>(line.words.size());
    *argv = line.argv.data();
    fs::current_path(scratch.path());
    return 0;
}
