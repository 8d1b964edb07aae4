// Reading a source file whole, within the size limit.
#include "asm/assembler.h"
#include "platform/file.h"

namespace h112 {

bool read_source(const std::string& name, std::string& text, std::string& error) {
    PlatformFile file;
    if (!file.open_read(name)) {
        error = file.error();
        return false;
    }
    text.clear();
    for (int byte = file.read_byte(); byte != PlatformFile::kEnd; byte = file.read_byte()) {
        // The check comes before the append, so a file of exactly kMaxSourceBytes passes and one
        // more byte fails; text then still holds the bytes read so far, whereas a failed open
        // leaves it untouched.
        if (text.size() == kMaxSourceBytes) {
            error = name + ": larger than the limit of " + std::to_string(kMaxSourceBytes >> 20) +
                    " MiB for a source";
            return false;
        }
        text += static_cast<char>(byte);
    }
    return true;
}

}  // namespace h112
