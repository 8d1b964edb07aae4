#include "fuzz/machine_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "app/lifecycle.h"
#include "app/machine.h"
#include "cpu/forwarding_hooks.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/cassette_unit.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/windows.h"
#include "platform/forwarding_platform.h"
#include "platform/headless/headless_platform.h"
#include "platform/key_codes.h"
#include "storage/memory_image.h"

namespace h112::fuzz {

namespace {

// What must hold of the machine at every moment an instruction is not
// executing: P an address, the flags bits, the panel's fields and the
// devices' states within their ranges. "" when all hold.
std::string machine_faults(const Machine& m) {
    const MachineState& s = m.state;
    const auto outside = [](std::string_view what, int64_t value) {
        return std::string(what) + " is " + std::to_string(value);
    };
    const auto bit = [](int32_t v) { return v == 0 || v == 1; };
    if (s.P < 0 || s.P > kAddressMask) return outside("P", s.P);
    if (!bit(s.upper_bank)) return outside("upper_bank", s.upper_bank);
    if (!bit(s.carry)) return outside("carry", s.carry);
    if (!bit(s.running)) return outside("running", s.running);
    if (!bit(s.run_in_progress)) return outside("run_in_progress", s.run_in_progress);
    if (s.panel_mode < kNoMode || s.panel_mode > kSaveMode)
        return outside("panel_mode", s.panel_mode);
    if (s.selected_register < kSelectA || s.selected_register > kSelectW)
        return outside("selected_register", s.selected_register);
    if (s.break_address < kBreakWindowClosed) return outside("break_address", s.break_address);

    const Keyboard& k = m.devices.keyboard;
    if (k.input_line.size() > size_t{kMaxInputLength})
        return outside("the type-ahead line's length", static_cast<int64_t>(k.input_line.size()));
    // Enter empties the line and leaves read_pos for the read of its
    // carriage return to reset.
    if (k.read_pos < 0 || (static_cast<size_t>(k.read_pos) > k.input_line.size() && !k.line_ready))
        return outside("read_pos", k.read_pos);
    if (!bit(k.line_ready)) return outside("line_ready", k.line_ready);
    if (k.paste_pos > k.paste_pending.size())
        return outside("paste_pos", static_cast<int64_t>(k.paste_pos));

    const DisplayText& t = m.devices.display;
    if (t.cursor_line < 0 || t.cursor_line >= kDisplayRows)
        return outside("cursor_line", t.cursor_line);
    if (t.cursor_y != t.cursor_line * kCellPixels)
        return outside("cursor_y, on line " + std::to_string(t.cursor_line), t.cursor_y);
    if (t.cursor_x < 0 || t.cursor_x >= kDisplayColumns * kCellPixels ||
        t.cursor_x % kCellPixels != 0)
        return outside("cursor_x", t.cursor_x);
    for (const std::string& line : t.display_lines)
        if (line.size() > size_t{kMaxLineLength})
            return outside("a display line's length", static_cast<int64_t>(line.size()));

    const CassetteUnit& c = m.devices.cassette;
    if (c.cassette_name.size() > 254)
        return outside("the cassette name's length", static_cast<int64_t>(c.cassette_name.size()));
    if (!bit(c.cassette_unmarked)) return outside("cassette_unmarked", c.cassette_unmarked);
    return {};
}

// The window system of the machine check: the headless one, whose pump
// looks at the window system every `interval` instructions of a run (the
// headless one alone looks only when something was posted), with an
// operator who may act at each look, and answers to the failures it
// reports.
class OperatedPlatform final : public ForwardingPlatform {
  public:
    explicit OperatedPlatform(HeadlessPlatform& inner)
        : ForwardingPlatform(inner), headless_(inner) {
        set_interval(1000);
    }

    HeadlessPlatform& headless() { return headless_; }

    void set_interval(int64_t instructions) {
        interval_ = instructions;
        pump_countdown_ = instructions;
    }
    // The run loop's pump calls so far: the instructions of every run.
    int64_t pumped() const { return pumped_ + std::max<int64_t>(interval_ - pump_countdown_, 0); }

    std::function<void()> on_look;                  // the operator, at each look
    std::function<FailureChoice()> answer_failure;  // to each failure reported

