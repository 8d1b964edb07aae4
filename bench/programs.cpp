#include "bench/programs.h"

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <thread>

#include "cpu/run_control.h"
#include "panel/windows.h"

namespace h112::bench {

namespace {

void load(MachineState& s, int32_t address, std::initializer_list<int32_t> words) {
    for (int32_t w : words) s.main_memory[static_cast<size_t>(address++)] = w;
    s.P = 0200;
    s.upper_bank = 0;
}

}  // namespace

void prepare(Machine& m, Loader load, int32_t speed) {
    create_windows(m.panel);
    // The windows are shown, framed and painted before anything is timed:
    // an operator clicks at a window he can see.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        m.platform.poll_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (load != nullptr) load(m.state);
    choose_speed(m.state, speed);
}

void load_isz_jmp(MachineState& s) {
    load(s, 0200, {03210, 01600, 01600});
}

void load_instruction_mix(MachineState& s) {
    load(s, 0200,
         {
             0060,   // 0200 CLA
             0631,   // 0201 LDA 0231
             02232,  // 0202 ADD 0232
             01233,  // 0203 STA 0233
             02634,  // 0204 AND 0234
             0102,   // 0205 SHR 2
             0141,   // 0206 ROR 1
             0302,   // 0207 SKNZ
             0003,   // 0210 CMA
             0202,   // 0211 SKZE
             0005,   // 0212 NEG
             03635,  // 0213 JMS 0235
             03240,  // 0214 ISZ 0240
             01600,  // 0215 JMP 0200
             01600,  // 0216 JMP 0200
         });
    load(s, 0231, {01234, 0777, 0, 07070});
    load(s, 0235, {0, 0060, 05635});  // 0235 return address; CLA; JMP I 0235
    s.P = 0200;
}

void load_instruction_mix_upper(MachineState& s) {
    load_instruction_mix(s);
    for (size_t a = 0200; a < 0241; ++a) {
        s.main_memory[a | kBankBit] = s.main_memory[a];
        s.main_memory[a] = 0;
    }
    s.P = 010200;
    s.upper_bank = 0;
}

void load_rewriting_loop(MachineState& s) {
    load(s, 0200,
         {
             0604,   // 0200 LDA 0204: the instruction rewritten below
             02220,  // 0201 ADD 0220: the next word of page zero
             02621,  // 0202 AND 0221: after 0577, 0400 again
             01204,  // 0203 STA 0204
             0400,   // 0204 LDA k
             02222,  // 0205 ADD 0222
             01222,  // 0206 STA 0222: the sum
             01600,  // 0207 JMP 0200
         });
    load(s, 0220, {1, 0577, 0});
    for (int32_t k = 0; k < 0200; ++k) s.main_memory[static_cast<size_t>(k)] = k * 5 + 3;
    s.P = 0200;
}

void load_key_wait(MachineState& s) {
    load(s, 0200,
         {
             04001,  // 0200 read device 01, skip when a key came
             01600,  // 0201 JMP 0200: nothing typed yet
             01600,  // 0202 JMP 0200: wait for the next key
         });
}

void load_read_then_halt(MachineState& s) {
    load(s, 0200,
         {
             04020,  // 0200 read device 020, skip when a key came
             01600,  // 0201 JMP 0200: nothing typed yet
             0000,   // 0202 HLT
         });
}

void load_print_lines(MachineState& s) {
    load(s, 0200,
         {
             0620,   // 0200 LDA 0220: the letter
             04202,  // 0201 print, which always skips
             01601,  // 0202 JMP 0201, never taken
             03221,  // 0203 ISZ 0221: skip when the line is full
             01600,  // 0204 JMP 0200
             0622,   // 0205 LDA 0222: the carriage return
             04202,  // 0206 print
             0000,   // 0207 never taken
             0623,   // 0210 LDA 0223
             01221,  // 0211 STA 0221: the count of the next line
             01600,  // 0212 JMP 0200
         });
    load(s, 0220, {0101, 07701, 015, 07701});  // 'A', -63, CR, -63
}

void load_print_codes(MachineState& s) {
    load(s, 0200,
         {
             0635,   // 0200 LDA 0235: the count of lines
             01234,  // 0201 STA 0234
             0633,   // 0202 LDA 0233: -63
             01232,  // 0203 STA 0232: the count of the line
             0626,   // 0204 LDA 0226: the character
             04202,  // 0205 print, which always skips
             01605,  // 0206 JMP 0205, never taken
             03226,  // 0207 ISZ 0226: the next code, never 0
             03227,  // 0210 ISZ 0227: skip after the tilde
             01616,  // 0211 JMP 0216
             0630,   // 0212 LDA 0230: the blank
             01226,  // 0213 STA 0226: the codes start again
             0631,   // 0214 LDA 0231: -95
             01227,  // 0215 STA 0227
             03232,  // 0216 ISZ 0232: skip when the line is full
             01604,  // 0217 JMP 0204
             0636,   // 0220 LDA 0236: the carriage return
             04202,  // 0221 print
             01621,  // 0222 JMP 0221, never taken
             03234,  // 0223 ISZ 0234: skip after the last line
             01602,  // 0224 JMP 0202
             0000,   // 0225 HLT
         });
    // The next code, the codes left, the blank, -95, the count of the
    // line, -63, the count of lines, -3125, CR.
    load(s, 0226, {040, -95, 040, -95, 0, -63, 0, -3125, 015});
}

}  // namespace h112::bench
