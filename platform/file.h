// Files on the host's disk as the program uses them: opened by name for
// reading, for writing, or as a new file beside another one that it is later
// renamed over, read a byte at a time and written a whole piece at a time.
// Every failure leaves a text naming the file and the reason, such as
// "mainmem.112: Permission denied".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace h112 {

class PlatformFile {
  public:
    PlatformFile() = default;
    PlatformFile(PlatformFile&& other) noexcept;
    PlatformFile& operator=(PlatformFile&& other) noexcept;
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;
    ~PlatformFile();  // closes, as close() does

    // Each open first closes a file this object holds. On failure the object
    // holds no file and error() says why.

    // At most this much of a file is read: far more than any memory image
    // (under 100 KB) or tape, so the worst file (a huge or sparse one) is
    // read to its end, as it were, in a fraction of a second.
    static constexpr size_t kMaxReadBytes = size_t{32} << 20;

    // An existing regular file, for reading only. Anything else (a
    // directory, a FIFO, a device) is refused, and nothing waits: a FIFO
    // without a writer does not hold the open.
    bool open_read(const std::string& name);
    // Created, or emptied if it exists, for writing and reading. A FIFO is
    // opened for writing only, and fails at once (ENXIO) without a reader.
    bool open_write(const std::string& name);
    // A new file with a name of its own in the directory of `target`, for
    // writing and reading, to be put in its place by put_in_place(). It
    // is named after the target: "<target>.tmp" and six letters and digits
    // that mkostemp picks (the target's name shortened so the whole still
    // fits in a directory entry). When `target` is a symbolic link, the file the link
    // names is the target, and the link stays. Refused where the target
    // could not be written: a directory, or an existing file without write
    // permission. It gets the target's permission bits when the target
    // exists. Until put_in_place() succeeds, close() removes it again. Its
    // errors name `target` as given. A target that is not a regular file (a
    // FIFO, a character device, a terminal) is opened and written directly,
    // as any program writes one (a FIFO without a reader fails at once), and
    // put_in_place() has nothing to do.
    bool open_temp_beside(const std::string& target);

    bool is_open() const { return fd_ >= 0; }
    // The last failure, "<file>: <reason>".
    const std::string& error() const { return error_; }

    // The next byte of the file, 0 to 255, or kEnd at the end of the file
    // (or when reading fails, or with no file open). Bytes are read ahead in
    // blocks, but what is returned, and where a later write lands, is the
    // same as if every byte were read from the disk on its own.
    static constexpr int kEnd = -1;
    int read_byte();

    // Writes all of `bytes` at the file position; false if any of it could
    // not be written, and then a regular file is cut back to where it stood
    // before, so it never ends in part of the bytes. A pipe whose reader has
    // gone fails the write (EPIPE) as a full disk does.
    //
    // A pipe, FIFO or terminal written in place is never waited on in the
    // kernel: it takes what it has room for, and while it is full the write
    // waits for room. Without a wait_for_room callback it waits in poll()
    // as any command-line program does; with one it looks for room for a
    // few milliseconds at a time and between looks calls the callback,
    // which may pump events and sleep a little: true tries again, false
    // gives the write up, and it fails as on a full disk (the rest of what
    // was to be written is not).
    bool write_all(std::string_view bytes);
    using WaitForRoom = std::function<bool()>;
    void set_wait_for_room(WaitForRoom wait) { wait_for_room_ = std::move(wait); }

    // Pushes what was written to the disk.
    bool sync();

    // Renames a file from open_temp_beside over its target, then syncs the
    // target's directory so the new name survives a crash. The file stays
    // open under its new name. Temporary files of earlier saves of the same
    // target that never finished (their names: the target's, ".tmp" and six
    // letters and digits) are removed.
    bool put_in_place();

    // Closes the file (removing it if it is a temporary file not yet renamed);
    // with no file open it does nothing and returns true.
    bool close();

  private:
    bool fail(const std::string& who, int error_number);
    bool open_special(const std::string& name);
    void drop_read_ahead();
    bool wait_for_room();

    int fd_ = -1;
    std::string path_;                  // the name used with the host's file calls
    std::string label_;                 // the name in error texts
    std::string replaces_;              // what a file from open_temp_beside takes the place of
    bool temporary_ = false;            // created by open_temp_beside, not yet renamed
    bool direct_ = false;               // a FIFO, device or terminal written in place
    size_t read_left_ = kMaxReadBytes;  // bytes this open may still read
    std::vector<unsigned char> read_ahead_;
    size_t read_pos_ = 0;  // next unread byte of read_ahead_
    std::string error_;
    WaitForRoom wait_for_room_;  // kept through every open and close
};

}  // namespace h112
