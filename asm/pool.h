// The pools of literals and links: for each page, the words that literals
// (LDA =5) and links (a direct reference to a far target in the bank) put
// at its top, one word for each distinct value, the first at the page's
// last word and each further one below it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "asm/assembler.h"

namespace h112::asm_detail {

// A page holds 0200 words; a pool may take all but its first word, which is
// left for the code that uses it.
inline constexpr int32_t kPageWords = 0200;
inline constexpr int32_t kMaxPoolWords = kPageWords - 1;

class Pools {
  public:
    // The address of the word holding `value` in the pool of the page that
    // starts at `page`, added when it is not there yet with `kind` and
    // `made_by`; nullopt when the pool is full.
    std::optional<int32_t> word_for(int32_t page, int32_t value, WordKind kind,
                                    const SourceRef& made_by, size_t origin);

    // Every word, by page and each page's from its top down.
    std::vector<PoolWord> words() const;

    // The pool word at `address`, or nullptr; `origin` is the index the
    // caller gave with the first use.
    const PoolWord* at(int32_t address, size_t* origin = nullptr) const;

  private:
    struct Entry {
        PoolWord word;
        size_t origin;
    };
    std::array<std::vector<Entry>, kMemoryWords / kPageWords> pages_{};
};

}  // namespace h112::asm_detail