    // Nothing here ever blocks: the check drives every event itself.
    void wait_events() override { poll_events(); }
    void wait_events_for(std::chrono::microseconds) override { poll_events(); }
    FailureChoice report_failure(const std::string&, const std::string&,
                                 const std::string& = "Retry") override {
        return answer_failure ? answer_failure() : FailureChoice::GiveUp;
    }

  private:
    // The operator acts before the headless backend delivers; a pump the
    // operator's own operation makes inside counts no instructions again.
    void before_poll() override {
        pumped_ += std::max<int64_t>(interval_ - pump_countdown_, 0);
        pump_countdown_ = interval_;
        if (on_look) on_look();
    }
    void follow_countdown() override { pump_countdown_ = interval_; }

    HeadlessPlatform& headless_;
    int64_t interval_ = 1000;
    int64_t pumped_ = 0;
};

// The processor's hooks for a run the check starts itself: the machine's,
// with the invariants checked at each of them; `every_instruction` makes
// every instruction end a stretch, so that they are checked before each
// fetch.
class CheckingHooks final : public ForwardingHooks {
  public:
    CheckingHooks(Machine& m, bool every_instruction, std::function<void(const char*)> check)
        : ForwardingHooks(m), every_instruction_(every_instruction), check_(std::move(check)) {}

    void io_instruction() override {
        check_("at an I/O instruction");
        ForwardingHooks::io_instruction();
    }
    int64_t pump_calls_before_look() override {
        return every_instruction_ ? 1 : ForwardingHooks::pump_calls_before_look();
    }
    void pump_events(int64_t calls) override {
        check_("after a stretch of a run");
        ForwardingHooks::pump_events(calls);
    }

  private:
    bool every_instruction_;
    std::function<void(const char*)> check_;
};

// The check itself: the input's memory words loaded and its script
// operated, in the working directory (see check_machine).
class MachineCheck {
  public:
    static constexpr int64_t kInstructionBudget = 200000;
    static constexpr int64_t kLookBudget = 20000;
    static constexpr int64_t kCharacterBudget = 1000;
    // A memory word of the input that stands for the 32-bit word in the next four bytes.
    static constexpr int32_t kWholeWord = -32768;

    explicit MachineCheck(std::span<const uint8_t> input) : script_({}) {
        InputBytes in(input);
        const uint8_t script_length = in.byte();
        load_at_ = in.u16() & kAddressMask;
        script_ = InputBytes(in.rest().first(std::min<size_t>(script_length, in.rest().size())));
        words_ = in.rest().subspan(std::min<size_t>(script_length, in.rest().size()));
    }

    // Runs the input in the working directory, which it fills with tapes.
    std::string run() {
        platform_.on_look = [this] { look(); };
        platform_.answer_failure = [this] { return answer(); };
        start_up(m_);
        m_.devices.printer_output = [this](int32_t) { ++characters_; };
        MachineState& s = m_.state;
        InputBytes words(words_);
        int32_t address = load_at_;
        for (int32_t n = 0; n < kMemoryWords && words.rest().size() >= 2; ++n) {
            int32_t word = static_cast<int16_t>(words.u16());
            if (word == kWholeWord) {
                word = static_cast<int32_t>(words.u16());
                word = static_cast<int32_t>(static_cast<uint32_t>(word) |
                                            static_cast<uint32_t>(words.u16()) << 16);
            }
            s.main_memory[static_cast<size_t>(address)] = word;
            address = next_address(address);
        }
        s.P = load_at_;
        s.upper_bank = (s.P & kBankBit) ? 1 : 0;
        tame();
        check("at the start");
        while (!script_.empty() && failure_.empty()) {
            ++operations_;
            depth_ = 1;
            operate();
            depth_ = 0;
            check("after an operation");
            if (failure_.empty() && (s.run_in_progress != 0 || m_.panel.step_in_progress != 0))
                fail("after an operation", "an instruction or a run is still in progress");
        }
        return failure_;
    }

  private:
    enum Operation : uint8_t {
        kStep,
        kRun,
        kButton,
        kMenu,
        kBreakText,
        kCassetteName,
        kKey,
        kPaste,
        kTape,
        kOddFile,
        kSettings,
        kClose,
        kKeyDown,
        kImage,
        kFocus,
        kSequence,
    };

