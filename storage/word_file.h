// The one open-file slot of the machine, and the word-file format it reads
// and writes: decimal numbers, each written as a blank, the digits and a
// blank ("0 5 4095" is written " 0  5  4095 "), read back leniently (any byte
// that cannot be part of a number separates numbers).
//
// Reading a number: bytes other than digits and minus signs are passed
// over; from the first digit or minus sign on, every digit, full stop and
// minus sign belongs to the number, and the byte that ends it is consumed
// with it. The number's text, however long the run, is one number, and its
// value is read from the start of the text: a leading minus sign, the
// integer digits, then after a full stop the fraction digits; the first byte
// that breaks this pattern ends the value ("12-3" is 12, "--4" is 0, "1.2.3"
// is 1). The value is taken to the nearest integer, a value exactly halfway
// to the even one (2.5 is 2, 3.5 is 4, -2.5 is -2); a value beyond the range
// of a 32-bit word, -2147483648 to 2147483647, gives the nearest end of the
// range. A failing read counts as the end of the file.
//
// Each number written goes to the file at once, in one write; nothing is
// kept back in the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file.h"

namespace h112 {

// The written form of `words`, as write_word writes each of them.
std::string written_words(std::span<const int32_t> words);

enum class FileMode : uint8_t {
    Read,     // an existing file, read from its first number
    Write,    // created or emptied, each number written to the file at once
    Replace,  // written beside the named file, renamed over it by close()
};

class WordFile {
  public:
    // Opens `name`. On success the new file takes the slot and a file the
    // slot held before is closed (one opened with Replace without replacing
    // anything); on failure the slot is left as it was and error() says why.
    // Replace writes to a new file in the same directory, named after `name`
    // with ".tmp" and six random letters and digits; it fails where Write
    // would (a directory, a file without write permission).
    bool open(const std::string& name, FileMode mode);

    // Closes the open file and leaves the slot empty; with no file open it
    // does nothing. A file opened with Replace takes the place of the named
    // file only here, and only when every word reached the disk: otherwise
    // the new file is removed, the named file keeps its old contents, and
    // close() returns false. A file opened with Write keeps what was written;
    // close() returns false when a write to it failed. Either way error()
    // says what failed.
    bool close();

    // Appends one number in the written form; with no file open, or a file
    // opened for reading, nothing is written.
    void write_word(int32_t value);

    // Reads the next number into `target`. With a file open, the end of the
    // file before any number sets `target` to 0 and returns false; with no
    // file open `target` is left as it was.
    bool read_word(int32_t& target);

    bool is_open() const { return file_.is_open(); }

    // What a write to a full pipe, FIFO or terminal does while it waits for
    // room (see PlatformFile::write_all): every file the slot opens gets it.
    // While a write waits (and the callback may run the window system's
    // handlers), the slot is busy: an open or close then fails and leaves
    // the file being written as it is.
    void set_wait_for_room(PlatformFile::WaitForRoom wait);

    // The open file's name and mode, and how many numbers were read from it
    // or written to it since it was opened.
    const std::string& name() const { return name_; }
    FileMode mode() const { return mode_; }
    uint64_t words() const { return words_; }
    // What the last failing open or close found, naming the file.
    const std::string& error() const { return error_; }

  private:
    PlatformFile file_;
    FileMode mode_ = FileMode::Read;
    std::string name_;  // the name the slot's file was opened under
    bool write_failed_ = false;
    int32_t writing_ = 0;  // write_word calls under way (one waits for a pipe)
    PlatformFile::WaitForRoom wait_for_room_;
    uint64_t words_ = 0;
    std::string error_;

    bool refuse_while_writing(const std::string& name);
};

}  // namespace h112
