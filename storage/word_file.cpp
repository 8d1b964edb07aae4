#include "storage/word_file.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "storage/decimal_number.h"

namespace h112 {

namespace {

bool is_digit(int byte) {
    return byte >= '0' && byte <= '9';
}
bool starts_number(int byte) {
    return is_digit(byte) || byte == '-';
}
bool in_number(int byte) {
    return is_digit(byte) || byte == '.' || byte == '-';
}

}  // namespace

void WordFile::set_wait_for_room(PlatformFile::WaitForRoom wait) {
    wait_for_room_ = std::move(wait);
    file_.set_wait_for_room(wait_for_room_);
}

// The slot is busy while a write waits for a pipe to take it: the file being
// written stays where it is.
bool WordFile::refuse_while_writing(const std::string& name) {
    error_ = name + ": the tape unit is still writing " + name_;
    return false;
}

bool WordFile::open(const std::string& name, FileMode mode) {
    if (writing_ > 0) return refuse_while_writing(name);
    PlatformFile opened;
    opened.set_wait_for_room(wait_for_room_);
    bool ok = false;
    switch (mode) {
        case FileMode::Read: ok = opened.open_read(name); break;
        case FileMode::Write: ok = opened.open_write(name); break;
        case FileMode::Replace: ok = opened.open_temp_beside(name); break;
    }
    if (!ok) {
        error_ = opened.error();
        return false;
    }
    PlatformFile displaced = std::exchange(file_, std::move(opened));
    displaced.close();
    mode_ = mode;
    name_ = name;
    write_failed_ = false;
    words_ = 0;
    return true;
}

bool WordFile::close() {
    if (!is_open()) return true;
    if (writing_ > 0) return refuse_while_writing(name_);
    PlatformFile file = std::move(file_);
    bool ok = !write_failed_;
    if (ok && mode_ == FileMode::Replace) ok = file.sync() && file.put_in_place();
    if (!ok) error_ = file.error();
    if (!file.close() && ok) {
        error_ = file.error();
        ok = false;
    }
    write_failed_ = false;
    return ok;
}

namespace {

// One number's written form, " N ", in `text`.
struct WrittenWord {
    char text[16];  // " -2147483648 " at the longest
    size_t length;

    explicit WrittenWord(int32_t value) {
        text[0] = ' ';
        char* end = std::to_chars(text + 1, text + sizeof text - 1, value).ptr;
        *end++ = ' ';
        length = static_cast<size_t>(end - text);
    }
    std::string_view view() const { return {text, length}; }
};

}  // namespace

std::string written_words(std::span<const int32_t> words) {
    std::string out;
    out.reserve(words.size() * 6);
    for (const int32_t word : words) out += WrittenWord(word).view();
    return out;
}

void WordFile::write_word(int32_t value) {
    if (!is_open() || mode_ == FileMode::Read) return;
    // After a word that did not fit nothing more is written: a replacement
    // is dropped at close, and a tape keeps the words before it, so a
    // shorter word cannot slip into the room the lost one left.
    if (write_failed_) return;
    ++writing_;
    const bool written = file_.write_all(WrittenWord(value).view());
    --writing_;
    if (!written) write_failed_ = true;
    ++words_;
}

bool WordFile::read_word(int32_t& target) {
    if (!is_open()) return false;
    int byte = file_.read_byte();
    while (byte != PlatformFile::kEnd && !starts_number(byte)) byte = file_.read_byte();
    if (byte == PlatformFile::kEnd) {
        target = 0;
        return false;
    }
    DecimalNumber value;
    for (; byte != PlatformFile::kEnd && in_number(byte); byte = file_.read_byte()) value.add(byte);
    // The byte that ended the number has been read and is dropped with it.
    target = value.nearest();
    ++words_;
    return true;
}

}  // namespace h112
