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
    // without a writer does not hold the open, and a file that calls itself
    // regular but whose read would wait (the kernel's log) is refused as
    // its first block is read ("<file>: reading it would wait").
    bool open_read(const std::string& name);
    // Created, or emptied if it exists, for writing and reading, in place. A
    // FIFO is opened for writing only, and fails at once (ENXIO) without a
    // reader. A name that leads to one of the process's own standard
    // streams is written through that stream, as open_temp_beside does.
    bool open_write(const std::string& name);
    // A new file with a name of its own beside the file `target` stands
    // for, for writing and reading, to be put in its place by
    // put_in_place(). It is named after that file: "<name>.tmp", the id of
    // the process writing it, "-" and six letters and digits that mkostemp
    // picks (the name shortened so that the whole still fits in a
    // directory entry). Refused where the target could not be written: a
    // directory, or an existing file without write permission. It gets the
    // target's permission bits when the target exists. Until put_in_place()
    // succeeds, close() removes it again. Its errors name `target` as given.
    //
    // What `target` stands for, in this order:
    // - one of the process's own standard streams 0, 1 or 2 open for
    //   writing (the same file: /dev/stdout, a name of the shell's `> file`
    //   or `>> file`, a pipe, a terminal): written through a copy of the
    //   stream's descriptor, at the stream's place and appending if it
    //   appends; nothing is cut or replaced, also when the file is deleted
    //   (standard input open for reading only: the file written in place);
    // - a FIFO, a character or block device, a socket, a terminal: opened
    //   and written directly, as any program writes one (a FIFO without a
    //   reader fails at once);
    // - a regular file or nothing yet, by its own name or at the end of a
    //   chain of symbolic links (each read from its link's directory, at
    //   most 40): that file is replaced crash-safely, and every link stays;
    //   a link into a directory that does not exist fails.
    // Written directly, put_in_place() has nothing to do.
    bool open_temp_beside(const std::string& target);

    // Whether the open file takes bytes at all, checked by a write of
    // nothing, which changes no file: a full device refuses it.
    bool takes_bytes();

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
    // target that never finished are removed: those named as open_temp_beside
    // names them whose process is no longer alive. A save still being
    // written by a live process is left alone.
    bool put_in_place();

    // The two halves of put_in_place(), for files that take their names
    // together: rename() only renames, settle() then removes the leftovers
    // and syncs the directory. Renaming every file first and settling them
    // afterwards leaves the shortest time in which some have their new
    // names and others not.
    bool rename();
    bool settle();

    // Closes the file (removing it if it is a temporary file not yet renamed);
    // with no file open it does nothing and returns true.
    bool close();

  private:
    bool fail(const std::string& who, int error_number);
    bool open_special(const std::string& name);
    bool open_stream(const std::string& name, int stream);
    bool open_in_place(const std::string& name);
    // Opens `name` with `flags` (and without waiting) to be written as it is.
    bool open_direct(const std::string& name, int flags);
    // Holds `fd`, open on `name`, as a file written in place.
    bool hold_direct(int fd, const std::string& name);
    void drop_read_ahead();
    bool wait_for_room();

    int fd_ = -1;
    std::string path_;                  // the name used with the host's file calls
    std::string label_;                 // the name in error texts
    std::string replaces_;              // what a file from open_temp_beside takes the place of
    bool temporary_ = false;            // created by open_temp_beside, not yet renamed
    bool direct_ = false;               // a stream, FIFO, device or terminal written in place
    size_t read_left_ = kMaxReadBytes;  // bytes this open may still read
    std::vector<unsigned char> read_ahead_;
    size_t read_pos_ = 0;  // next unread byte of read_ahead_
    std::string error_;
    WaitForRoom wait_for_room_;  // kept through every open and close
};

// The whole of the file `name`, as text to type into a program: a regular
// file, a pipe or FIFO read until its writer closes it, a terminal until
// its end of file. Nothing waits for ever at the open: a FIFO that no
// program has opened for writing is waited for a few seconds, then refused,
// and a read that would wait on anything but a pipe or a terminal is
// refused. At most `most` bytes and one more are read, so a longer file
// shows as longer. On failure, `error` is "<file>: <reason>".
bool read_whole(const std::string& name, size_t most, std::string& text, std::string& error);

// Reads the whole of the regular file `name` into `text`; false, with
// "NAME: reason" in `error`, for a file that cannot be read (as open_read
// refuses it) or one longer than `limit` bytes ("NAME: larger than the
// limit of 16 MiB for WHAT", `limit` in MiB).
bool read_whole_file(const std::string& name, size_t limit, std::string_view what,
                     std::string& text, std::string& error);

}  // namespace h112