    void fail(const char* where, const std::string& what) {
        if (failure_.empty())
            failure_ =
                std::string(where) + ", operation " + std::to_string(operations_) + ": " + what;
    }
    void check(const char* where) {
        if (std::string fault = machine_faults(m_); !fault.empty()) fail(where, fault);
    }

    bool spent() const {
        return !failure_.empty() || steps_ + platform_.pumped() > kInstructionBudget ||
               looks_ > kLookBudget || characters_ > kCharacterBudget;
    }

    // The printer must not sleep: the print delay stays at a few counts,
    // whatever a menu or an initialisation chose.
    void tame() { m_.state.print_delay = print_delay_; }

    // At each look of the pump: the invariants, and during a run or a
    // single step the operator, who stops a run once the budget is spent.
    void look() {
        ++looks_;
        check("at a look of the pump");
        const MachineState& s = m_.state;
        const bool busy = s.run_in_progress == 1 || m_.panel.step_in_progress == 1;
        if (spent()) {
            if (s.run_in_progress == 1 && s.running == 1)
                headless().post(m_.panel.windows.panel, {EventKind::Control, kRunStop});
            return;
        }
        if (depth_ != 1 || !busy || script_.empty() || ++looks_since_operation_ <= gap_) return;
        looks_since_operation_ = 0;
        ++operations_;
        depth_ = 2;
        operate();
        depth_ = 1;
    }

    FailureChoice answer() {
        if (answer_ == 0 && retries_ < 1) {
            ++retries_;
            return FailureChoice::Retry;
        }
        return answer_ == 2 ? FailureChoice::Dismissed : FailureChoice::GiveUp;
    }

    HeadlessPlatform& headless() { return platform_.headless(); }
    WindowId window(uint8_t which) const {
        const Windows& w = m_.panel.windows;
        const std::array<WindowId, 6> all{w.backdrop, w.menu,     w.display,
                                          w.panel,    w.cassette, w.break_window};
        return all[which % all.size()];
    }
    void deliver() { platform_.poll_events(); }

    void press(int32_t id) {
        headless().click(m_.panel.windows.panel, id);
        deliver();
    }

    static std::string octal(int32_t value) {
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
            value /= 8;
        } while (value > 0);
        return digits;
    }

    // A name no file of the working directory's may escape it by: no "/"
    // and no NUL, which no field holds.
    static std::string local_name(std::string name) {
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\0', '_');
        return name;
    }

    std::string odd_name(uint8_t which) const {
        const std::array<std::string, 18> names{"",
                                                ".",
                                                "..",
                                                ".tape",
                                                "tape",
                                                "cassette",
                                                ".mainmem",
                                                "mainmem",
                                                "d",
                                                "f",
                                                "l",
                                                "no-such-dir/tape",
                                                "a b",
                                                " ",
                                                "-1 2.5",
                                                "\xc3\xa9t\xc3\xa9",
                                                std::string(254, 'x'),
                                                std::string(300, 'y')};
        return names[which % names.size()];
    }

    // The words of a tape as the panel saves it, or as a program wrote it.
    std::string tape_text() {
        const uint8_t how = script_.byte();
        if (how % 3 == 0) return script_.text(script_.byte() % 48);
        std::string text;
        const auto put = [&text](int32_t w) { text += " " + std::to_string(w) + " "; };
        const int count = script_.byte() % 24;
        if (how % 3 == 1) {
            const int32_t start = script_.u16() & kAddressMask;
            put(start >> 12);
            put(start & kWordMask);
            put(count);
            put(start & kWordMask);
        }
        for (int i = 0; i < count; ++i) put(static_cast<int16_t>(script_.u16()));
        return text;
    }

    // One operation of the script, the bytes it takes after its own.
    void operate() {
        switch (static_cast<Operation>(script_.byte() % 16)) {
            case kStep: take_steps(); break;
            case kRun: run_a_while(); break;
            case kButton: press_a_button(); break;
            case kSequence: set_a_register(); break;
            case kMenu: pick_a_menu_item(); break;
            case kBreakText: set_the_break_field(); break;
            case kCassetteName: name_the_cassette(); break;
            case kKey: type_a_key(); break;
            case kPaste: paste_text(); break;
            case kTape: write_a_tape(); break;
            case kOddFile: make_an_odd_file(); break;
            case kSettings: change_the_settings(); break;
            case kClose: close_a_window(); break;
            case kKeyDown: put_a_key_down(); break;
            case kImage: write_a_memory_image(); break;
            case kFocus: move_the_focus(); break;
        }
        tame();
    }

