#include "storage/save_text.h"

#include "platform/file.h"

namespace h112 {

SaveResult save_text(const std::string& name, std::string_view text) {
    PlatformFile file;
    // close() removes the new file again unless it was put in place.
    const bool ok =
        file.open_temp_beside(name) && file.write_all(text) && file.sync() && file.put_in_place();
    const std::string failure = file.error();
    if (!file.close() && ok) return {false, file.error()};
    if (!ok) return {false, failure};
    return {};
}

}  // namespace h112
