// The checks of the fuzz targets, one function for each target, each run on
// one input: "" when the input passes, otherwise what failed. The targets
// abort on a failure, so that libFuzzer keeps the input; the unit tests
// replay the inputs the fuzzers found (and the seeds) through the same
// functions.
//
//   check_word_reader   the word reader against a model of its reading rules,
//                       and the memory image's round trip
//   check_machine       random memory images run, with the front panel, the
//                       keyboard and the tapes operated at random
//   check_break_field   the Break field's address and the cassette's name
//                       against models of their rules
//   check_assembler     the assembler on arbitrary source, and assembling its
//                       disassembly again
//
// The models are written here on their own, from the rules as the manual
// gives them, not from the program's code.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/lifecycle.h"
#include "app/machine.h"
#include "asm/assembler.h"
#include "asm/debug_map.h"
#include "asm/disassembler.h"
#include "asm/source_expander.h"
#include "cpu/forwarding_hooks.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette.h"
#include "devices/cassette_unit.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/windows.h"
#include "platform/headless/headless_platform.h"
#include "storage/memory_image.h"
#include "storage/word_file.h"

namespace h112::fuzz {

// --- Inputs and scratch files ------------------------------------------------------

// An input read front to back; past its end every byte reads as 0.
class InputBytes {
  public:
    explicit InputBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return at_ >= bytes_.size(); }
    uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    uint16_t u16() {
        const auto low = static_cast<uint16_t>(byte());
        return static_cast<uint16_t>(low | static_cast<uint16_t>(byte() << 8));
    }
    // The next `length` bytes (fewer at the end) as a text.
    std::string text(size_t length) {
        const size_t n = std::min(length, bytes_.size() - std::min(at_, bytes_.size()));
        std::string out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    std::span<const uint8_t> rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// A directory of its own under `base` (the temporary directory, $TMPDIR),
// removed with everything in it at the end.
class ScratchDir {
  public:
    explicit ScratchDir(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::filesystem::create_directories(base);
        std::string pattern = (base / "h112-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Removes everything in the directory.
    void clear() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

  private:
    std::filesystem::path path_;
};

// Writes a regular file; a FIFO or a device of that name is left alone
// (opening a FIFO without a reader would wait for one).
inline bool write_file(const std::string& name, std::string_view bytes) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a fuzz target does with a check's result: a failure is told and ends
// the process, which libFuzzer takes for a crash and keeps the input of.
inline void stop_on_failure(const char* target, const std::string& failure) {
    if (failure.empty()) return;
    std::fprintf(stderr, "%s: %s\n", target, failure.c_str());
    std::abort();
}

// --- Models of the reading rules -----------------------------------------------

namespace model {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a number's text, read from its start: a leading "-", the
// integer digits, and after a "." the fraction digits; the first character
// that breaks this order ends it. The nearest integer, a value exactly
// halfway going to the even one, held within -2147483648 to 2147483647.
inline int32_t decimal_value(std::string_view text) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    const size_t integer_start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    std::string_view integer = text.substr(integer_start, at - integer_start);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction_start = ++at;
        while (at < text.size() && is_digit(text[at])) ++at;
        fraction = text.substr(fraction_start, at - fraction_start);
    }
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);

    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    if (integer.size() > 10) return static_cast<int32_t>(negative ? kLowest : kHighest);
    int64_t magnitude = 0;
    for (const char c : integer) magnitude = magnitude * 10 + (c - '0');
    // Without its trailing zeros, the fraction compares with one half as
    // its digits compare with the text "5".
    const int against_half = fraction.empty() ? -1 : fraction.compare("5");
    if (against_half > 0 || (against_half == 0 && magnitude % 2 == 1)) magnitude += 1;
    return static_cast<int32_t>(std::clamp(negative ? -magnitude : magnitude, kLowest, kHighest));
}

// Every number a word file holds, in order: bytes that are neither a digit
// nor "-" are passed over; a number is the run of digits, "." and "-" that
// follows, and the byte after it goes with it.
inline std::vector<int32_t> word_file_numbers(std::string_view bytes) {
    const auto in_number = [](char c) { return is_digit(c) || c == '.' || c == '-'; };
    std::vector<int32_t> numbers;
    size_t at = 0;
    for (;;) {
        while (at < bytes.size() && !is_digit(bytes[at]) && bytes[at] != '-') ++at;
        if (at == bytes.size()) return numbers;
        const size_t start = at;
        while (at < bytes.size() && in_number(bytes[at])) ++at;
        numbers.push_back(decimal_value(bytes.substr(start, at - start)));
        if (at < bytes.size()) ++at;
    }
}

// The Break field's address: -1 for an empty field (its first 254
// characters); otherwise, past leading blanks and tabs, the text's decimal
// value, whose decimal digits are read again as octal digits (8 and 9 with
// their own values; the sign counts as a leading 0).
inline int32_t break_address(std::string_view field) {
    field = field.substr(0, 254);
    if (field.empty()) return -1;
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    const int64_t value = decimal_value(field.substr(at));
    int64_t digits = value < 0 ? -value : value;
    int64_t address = 0;
    for (int64_t weight = 1; digits > 0; digits /= 10, weight *= 8) address += digits % 10 * weight;
    return static_cast<int32_t>(address);
}

// The cassette's name and mark for a field text: its first 254
// characters, a leading "." dropped and marking the tape.
struct CassetteName {
    std::string name;
    int32_t unmarked = 0;
};
inline CassetteName cassette_name(std::string_view field) {
    field = field.substr(0, 254);
    if (field.starts_with('.')) return {std::string(field.substr(1)), 0};
    return {std::string(field), 1};
}

}  // namespace model

// --- The word reader ---------------------------------------------------------------

// What a read leaves in its target when it does not write it.
inline constexpr int32_t kUntouched = 0x5a5a5a5a;

inline std::string read_outcome(bool found, int32_t value) {
    return std::to_string(value) + (found ? " (found)" : " (not found)");
}

// The input as a word file: every number the reader reads is the model's,
// and past the last one every read finds nothing and gives 0. As a memory
// image it loads the first 8192 numbers (0 after the last); saved, it is
// exactly the written form of those words, and loads back the same. The
// image's round trip costs some 25,000 system calls (a save writes each
// number on its own, and every read past the end of a short image asks the
// file again), a hundred times the rest, so it is made only for the inputs
// whose length is a multiple of 8.
inline std::string check_word_reader(std::span<const uint8_t> input,
                                     const std::filesystem::path& dir) {
    const std::string bytes(input.begin(), input.end());
    const std::string name = (dir / "words.112").string();
    if (!write_file(name, bytes)) return "cannot write " + name;
    const std::vector<int32_t> expected = model::word_file_numbers(bytes);

    WordFile file;
    if (!file.open(name, FileMode::Read)) return "open: " + file.error();
    for (size_t i = 0; i < expected.size() + 3; ++i) {
        const bool want_found = i < expected.size();
        const int32_t want = want_found ? expected[i] : 0;
        int32_t word = kUntouched;
        const bool found = file.read_word(word);
        if (found != want_found || word != want)
            return "read " + std::to_string(i + 1) + " gave " + read_outcome(found, word) +
                   ", the rules give " + read_outcome(want_found, want);
    }
    file.close();
    if (input.size() % 8 != 0) return {};

    Memory loaded;
    loaded.fill(kUntouched);
    if (!load_memory_image(loaded, file, name)) return "load_memory_image: " + file.error();
    for (size_t i = 0; i < loaded.size(); ++i) {
        const int32_t want = i < expected.size() ? expected[i] : 0;
        if (loaded[i] != want)
            return "the image's word " + std::to_string(i) + " is " + std::to_string(loaded[i]) +
                   ", the rules give " + std::to_string(want);
    }

    const std::string saved_name = (dir / "saved.112").string();
    const SaveResult saved = save_memory_image(loaded, file, saved_name, 1, [] {});
    if (!saved.ok) return "save_memory_image: " + saved.message;
    if (file.is_open()) return "the slot holds a file after the save";
    std::string written;
    for (const int32_t word : loaded) written += " " + std::to_string(word) + " ";
    const std::string on_disk = read_file(saved_name);
    if (on_disk != written) {
        const auto differ =
            std::mismatch(on_disk.begin(), on_disk.end(), written.begin(), written.end());
        return "the saved image differs from the written form at byte " +
               std::to_string(differ.first - on_disk.begin()) + " of " +
               std::to_string(on_disk.size());
    }
    Memory reloaded;
    reloaded.fill(kUntouched);
    if (!load_memory_image(reloaded, file, saved_name)) return "reload: " + file.error();
    if (reloaded != loaded) {
        const auto differ = std::mismatch(loaded.begin(), loaded.end(), reloaded.begin());
        return "the saved image loads back word " + std::to_string(differ.first - loaded.begin()) +
               " as " + std::to_string(*differ.second) + ", not " + std::to_string(*differ.first);
    }
    return {};
}

// --- The Break field and the cassette's name -----------------------------------

// A machine with its windows and an open Break window, kept from one input
// to the next.
struct FieldRig {
    HeadlessPlatform platform;
    Machine m{platform};