    // Single steps as START takes them, guarded as it guards them.
    void take_steps() {
        const bool nested = depth_ > 1;
        MachineState& s = m_.state;
        const int count = script_.byte() % 32 + 1;
        for (int i = 0; i < count && !nested && !spent(); ++i) {
            check("before a step");
            m_.panel.step_in_progress = 1;
            step(s, m_);
            m_.panel.step_in_progress = 0;
            ++steps_;
        }
    }

    // A bounded run of the processor, with the invariants checked at its
    // hooks.
    void run_a_while() {
        const bool nested = depth_ > 1;
        MachineState& s = m_.state;
        const uint8_t how = script_.byte();
        const uint64_t budget = script_.u16() % 8192 + 1;
        if (nested || spent()) return;
        if (how & 1) s.running = 1;  // as RN/STP leaves it
        CheckingHooks hooks(m_, (how & 2) != 0, [this](const char* where) { check(where); });
        const RunResult r = run_loop(s, hooks, budget);
        steps_ += static_cast<int64_t>(r.steps);
        // Only a run that used up its budget ends with the machine running.
        const bool limited = r.stop == RunStop::StepLimit;
        if (r.steps < 1 || r.steps > budget || limited != (s.running == 1) ||
            (limited && r.steps != budget))
            fail("after a run", "it ran " + std::to_string(r.steps) + " of " +
                                    std::to_string(budget) + " instructions, running " +
                                    std::to_string(s.running));
    }

    // A button of the front panel.
    void press_a_button() { press(kRegA + script_.byte() % (kLastBitButton - kRegA + 1)); }

    // A register set from the panel: select, CLEAR, bits.
    void set_a_register() {
        const uint8_t reg = script_.byte();
        const uint16_t bits = script_.u16();
        press(kRegA + reg % 3);
        press(kClear);
        if (bits & 0x8000) press(kBankButton);
        for (const BitButton& b : kBitButtons)
            if (bits & b.bit) press(b.id);
    }

    // A menu item, or an id that is none.
    void pick_a_menu_item() {
        const std::array<int32_t, 11> ids{kMenuLarge, kMenuSmall, 60, 61, 62, 63,
                                          64,         65,         66, 0,  67};
        headless().post(m_.panel.windows.menu,
                        {EventKind::MenuPick, ids[script_.byte() % ids.size()]});
        deliver();
    }

    // The Break field typed into, or set to an address near the program's, any
    // text or none; the Break window is opened first.
    void set_the_break_field() {
        const uint8_t how = script_.byte();
        const uint8_t value = script_.byte();
        if (!platform_.is_open(m_.panel.windows.break_window)) {
            press(kRegW);
            press(kBankButton);
        }
        const WindowId field = m_.panel.windows.break_window;
        if (how % 4 == 2) {
            // Typed into the field, maybe with a backspace (8) among the keys.
            headless().click(field, kBreakFieldId);
            headless().type_text(script_.text(value % 8));
        } else {
            // An address near the program's, in octal; any text; or none.
            const std::string text = how % 4 == 0   ? octal(load_at_ + value % 64)
                                     : how % 4 == 1 ? script_.text(value % 24)
                                                    : "";
            headless().set_field_text(field, kBreakFieldId, text);
        }
        deliver();
    }

    // The cassette's name: any text without a way out of the directory, or an
    // odd one.
    void name_the_cassette() {
        const uint8_t how = script_.byte();
        const std::string name =
            how & 1 ? local_name(script_.text(script_.byte() % 24)) : odd_name(how / 2);
        headless().set_field_text(m_.panel.windows.cassette, kCassetteFieldId, name);
        deliver();
    }

    // A key typed at the panel or the display, or a character event of any
    // code.
    void type_a_key() {
        const uint8_t how = script_.byte();
        const uint8_t code = script_.byte();
        const WindowId at = how & 1 ? m_.panel.windows.display : m_.panel.windows.panel;
        if (how & 2) {
            // A character event of any code, as a window system may send.
            headless().post(at, {EventKind::Char, (how & 4) ? -code : code * 0x101});
        } else {
            headless().click_window(at);
            headless().type_char(code == 0 ? 13 : code);
        }
        deliver();
    }

