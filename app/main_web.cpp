// The H-112 in a web page: the same machine behind the web backend. The
// page (platform/web/site/page.js) has put the files it keeps for this
// browser into the working directory, /home/h112, before this starts; the
// program library's tapes stand in /library and are linked into the
// working directory by name, as run.sh links them on the desktop, wherever
// no file of the operator's own has that name.
//
// A page never ends as a program does: each Close saves the memory image,
// as the desktop program saves at its exit (asking the same questions when
// it cannot), has the page keep it, and the machine goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/lifecycle.h"
#include "app/machine.h"
#include "cpu/delay_clock.h"
#include "platform/web/web_platform.h"
#include "storage/memory_image.h"

namespace {

constexpr const char* kWorkDirectory = "/home/h112";
constexpr const char* kLibraryDirectory = "/library";

// The printer delay's clock in the browser: the steady clock, and a sleep
// that gives the browser its turns instead of spinning.
class BrowserDelayClock final : public h112::DelayClock {
  public:
    explicit BrowserDelayClock(h112::WebPlatform& platform) : platform_(platform) {}
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds length) override { platform_.sleep_for(length); }

  private:
    h112::WebPlatform& platform_;
};

void link_library_tapes() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& tape : fs::directory_iterator(kLibraryDirectory, error)) {
        const fs::path name = tape.path().filename();
        if (name.extension() != ".112" || name == h112::kMemoryImageName) continue;
        const fs::path link = fs::path(kWorkDirectory) / name;
        std::error_code ignored;
        if (fs::symlink_status(link, ignored).type() != fs::file_type::not_found) continue;
        fs::create_symlink(tape.path(), link, ignored);
    }
}

// Whether the memory image in the working directory reads now as the
// machine's memory: the save went through.
bool image_holds_memory(h112::Machine& m) {
    auto scratch = std::make_unique<h112::Memory>();
    return h112::load_memory_image(*scratch, m.word_file) && *scratch == m.state.main_memory;
}

}  // namespace

int main() {
    // The files the machine writes are the operator's: readable and
    // writable, whatever mask the runtime starts with.
    ::umask(022);
    ::mkdir(kWorkDirectory, 0755);
    if (::chdir(kWorkDirectory) != 0) {
        std::perror("h112: the working directory");
        return 1;
    }
    link_library_tapes();

    h112::WebPlatform platform;
    BrowserDelayClock clock(platform);
    auto machine = std::make_unique<h112::Machine>(platform);
    machine->printer_clock = &clock;
    h112::start_up(*machine);
    for (;;) {
        h112::run_event_loop(*machine);
        const bool done = h112::save_before_exit(*machine);
        machine->event_loop_active = 1;
        if (!done) continue;  // the operator went back to the machine
        if (!image_holds_memory(*machine)) {
            platform.files_changed("The memory image was not saved.");
            continue;
        }
        // The image is this session's now: no question at the next Close.
        machine->image_unreadable.clear();
        platform.files_changed("Memory saved: mainmem.112 is kept in this browser.");
    }
}
