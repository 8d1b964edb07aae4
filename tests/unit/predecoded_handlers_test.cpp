// Each handler of the predecoded stretch against the processor's own step,
// one form at a time: every operate, shift and skip form, every memory
// reference direct and indirect, through page zero and the current page,
// from words in page zero, at a page's last word, at the last words of the
// lower bank (where a skip reaches the upper bank), in the upper bank and
// at the last words of memory (where a skip or a fetch wraps to 0),
// with the carry clear and set, the bank flag clear and set, and A at the
// edges of a word and beyond. A run of the run loop on predecoded memory,
// threaded and through the switch, with and without counting loops run at
// once, must leave A, P, W, carry, the bank flag, running, the instruction
// count and memory as the same number of steps leaves them.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cpu/instructions.h"
#include "cpu/machine_state.h"
#include "cpu/predecoded.h"
#include "cpu/processor_hooks.h"
#include "cpu/run_control.h"

namespace h112 {
namespace {

// Hooks of a machine without devices or lamps: what an I/O instruction
// does is left out on both sides alike. With a table, the run loop takes
// the predecoded path.
class BareHooks final : public ProcessorHooks {
  public:
    explicit BareHooks(PredecodedMemory* table) : table_(table) {}
    PredecodedMemory* predecoded() override { return table_; }