    // Text pasted at the panel or the display.
    void paste_text() {
        const uint8_t how = script_.byte();
        headless().clipboard = script_.text(script_.byte() % 48);
        headless().click_window(how & 1 ? m_.panel.windows.display : m_.panel.windows.panel);
        headless().paste();
        deliver();
    }

    // A tape written beside the machine, under the cassette's name or an odd
    // one.
    void write_a_tape() {
        const uint8_t how = script_.byte();
        const std::string name =
            how & 1 ? tape_file_name(m_.devices.cassette) : odd_name(how / 2) + ".112";
        const std::string text = tape_text();
        if (name.find('/') == std::string::npos && name.size() <= 255)
            write_file(local_name(name), text);
    }

    // A directory, a FIFO or a symbolic link where a tape would be.
    void make_an_odd_file() {
        std::error_code ignored;
        switch (script_.byte() % 4) {
            case 0: std::filesystem::create_directory("d.112", ignored); break;
            case 1: ::mkfifo("f.112", 0600); break;
            case 2: std::filesystem::create_symlink("cassette.112", "l.112", ignored); break;
            default: std::filesystem::create_symlink("l.112", "cassette.112", ignored);
        }
    }

    // The print delay, how often the pump looks, how far apart the operator
    // acts during a run and how it answers a failed save.
    void change_the_settings() {
        const std::array<int64_t, 5> intervals{1, 3, 64, 1000, 40000};
        const uint8_t how = script_.byte();
        print_delay_ = how % 3;
        platform_.set_interval(intervals[(how / 3) % intervals.size()]);
        gap_ = script_.byte() % 16;
        answer_ = script_.byte() % 3;
    }

    // Close, at any of the windows.
    void close_a_window() {
        headless().post(window(script_.byte()), {EventKind::Close});
        deliver();
    }

    // A key going down at the panel (0 stands for F12).
    void put_a_key_down() {
        const uint8_t code = script_.byte();
        headless().post(m_.panel.windows.panel, {EventKind::KeyDown, code ? code : kKeyF12});
        deliver();
    }

    // The memory image an initialisation reads: this memory, or bytes.
    void write_a_memory_image() {
        MachineState& s = m_.state;
        const uint8_t how = script_.byte();
        if (how & 1) {
            // In the written form, at once: a save writes every word on its own.
            std::string text;
            for (const int32_t word : s.main_memory) text += " " + std::to_string(word) + " ";
            write_file(kMemoryImageName, text);
        } else {
            write_file(kMemoryImageName, script_.text(how / 2 % 64));
        }
    }

    // A click that moves the focus to a field or a window.
    void move_the_focus() {
        switch (script_.byte() % 4) {
            case 0: headless().click(m_.panel.windows.cassette, kCassetteFieldId); break;
            case 1: headless().click(m_.panel.windows.break_window, kBreakFieldId); break;
            case 2: headless().click_window(m_.panel.windows.panel); break;
            default: headless().click_window(m_.panel.windows.display); break;
        }
        deliver();
    }

    HeadlessPlatform headless_;
    OperatedPlatform platform_{headless_};
    Machine m_{platform_};

    InputBytes script_;
    std::span<const uint8_t> words_;
    int32_t load_at_ = 0;

    std::string failure_;
    int64_t operations_ = 0;
    int depth_ = 0;  // 1 inside an operation of the script, 2 inside one taken during a run
    int64_t steps_ = 0;
    int64_t looks_ = 0;
    int64_t characters_ = 0;
    int64_t looks_since_operation_ = 0;
    int64_t gap_ = 0;  // looks between two operations during a run
    int32_t print_delay_ = 0;
    int answer_ = 1;  // to a failed save: 0 Retry (once), 1 give up, 2 dismiss
    int retries_ = 0;
};

}  // namespace

std::string check_machine(std::span<const uint8_t> input, const ScratchDir& dir) {
    const InScratchDir in_scratch(dir);
    MachineCheck check(input);
    return check.run();
}

}  // namespace h112::fuzz
