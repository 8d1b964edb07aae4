// Writing a text file crash-safely, as the word files are written: the text
// goes to a new file beside the named one, which takes its place only when
// all of it is on the disk, so a failure keeps the old file.
#pragma once

#include <string>
#include <string_view>

#include "storage/save_words.h"

namespace h112 {

SaveResult save_text(const std::string& name, std::string_view text);

}  // namespace h112
