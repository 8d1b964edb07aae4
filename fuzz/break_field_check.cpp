/*
 * Runs one input, taken as text, through two panel fields and compares what the machine stores
 * with what the models compute. Each rule is tried by a direct call first and then through the
 * window, so the message tells which route differs. The first mismatch ends the check, and an
 * empty result means all four comparisons agreed.
 */
#include "fuzz/break_field_check.h"

#include "app/machine.h"
#include "devices/cassette.h"
#include "devices/cassette_unit.h"
#include "fuzz/models.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/windows.h"
#include "platform/headless/headless_platform.h"

namespace h112::fuzz {

namespace {

// A machine with its windows and an open Break window, kept from one input
// to the next.
struct FieldRig {
    HeadlessPlatform platform;
    // Declared after the platform it is built on, since members are constructed in this order and
    // destroyed in reverse.
    Machine m{platform};

    FieldRig() {
        create_windows(m.panel);
        platform.click(m.panel.windows.panel, kRegW);
        platform.click(m.panel.windows.panel, kBankButton);  // W selected: the Break window
        platform.poll_events();
    }
};

}  // namespace

std::string check_break_field(std::span<const uint8_t> input) {
    // Built on the first call only, so state set by one input is still there for the next.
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
    // The unit is reset before each of the two routes; otherwise a route that stored nothing could
    // pass on the name and mark left by the other.
    m.devices.cassette = CassetteUnit{};
    take_cassette_name(m.devices, text);
    if (std::string fault = differs("take_cassette_name"); !fault.empty()) return fault;
    m.devices.cassette = CassetteUnit{};
    rig.platform.set_field_text(m.panel.windows.cassette, kCassetteFieldId, text);
    rig.platform.poll_events();
    return differs("the Cassette field");
}

}  // namespace h112::fuzz
