// A program's names, read from its debug map (asm/debug_map.h): the value
// of each label and constant for the debugger's conditions and addresses,
// the label nearest an address for the lines of a trace ("PRINT+2"), and the
// source line that gave each assembled word.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/debug_map.h"

namespace h112 {

// A name a condition or an address may use beside the registers: its value,
// or nullopt for a name the program does not have.
using NameLookup = std::function<std::optional<int64_t>(std::string_view name)>;

class ProgramSymbols {
  public:
    ProgramSymbols() = default;  // no names
    // From a map read by read_debug_map; `map_file` is the map's path: the
    // source files named in it are resolved relative to the map's folder.
    ProgramSymbols(DebugMap map, const std::string& map_file);

    // No symbols and no words.
    bool empty() const;
    // The value of a label, local label or constant, in any case
    // ("print.loop" is PRINT.LOOP).
    std::optional<int64_t> value(std::string_view name) const;
    // value() as a NameLookup; it refers to *this, which must outlive it.
    NameLookup lookup() const;
    // The label defined at exactly this address: an ordinary label before a
    // local one, a local before a macro's own, the first defined in the
    // source among equals; nullptr when none.
    const std::string* label_at(int32_t address) const;
    // The address by the nearest label at or below it in its bank, no more
    // than 0177 words past it: "LOOP", "PRINT+2", "PRINT+012" (an offset
    // past 7 with the leading 0 of an octal number, so that it reads the
    // same as an address option and in a condition); "" when no label is
    // that near.
    std::string name_of(int32_t address) const;

    // The source line that gave the word at `address`, if the map has it.
    struct Line {
        int32_t file = 0;  // an index into files()
        int64_t line = 0;
    };
    std::optional<Line> line_of(int32_t address) const;
    const std::vector<std::string>& files() const { return map_.files; }
    // The file's name as the map gives it, resolved against the map's
    // folder when it is relative; "" for an index outside files().
    std::string file_path(int32_t file) const;
    // The instruction words a source line gave, in address order: the words
    // assembled at that line and the words of the macro expansions it
    // invoked.
    std::vector<int32_t> addresses_of_line(int32_t file, int64_t line) const;
    // Whether the map records an instruction at `address`.
    bool is_instruction(int32_t address) const;
    // Symbols sorted by name, words by address.
    const DebugMap& map() const { return map_; }

  private:
    const MapWord* word_at(int32_t address) const;

    DebugMap map_;
    std::string folder_;           // the map's folder, "" for the working directory
    std::vector<int32_t> labels_;  // indices into map_.symbols of labels, by address
};

// "NAME.map" beside a tape "NAME.112": the same folder, the extension
// replaced (a name without one gains ".map").
std::string map_beside(const std::string& tape_file);

}  // namespace h112