  private:
    PredecodedMemory* table_;
};

struct Form {
    std::string name;
    int32_t word;
};

// Every form a handler of the stretch stands for, and the words that go
// through the exact code beside them.
std::vector<Form> forms() {
    std::vector<Form> all = {
        {"HLT", kHLT},
        {"NOP 01", 01},
        {"NOP 077", 077},
        {"CMA", kCMA},
        {"NEG", kNEG},
        {"CLA", kCLA},
        {"RBK", kRBK},
        {"RCY", kRCY},
        {"SBK", kSBK},
        {"SBK 051", kSBK2},
        {"never-skip 0205", 0205},
        {"never-skip 0377", 0377},
        {"KRD", 04001},
        {"DWR", 04220},
        {"010003", 010003},
        {"010201 (SKMI)", 010201},
        {"020400 (LDA)", 020400},
        {"-1", -1},
    };
    const std::pair<const char*, int32_t> skips[] = {
        {"SKMI", kSKMI}, {"SKZE", kSKZE}, {"SKLE", kSKLE}, {"SKCS", kSKCS}, {"SKIP", kSKIP},
        {"SKPL", kSKPL}, {"SKNZ", kSKNZ}, {"SKGT", kSKGT}, {"SKCC", kSKCC},
    };
    for (const auto& [name, condition] : skips) all.push_back({name, kSkipGroup | condition});
    const std::pair<const char*, int32_t> shifts[] = {{"SHR", kShiftRight},
                                                      {"ASR", kShiftArithmetic},
                                                      {"ROR", kRotateRight},
                                                      {"MASK", kShiftMaskOnly}};
    for (const auto& [name, kind] : shifts) {
        for (const int32_t n : {0, 1, 5, 11, 12, 15})
            all.push_back({std::string(name) + " " + std::to_string(n), kShiftGroup | kind | n});
    }
    const std::pair<const char*, int32_t> references[] = {
        {"LDA", kLDA}, {"STA", kSTA}, {"JMP", kJMP}, {"ADD", kADD},
        {"AND", kAND}, {"ISZ", kISZ}, {"JMS", kJMS}};
    for (const auto& [name, op] : references) {
        for (const bool indirect : {false, true}) {
            for (const bool current_page : {false, true}) {
                all.push_back(
                    {std::string(name) + (indirect ? " I" : "") +
                         (current_page ? " (current page)" : " (page zero)"),
                     op | (indirect ? kIndirectBit : 0) | (current_page ? kPageBit : 0) | 0123});
            }
        }
    }
    return all;
}

// Where the word stands: in page zero, at the last word of a page (its
// current page is the next one), at the last word predecoded, at the two
// words after it (a skip or a fetch there reaches the upper bank), at the
// first word and the last word of a page of the upper bank, and at the
// last three words of memory (a skip or a fetch at the last two wraps to
// 0).
constexpr int32_t kPlaces[] = {0050,   0377,   07775,  07776,  07777,
                               010000, 010377, 017775, 017776, 017777};
constexpr int32_t kAValues[] = {0, 1, 03777, 04000, 07777, 010000, -1};
// What a memory reference reads: its operand, or the word its pointer
// names (the pointer is 0456 or 07777).
constexpr int32_t kOperands[] = {07777, 04001};
constexpr int32_t kPointers[] = {0456, 07777};

struct Case {
    std::string label;
    MachineState start;
    uint64_t steps = 1;
};

std::string octal(int32_t v) {
    std::ostringstream out;
    out << "0" << std::oct << v;
    return out.str();
}

// What differs between the machine `steps` steps leave and the run's, "".
std::string difference(const MachineState& want, const MachineState& got) {
    std::ostringstream out;
    auto compare = [&](const char* what, int64_t w, int64_t g, bool in_octal) {
        if (w == g) return;
        out << what << " " << (in_octal ? octal(static_cast<int32_t>(g)) : std::to_string(g))
            << " instead of " << (in_octal ? octal(static_cast<int32_t>(w)) : std::to_string(w))
            << "; ";
    };
    compare("A", want.A, got.A, true);
    compare("P", want.P, got.P, true);
    compare("W", want.W, got.W, true);
    compare("carry", want.carry, got.carry, false);
    compare("upper_bank", want.upper_bank, got.upper_bank, false);
    compare("running", want.running, got.running, false);
    compare("instruction_counter", want.instruction_counter, got.instruction_counter, false);
    for (int32_t a = 0; a < kMemoryWords; ++a) {
        const auto i = static_cast<size_t>(a);
        if (want.main_memory[i] != got.main_memory[i]) {
            out << "memory at " << octal(a) << " " << octal(got.main_memory[i]) << " instead of "
                << octal(want.main_memory[i]) << "; ";
            break;
        }
    }
    return out.str();
}

MachineState machine_at(int32_t place, int32_t word, int32_t A, int32_t carry, int32_t bank) {
    MachineState s;
    s.main_memory.fill(01);
    s.main_memory[static_cast<size_t>(place)] = word;
    s.P = place;
    s.A = A;
    s.carry = carry;
    s.upper_bank = bank;
    s.running = 1;
    s.break_address = kBreakWindowClosed;
    s.lamp_refresh_interval = 1 << 30;  // no refresh inside the compared steps
    return s;
}

// The words a memory reference at `place` may reach directly: 0123 of page
// zero and of the current page, in the bank of the word after it.
void put_targets(MachineState& s, int32_t place, int32_t value) {
    const int32_t next = place + 1;
    const int32_t bank = next & kBankBit;
    s.main_memory[static_cast<size_t>(bank | 0123)] = value;
    s.main_memory[static_cast<size_t>((next & (kBankBit | kPageField)) | 0123)] = value;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Form& form : forms()) {
        const bool reference = (form.word & kOpcodeField) != 0;
        const bool indirect = reference && (form.word & kIndirectBit) != 0;
        for (const int32_t place : kPlaces) {
            for (const int32_t A : kAValues) {
                for (const int32_t carry : {0, 1}) {
                    for (const int32_t bank : {0, 1}) {
                        std::ostringstream label;
                        label << form.name << " at " << octal(place) << ", A " << octal(A)
                              << ", carry " << carry << ", upper_bank " << bank;
                        const MachineState s = machine_at(place, form.word, A, carry, bank);
                        if (!reference) {
                            all.push_back({label.str(), s});
                            continue;
                        }
                        for (const int32_t operand : kOperands) {
                            if (!indirect) {
                                Case c{label.str() + ", operand " + octal(operand), s};
                                put_targets(c.start, place, operand);
                                c.start.main_memory[static_cast<size_t>(place)] = form.word;
                                all.push_back(c);
                                continue;
                            }
                            for (const int32_t pointer : kPointers) {
                                Case c{label.str() + ", pointer " + octal(pointer) +
                                           " to the operand " + octal(operand),
                                       s};
                                put_targets(c.start, place, pointer);
                                // The pointer's word in each bank, told apart.
                                c.start.main_memory[static_cast<size_t>(pointer)] = operand;
                                c.start.main_memory[static_cast<size_t>(pointer | kBankBit)] =
                                    operand ^ 1;
                                c.start.main_memory[static_cast<size_t>(place)] = form.word;
                                all.push_back(c);
                            }
                        }
                    }
                }
            }
        }
    }
    return all;
}

// Counting loops, ISZ X; JMP back, run at once: from counts just before the
// skip, for runs that end inside the loop, at the skip and after it.
std::vector<Case> loop_cases() {
    std::vector<Case> all;
    // The JMP reaches back to the ISZ through page zero or its current page.
    for (const int32_t place : {0100, 0375, 07774}) {
        for (const bool current_page : {false, true}) {
            for (const int32_t count : {0, 07775, 07776, 07777}) {
                for (const uint64_t steps : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
                    const int32_t isz = kISZ | (current_page ? kPageBit : 0) | 0123;
                    MachineState s = machine_at(place, isz, 5, 1, 0);
                    s.main_memory[static_cast<size_t>(place + 1)] =
                        kJMP | ((place & kPageField) != 0 ? kPageBit : 0) | (place & kOffsetField);
                    put_targets(s, place, count);
                    std::ostringstream label;
                    label << "ISZ" << (current_page ? " (current page)" : " (page zero)") << " at "
                          << octal(place) << "; JMP back, count " << octal(count) << ", " << steps
                          << " steps";
                    all.push_back({label.str(), s, steps});
                }
            }
        }
    }
    return all;
}

struct Way {
    const char* name;
    PredecodeOptions options;
};
constexpr Way kWays[] = {
    {"threaded, loops at once", {Dispatch::Threaded, true}},
    {"threaded", {Dispatch::Threaded, false}},
    {"switch, loops at once", {Dispatch::Switch, true}},
    {"switch", {Dispatch::Switch, false}},
};

// Runs each case by steps and through the run loop on predecoded memory;
// the failures, one line each, naming the instruction and the registers.
std::vector<std::string> failures(const std::vector<Case>& all) {
    std::vector<std::string> failed;
    for (const Case& c : all) {
        MachineState want = c.start;
        BareHooks plain(nullptr);
        uint64_t stepped = 0;
        while (stepped < c.steps) {
            step(want, plain);
            ++stepped;
            if (want.running == 0) break;
        }
        for (const Way& way : kWays) {
            MachineState got = c.start;
            PredecodedMemory table(way.options);
            BareHooks hooks(&table);
            const RunResult result = run_loop(got, hooks, c.steps);
            std::string d = difference(want, got);
            if (result.steps != stepped)
                d += "steps " + std::to_string(result.steps) + " instead of " +
                     std::to_string(stepped) + "; ";
            if (!d.empty()) failed.push_back(c.label + " (" + way.name + "): " + d);
        }
    }
    return failed;
}

std::string first_of(const std::vector<std::string>& failed) {
    std::string shown;
    for (size_t i = 0; i < failed.size() && i < 12; ++i) shown += failed[i] + "\n";
    return shown;
}

TEST(PredecodedHandlers, EachFormEndsAsAStepEnds) {
    const std::vector<Case> all = cases();
    const std::vector<std::string> failed = failures(all);
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << all.size() * std::size(kWays)
                                << " runs differ, the first:\n"
                                << first_of(failed);
}

TEST(PredecodedHandlers, CountingLoopsEndAsTheirStepsEnd) {
    const std::vector<std::string> failed = failures(loop_cases());
    EXPECT_TRUE(failed.empty()) << failed.size() << " runs differ, the first:\n"
                                << first_of(failed);
}

}  // namespace
}  // namespace h112
