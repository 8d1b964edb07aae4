// Source files held in memory for the assembler's INCLUDE, in place of the
// host's: a name given as kDirectory or kFifo exists but cannot be read, as
// the host's directories and FIFOs.
#pragma once

#include <map>
#include <string>

#include "asm/source_expander.h"

namespace h112::test {

inline const std::string kDirectory = "<directory>";
inline const std::string kFifo = "<fifo>";

inline FileAccess memory_files(const std::map<std::string, std::string>& files) {
    FileAccess access;
    access.identify = [files](const std::string& path) {
        return files.count(path) != 0 ? "mem:" + path : std::string();
    };
    access.read = [files](const std::string& path) {
        FileRead r;
        const std::string& text = files.at(path);
        if (text == kDirectory) {
            r.error = path + ": Is a directory";
        } else if (text == kFifo) {
            r.error = path + ": not a regular file";
        } else {
            r.ok = true;
            r.text = text;
        }
        return r;
    };
    return access;
}

}  // namespace h112::test
