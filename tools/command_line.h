// What h112-asm and h112-dis share on their command lines: a usage or file
// error is one line on standard error, "PROGRAM: MESSAGE", and the exit
// status 2; --help prints the help and ends with 0.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace h112 {

inline constexpr int kExitUsage = 2;

class CommandLine {
  public:
    explicit CommandLine(std::string program) : program_(std::move(program)) {}

    int fail(const std::string& message) const {
        std::cerr << program_ << ": " << message << '\n';
        return kExitUsage;
    }

    // Parses the arguments into `app`; the exit status when the program
    // ends at once (after --help, or a usage error, reported on one line).
    std::optional<int> parse(CLI::App& app, int argc, char** argv) const {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            std::cout << app.help();
            return 0;
        } catch (const CLI::ParseError& e) {
            std::string what = e.what();
            if (const auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
            return fail(what + " (see --help)");
        }
        return std::nullopt;
    }

  private:
    std::string program_;
};

}  // namespace h112