    FieldRig() {
        create_windows(m.panel);
        platform.click(m.panel.windows.panel, kRegW);
        platform.click(m.panel.windows.panel, kBankButton);  // W selected: the Break window
        platform.poll_events();
    }
};

// The input as the text of the Break field, and of the Cassette field: the
// address and the name each gets, through its window and called directly,
// are the models'.
inline std::string check_break_field(std::span<const uint8_t> input) {
    static FieldRig rig;
    const std::string text(input.begin(), input.end());
    Machine& m = rig.m;

    const int32_t address = model::break_address(text);
    if (const int32_t got = break_address_from_text(text); got != address)
        return "break_address_from_text gives " + std::to_string(got) + ", the rule " +
               std::to_string(address);
    if (!rig.platform.is_open(m.panel.windows.break_window)) return "the Break window is closed";
    rig.platform.set_field_text(m.panel.windows.break_window, kBreakFieldId, text);
    rig.platform.poll_events();
    if (m.state.break_address != address)
        return "the Break field sets " + std::to_string(m.state.break_address) + ", the rule " +
               std::to_string(address);

    const model::CassetteName want = model::cassette_name(text);
    const auto differs = [&](const char* how) -> std::string {
        const CassetteUnit& c = m.devices.cassette;
        if (c.cassette_name == want.name && c.cassette_unmarked == want.unmarked) return {};
        return std::string(how) + " gives the name \"" + c.cassette_name + "\" (" +
               std::to_string(c.cassette_name.size()) + " characters), unmarked " +
               std::to_string(c.cassette_unmarked) + "; the rule gives " +
               std::to_string(want.name.size()) + " characters, unmarked " +
               std::to_string(want.unmarked);
    };
    m.devices.cassette = CassetteUnit{};
    take_cassette_name(m.devices, text);
    if (std::string fault = differs("take_cassette_name"); !fault.empty()) return fault;
    m.devices.cassette = CassetteUnit{};
    rig.platform.set_field_text(m.panel.windows.cassette, kCassetteFieldId, text);
    rig.platform.poll_events();
    return differs("the Cassette field");
}

// --- The assembler -------------------------------------------------------------------

// The input as source: every diagnostic names a line of it and a column
// within that line (or just past its end), says something, and they come
// in order; a source that assembles gives, disassembled and assembled
// again, the same words.
inline std::string check_assembler(std::span<const uint8_t> input) {
    const std::string source(input.begin(), input.end());
    // No file is there for INCLUDE: the input is all of the source.
    FileAccess no_files;
    no_files.identify = [](const std::string&) { return std::string(); };
    no_files.read = [](const std::string& path) { return FileRead{false, {}, path + ": none"}; };
    AssembleOptions options;
    options.source_name = "fuzz.asm";
    options.files = &no_files;
    const Assembly a = assemble(source, options);

    // The lines as the assembler counts them: each ends at LF, a CR before
    // the LF is not part of it, and a last line needs no LF.
    std::vector<size_t> line_lengths;
    for (size_t start = 0; start < source.size();) {
        size_t end = std::min(source.find('\n', start), source.size());
        const size_t next = end + 1;
        if (end > start && source[end - 1] == '\r') --end;
        line_lengths.push_back(end - start);
        start = next;
    }
    bool any_error = false;
    const Diagnostic* previous = nullptr;
    for (size_t i = 0; i < a.diagnostics.size(); ++i) {
        const Diagnostic& d = a.diagnostics[i];
        const std::string where = "diagnostic " + std::to_string(i + 1) + " (" +
                                  std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
                                  d.message + ")";
        if (d.line < 1 || d.line > static_cast<int64_t>(line_lengths.size()))
            return where + ": the source has " + std::to_string(line_lengths.size()) + " lines";
        const auto length = static_cast<int64_t>(line_lengths[static_cast<size_t>(d.line - 1)]);
        if (d.column < 1 || d.column > length + 1)
            return where + ": its line has " + std::to_string(length) + " characters";
        if (d.message.empty()) return where + ": no message";
        for (const char c : d.message)
            if (c < 0x20 || c > 0x7e) return where + ": a byte that is not printable text";
        if (!d.file.empty()) return where + ": in the file " + d.file + ", which is none";
        // Those of lines outside macros come in the order of the source.
        if (d.through.empty() && previous &&
            (previous->line > d.line || (previous->line == d.line && previous->column > d.column)))
            return where + ": out of order";
        if (d.through.empty()) previous = &d;
        any_error = any_error || d.severity == Severity::Error;
    }
    if (a.has_errors() != any_error) return "has_errors() does not match the diagnostics";
    if (a.has_errors()) return {};

    // What a good assembly offers besides its words works too, and its
    // debug map reads back as it was written.
    (void)listing(a, source);
    (void)symbol_table(a);
    std::string tape_error;
    (void)tape_image(a, tape_error);
    DebugMap map;
    std::string map_error;
    if (!parse_debug_map(map_json(a.map), "fuzz.map", map, map_error))
        return "the debug map does not read back: " + map_error;
    if (map.words.size() != a.assembled.count()) return "the debug map misses words";

    const std::string again_source = disassemble(a.image, 0, kMemoryWords - 1);
    const Assembly again = assemble(again_source);
    if (again.has_errors()) {
        const Diagnostic& d = again.diagnostics.front();
        return "the disassembly does not assemble: line " + std::to_string(d.line) + ": " +
               d.message;
    }
    if (again.image != a.image) {
        const auto differ = std::mismatch(a.image.begin(), a.image.end(), again.image.begin());
        return "assembled again, word " + std::to_string(differ.first - a.image.begin()) + " is " +
               std::to_string(*differ.second) + ", not " + std::to_string(*differ.first);
    }
    return {};
}

// --- The machine ---------------------------------------------------------------------

// What must hold of the machine at every moment an instruction is not
// executing: P an address, the flags bits, the panel's fields and the
// devices' states within their ranges. "" when all hold.
inline std::string machine_faults(const Machine& m) {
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
class OperatedPlatform final : public Platform {
  public:
    explicit OperatedPlatform(HeadlessPlatform& inner) : inner_(inner) { set_interval(1000); }

    HeadlessPlatform& headless() { return inner_; }

    void set_interval(int64_t instructions) {
        interval_ = instructions;
        pump_countdown_ = instructions;
    }
    // The run loop's pump calls so far: the instructions of every run.
    int64_t pumped() const { return pumped_ + std::max<int64_t>(interval_ - pump_countdown_, 0); }

    std::function<void()> on_look;                  // the operator, at each look
    std::function<FailureChoice()> answer_failure;  // to each failure reported

    WindowId open_window(const WindowFrame& frame, WindowHandler handler) override {
        return inner_.open_window(frame, std::move(handler));
    }
    void close_window(WindowId w) override { inner_.close_window(w); }
    bool is_open(WindowId w) const override { return inner_.is_open(w); }
    void set_menu_bar(WindowId w, const std::vector<Menu>& menus) override {
        inner_.set_menu_bar(w, menus);
    }
    void add_button(WindowId w, const ControlPlacement& b) override { inner_.add_button(w, b); }
    void add_field(WindowId w, const ControlPlacement& f) override { inner_.add_field(w, f); }
    std::string field_text(WindowId w, int32_t id) const override {
        return inner_.field_text(w, id);
    }
    void set_focus(WindowId w) override { inner_.set_focus(w); }
    std::string clipboard_text() const override { return inner_.clipboard_text(); }
    void draw_text(WindowId w, int32_t x, int32_t y, std::string_view text, Rgb c) override {
        inner_.draw_text(w, x, y, text, c);
    }
    void draw_blanks(WindowId w, int32_t x, int32_t y, int32_t count) override {
        inner_.draw_blanks(w, x, y, count);
    }
    void set_blank_runs(std::span<const BlankRunBounds> runs) override {
        inner_.set_blank_runs(runs);
    }
    // Nothing here ever blocks: the check drives every event itself.
    void wait_events() override { poll_events(); }
    void poll_events() override {
        pumped_ += std::max<int64_t>(interval_ - pump_countdown_, 0);
        pump_countdown_ = interval_;
        if (on_look) on_look();
        inner_.poll_events();
        pump_countdown_ = interval_;
    }
    void wait_events_for(std::chrono::microseconds) override { poll_events(); }
    void play_sound(const std::string& file) override { inner_.play_sound(file); }
    FailureChoice report_failure(const std::string&, const std::string&,
                                 const std::string& = "Retry") override {
        return answer_failure ? answer_failure() : FailureChoice::GiveUp;
    }

  private:
    HeadlessPlatform& inner_;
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

// The machine check's input:
//
//   byte 0       the length K of the script
//   bytes 1, 2   the load address (little-endian, 0 to 017777): the words go
//                there, and P starts there
//   K bytes      the script: operations, each a byte (its value modulo 16)
//                and the bytes it takes
//   the rest     memory words, two bytes each, little-endian and signed;
//                -32768 (0x8000) takes the next four bytes for a 32-bit word
//
// The operations: steps and bounded runs of the processor; buttons of the
// front panel, menu items, the Break field, the cassette's name, keys typed
// and text pasted at the panel or the display, Close and key-down events;
// tapes, a memory image and odd files (a directory, a FIFO, a symbolic
// link) written into the working directory; the print delay, how often the
// pump looks, how far apart the operator acts during a run and how it
// answers a failed save. During runs and single steps the operator takes
// further operations from the script at the pump's looks, and stops a run
// with RN/STP when the check's budget of instructions, looks or printed
// characters is spent, so that every input ends.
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

    void operate() {
        MachineState& s = m_.state;
        const bool nested = depth_ > 1;
        switch (static_cast<Operation>(script_.byte() % 16)) {
            case kStep: {
                // Single steps as START takes them, guarded as it guards them.
                const int count = script_.byte() % 32 + 1;
                for (int i = 0; i < count && !nested && !spent(); ++i) {
                    check("before a step");
                    m_.panel.step_in_progress = 1;
                    step(s, m_);
                    m_.panel.step_in_progress = 0;
                    ++steps_;
                }
                break;
            }
            case kRun: {
                const uint8_t how = script_.byte();
                const uint64_t budget = script_.u16() % 8192 + 1;
                if (nested || spent()) break;
                if (how & 1) s.running = 1;  // as RN/STP leaves it
                CheckingHooks hooks(m_, (how & 2) != 0,
                                    [this](const char* where) { check(where); });
                const RunResult r = run_loop(s, hooks, budget);
                steps_ += static_cast<int64_t>(r.steps);
                // Only a run that used up its budget ends with the machine running.
                const bool limited = r.stop == RunStop::StepLimit;
                if (r.steps < 1 || r.steps > budget || limited != (s.running == 1) ||
                    (limited && r.steps != budget))
                    fail("after a run", "it ran " + std::to_string(r.steps) + " of " +
                                            std::to_string(budget) + " instructions, running " +
                                            std::to_string(s.running));
                break;
            }
            case kButton: press(kRegA + script_.byte() % (kLastBitButton - kRegA + 1)); break;
            case kSequence: {
                // A register set from the panel: select, CLEAR, bits.
                const uint8_t reg = script_.byte();
                const uint16_t bits = script_.u16();
                press(kRegA + reg % 3);
                press(kClear);
                if (bits & 0x8000) press(kBankButton);
                for (const BitButton& b : kBitButtons)
                    if (bits & b.bit) press(b.id);
                break;
            }
            case kMenu: {
                const std::array<int32_t, 11> ids{kMenuLarge, kMenuSmall, 60, 61, 62, 63,
                                                  64,         65,         66, 0,  67};
                headless().post(m_.panel.windows.menu,
                                {EventKind::MenuPick, ids[script_.byte() % ids.size()]});
                deliver();
                break;
            }
            case kBreakText: {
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
                break;
            }
            case kCassetteName: {
                const uint8_t how = script_.byte();
                const std::string name =
                    how & 1 ? local_name(script_.text(script_.byte() % 24)) : odd_name(how / 2);
                headless().set_field_text(m_.panel.windows.cassette, kCassetteFieldId, name);
                deliver();
                break;
            }
            case kKey: {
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
                break;
            }
            case kPaste: {
                const uint8_t how = script_.byte();
                headless().clipboard = script_.text(script_.byte() % 48);
                headless().click_window(how & 1 ? m_.panel.windows.display
                                                : m_.panel.windows.panel);
                headless().paste();
                deliver();
                break;
            }
            case kTape: {
                // A tape written beside the machine, under the cassette's
                // name or an odd one.
                const uint8_t how = script_.byte();
                const std::string name =
                    how & 1 ? tape_file_name(m_.devices.cassette) : odd_name(how / 2) + ".112";
                const std::string text = tape_text();
                if (name.find('/') == std::string::npos && name.size() <= 255)
                    write_file(local_name(name), text);
                break;
            }
            case kOddFile: {
                std::error_code ignored;
                switch (script_.byte() % 4) {
                    case 0: std::filesystem::create_directory("d.112", ignored); break;
                    case 1: ::mkfifo("f.112", 0600); break;
                    case 2:
                        std::filesystem::create_symlink("cassette.112", "l.112", ignored);
                        break;
                    default: std::filesystem::create_symlink("l.112", "cassette.112", ignored);
                }
                break;
            }
            case kSettings: {
                const std::array<int64_t, 5> intervals{1, 3, 64, 1000, 40000};
                const uint8_t how = script_.byte();
                print_delay_ = how % 3;
                platform_.set_interval(intervals[(how / 3) % intervals.size()]);
                gap_ = script_.byte() % 16;
                answer_ = script_.byte() % 3;
                break;
            }
            case kClose:
                headless().post(window(script_.byte()), {EventKind::Close});
                deliver();
                break;
            case kKeyDown: {
                const uint8_t code = script_.byte();
                headless().post(m_.panel.windows.panel, {EventKind::KeyDown, code ? code : 123});
                deliver();
                break;
            }
            case kImage: {
                // The memory image an initialisation reads: this memory, or bytes.
                const uint8_t how = script_.byte();
                if (how & 1) {
                    // In the written form, at once: a save writes every word on its own.
                    std::string text;
                    for (const int32_t word : s.main_memory)
                        text += " " + std::to_string(word) + " ";
                    write_file(kMemoryImageName, text);
                } else {
                    write_file(kMemoryImageName, script_.text(how / 2 % 64));
                }
                break;
            }
            case kFocus:
                switch (script_.byte() % 4) {
                    case 0: headless().click(m_.panel.windows.cassette, kCassetteFieldId); break;
                    case 1: headless().click(m_.panel.windows.break_window, kBreakFieldId); break;
                    case 2: headless().click_window(m_.panel.windows.panel); break;
                    default: headless().click_window(m_.panel.windows.display); break;
                }
                deliver();
                break;
        }
        tame();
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

// Runs the machine check with `dir`, a scratch directory, emptied first,
// as the working directory; the working directory is restored afterwards.
inline std::string check_machine(std::span<const uint8_t> input, const ScratchDir& dir) {
    dir.clear();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string failure;
    {
        MachineCheck check(input);
        failure = check.run();
    }
    std::filesystem::current_path(before);
    return failure;
}

}  // namespace h112::fuzz
