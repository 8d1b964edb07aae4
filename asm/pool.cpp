/*
 * Gives each page a pool of words filled from its top address downward, so a word's index in the
 * page's vector and its address determine each other.
 */
#include "asm/pool.h"

namespace h112::asm_detail {

std::optional<int32_t> Pools::word_for(int32_t page, int32_t value, WordKind kind,
                                       const SourceRef& made_by, size_t origin) {
    std::vector<Entry>& pool = pages_[static_cast<size_t>(page / kPageWords)];
    for (const Entry& e : pool) {
        // A match ignores kind, so the first requester's kind, made_by and origin stay; a full
        // page can still serve this value.
        if (e.word.value == value) return e.word.address;
    }
    if (static_cast<int32_t>(pool.size()) == kMaxPoolWords) return std::nullopt;
    // page is the page's first address, not its number: the third entry lands at page + kPageWords
    // - 3.
    const int32_t address = page + kPageWords - 1 - static_cast<int32_t>(pool.size());
    pool.push_back({PoolWord{address, value, kind, made_by}, origin});
    return address;
}

std::vector<PoolWord> Pools::words() const {
    std::vector<PoolWord> out;
    for (const auto& pool : pages_) {
        for (const Entry& e : pool) out.push_back(e.word);
    }
    return out;
}

const PoolWord* Pools::at(int32_t address, size_t* origin) const {
    const auto& pool = pages_[static_cast<size_t>(address / kPageWords)];
    const auto depth = static_cast<size_t>(address % kPageWords);
    const size_t index = kPageWords - 1 - depth;  // the top word is the first
    if (index >= pool.size()) return nullptr;
    if (origin) *origin = pool[index].origin;
    // Points into the vector, so a later word_for that adds to this page may invalidate it.
    return &pool[index].word;
}

}  // namespace h112::asm_detail
