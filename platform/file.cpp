// Host files through the POSIX calls.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace h112 {

namespace {

constexpr size_t kReadAhead = 4096;
constexpr size_t kNameMax = 255;       // bytes in one directory entry
constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask

// The directory part of a name, "." for a bare file name.
std::string directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// A temporary file's name after its target's: ".tmp", the id of the process
// that writes it (at most 10 digits), "-" and six letters and digits that
// mkostemp picks; the target's name is shortened so that the whole still
// fits in a directory entry.
constexpr size_t kPidDigits = 10;
constexpr size_t kTempSuffix = 4 + kPidDigits + 1 + 6;

std::string temporary_stem(std::string_view base) {
    return std::string(base.substr(0, kNameMax - kTempSuffix));
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The process that writes a directory entry if it is a temporary file that
// open_temp_beside made for `base`, else 0.
pid_t temporary_owner(std::string_view entry, std::string_view base) {
    const std::string stem = temporary_stem(base);
    if (!entry.starts_with(stem)) return 0;
    entry.remove_prefix(stem.size());
    if (!entry.starts_with(".tmp")) return 0;
    entry.remove_prefix(4);
    const size_t dash = entry.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kPidDigits) return 0;
    int64_t pid = 0;
    for (char c : entry.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    entry.remove_prefix(dash + 1);
    if (entry.size() != 6 || !std::all_of(entry.begin(), entry.end(), is_alnum)) return 0;
    if (pid <= 0 || pid > INT32_MAX) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of earlier saves of `target` that did not
// finish: those whose process is gone (a program killed while saving
// leaves one behind). A save still being written by a live process, this
// one or another, is left alone.
void remove_leftovers(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporary_owner(entry->d_name, base);
        if (owner == 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = directory + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// At most this many symbolic links are followed from one name, as the
// host's own file calls allow.
constexpr int kMaxLinks = 40;
// The longest text of a link read: far beyond any path the host takes.
constexpr size_t kMaxLinkText = size_t{1} << 16;

// The name of the file that `name` stands for: itself, or through a chain
// of symbolic links the name the last one holds, each link's text read
// from the link's own directory. That file need not exist. False (with
// errno) for a chain too long or a link that cannot be read.
bool final_target(const std::string& name, std::string& target) {
    target = name;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        // The size lstat gives is only a hint: /proc's links report 64 for
        // any name, and a link may change; a text that fills the buffer may
        // be cut, so it is read again into a larger one.
        std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t length = 0;
        for (;;) {
            length = ::readlink(target.c_str(), text.data(), text.size());
            if (length < 0) return false;
            if (static_cast<size_t>(length) < text.size()) break;
            if (text.size() > kMaxLinkText) {
                errno = ENAMETOOLONG;
                return false;
            }
            text.resize(text.size() * 2);
        }
        text.resize(static_cast<size_t>(length));
        if (text.empty()) {
            errno = ENOENT;
            return false;
        }
        const size_t slash = target.rfind('/');
        if (text.front() == '/' || slash == std::string::npos)
            target = text;
        else
            target = target.substr(0, slash + 1) + text;
    }
}

// Whether the process's standard stream `fd` is open on the file `st`
// describes.
bool stream_on(int fd, const struct stat& st) {
    struct stat stream {};
    return ::fstat(fd, &stream) == 0 && stream.st_dev == st.st_dev && stream.st_ino == st.st_ino;
}

// The process's standard stream (1, 2, then 0) that is open for writing on
// the file `st` describes, or -1. A name that leads to one is written
// through it: the shell's file keeps what is in it already, and a stream
// that appends goes on appending.
int standard_stream_on(const struct stat& st) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
        if (!stream_on(fd, st)) continue;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
    }
    return -1;
}

// Clears O_NONBLOCK, which an open took only so as not to wait.
void block_again(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The permission bits a new file gets: 0666 narrowed by the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

}  // namespace

PlatformFile::PlatformFile(PlatformFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      label_(std::move(other.label_)),
      replaces_(std::move(other.replaces_)),
      temporary_(std::exchange(other.temporary_, false)),
      direct_(std::exchange(other.direct_, false)),
      read_left_(std::exchange(other.read_left_, kMaxReadBytes)),
      read_ahead_(std::move(other.read_ahead_)),
      read_pos_(std::exchange(other.read_pos_, 0)),
      error_(std::move(other.error_)),
      wait_for_room_(std::move(other.wait_for_room_)) {
    other.read_ahead_.clear();
}

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        label_ = std::move(other.label_);
        replaces_ = std::move(other.replaces_);
        temporary_ = std::exchange(other.temporary_, false);
        direct_ = std::exchange(other.direct_, false);
        read_left_ = std::exchange(other.read_left_, kMaxReadBytes);
        read_ahead_ = std::move(other.read_ahead_);
        other.read_ahead_.clear();
        read_pos_ = std::exchange(other.read_pos_, 0);
        error_ = std::move(other.error_);
        wait_for_room_ = std::move(other.wait_for_room_);
    }
    return *this;
}

PlatformFile::~PlatformFile() {
    close();
}

bool PlatformFile::fail(const std::string& who, int error_number) {
    error_ = who + ": " + std::strerror(error_number);
    return false;
}

bool PlatformFile::open_read(const std::string& name) {
    close();
    // Without waiting: a FIFO with no writer would keep the open for ever.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(name, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(name, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return fail(name, EISDIR);
        error_ = name + ": not a regular file";
        return false;
    }
    // The reads stay without waiting too: a file that calls itself regular
    // but is not at rest (the kernel's log) has nothing to give until some
    // event. Its first block is read here, so such a file is refused now.
    read_ahead_.resize(kReadAhead);
    ssize_t count;
    do {
        count = ::read(fd, read_ahead_.data(), read_ahead_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        const int error = errno;
        ::close(fd);
        read_ahead_.clear();
        if (error == EAGAIN || error == EWOULDBLOCK) {
            error_ = name + ": reading it would wait";
            return false;
        }
        return fail(name, error);
    }
    read_ahead_.resize(static_cast<size_t>(count));
    read_pos_ = 0;
    fd_ = fd;
    path_ = label_ = name;
    read_left_ = kMaxReadBytes - static_cast<size_t>(count);
    return true;
}

bool PlatformFile::open_write(const std::string& name) {
    close();
    // A FIFO is opened for writing only, as a save opens it: opened for
    // reading too, the program would be its own reader, and with no other
    // one every word after the first pipeful would wait for ever. So one
    // without a reader fails at once.
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (const int stream = standard_stream_on(st); stream >= 0)
            return open_stream(name, stream);
        if (S_ISFIFO(st.st_mode)) return open_special(name);
    }
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
    if (fd < 0) return fail(name, errno);
    block_again(fd);
    fd_ = fd;
    path_ = label_ = name;
    read_left_ = kMaxReadBytes;
    return true;
}

bool PlatformFile::open_special(const std::string& name) {
    // A FIFO with no reader fails at once (ENXIO) instead of waiting for one.
    return open_direct(name, O_WRONLY);
}

bool PlatformFile::open_stream(const std::string& name, int stream) {
    // A copy of the stream's descriptor shares its place in the file and
    // its flags, which stay as the shell set them.
    const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return fail(name, errno);
    return hold_direct(fd, name);
}

bool PlatformFile::open_in_place(const std::string& name) {
    return open_direct(name, O_WRONLY | O_TRUNC);
}

bool PlatformFile::open_direct(const std::string& name, int flags) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(name, errno);
    block_again(fd);
    return hold_direct(fd, name);
}

bool PlatformFile::hold_direct(int fd, const std::string& name) {
    fd_ = fd;
    path_ = label_ = name;
    direct_ = true;
    return true;
}

bool PlatformFile::open_temp_beside(const std::string& name) {
    close();
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(name, errno);
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(name, EISDIR);
        // The process's own output (a shell's `> file` or `>> file`, a
        // pipe, a terminal): written through it, not replaced.
        if (const int stream = standard_stream_on(st); stream >= 0)
            return open_stream(name, stream);
        // Standard input read from the file: written in place as well.
        if (stream_on(STDIN_FILENO, st)) return open_in_place(name);
        // A FIFO, a device, a terminal or a socket is written as it is:
        // there is no old contents to keep, and renaming over it would put
        // a file in its place.
        if (!S_ISREG(st.st_mode)) return open_special(name);
    }

    // Through symbolic links the file the last one names is the one
    // replaced, existing or not, so every link stays.
    std::string target;
    if (!final_target(name, target)) return fail(name, errno);
    struct stat at_target {};
    const bool target_exists = ::lstat(target.c_str(), &at_target) == 0;
    // A name that reaches a file no path names (a deleted file held open,
    // seen through /proc): only the file itself can be written.
    const bool found =
        target_exists && at_target.st_dev == st.st_dev && at_target.st_ino == st.st_ino;
    if (exists && !found) return open_in_place(name);
    const size_t slash = target.rfind('/');
    const std::string head = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = target.substr(head.size());
    if (base.empty()) return fail(name, EISDIR);
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(name, errno);

    // mkostemp puts six letters and digits of its own in place of the Xs.
    std::string path =
        head + temporary_stem(base) + ".tmp" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return fail(name, errno);
    ::fchmod(fd, exists ? (st.st_mode & 0777) : new_file_mode());
    fd_ = fd;
    path_ = path;
    label_ = name;
    replaces_ = target;
    temporary_ = true;
    return true;
}

bool PlatformFile::takes_bytes() {
    if (fd_ < 0) return fail(label_, EBADF);
    // A write of nothing changes nothing anywhere, and a device that takes
    // no bytes (a full device) refuses even that.
    ssize_t count;
    do {
        count = ::write(fd_, "", 0);
    } while (count < 0 && errno == EINTR);
    return count == 0 || fail(label_, count < 0 ? errno : EIO);
}

// A write lands where the reads so far have stopped, not behind the block
// that was read ahead.
void PlatformFile::drop_read_ahead() {
    const size_t unread = read_ahead_.size() - read_pos_;
    if (unread > 0) ::lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR);
    read_left_ += unread;
    read_ahead_.clear();
    read_pos_ = 0;
}

int PlatformFile::read_byte() {
    if (fd_ < 0) return kEnd;
    if (read_pos_ < read_ahead_.size()) return read_ahead_[read_pos_++];
    if (read_left_ == 0) return kEnd;  // as far as one file may be read
    const size_t block = std::min(kReadAhead, read_left_);
    read_ahead_.resize(block);
    ssize_t count;
    do {
        count = ::read(fd_, read_ahead_.data(), block);
    } while (count < 0 && errno == EINTR);
    if (count > 0) read_left_ -= static_cast<size_t>(count);
    if (count < 0) fail(label_, errno);
    if (count <= 0) {
        read_ahead_.clear();
        read_pos_ = 0;
        return kEnd;
    }
    read_ahead_.resize(static_cast<size_t>(count));
    read_pos_ = 1;
    return read_ahead_[0];
}

bool PlatformFile::write_all(std::string_view bytes) {
    if (fd_ < 0) return fail(label_, EBADF);
    drop_read_ahead();
    const off_t start = direct_ ? -1 : ::lseek(fd_, 0, SEEK_CUR);
    // A file written in place is written without waiting for the whole
    // while this write lasts; a descriptor it shares with another process
    // gets its flags back at the end.
    const int flags = direct_ ? ::fcntl(fd_, F_GETFL) : -1;
    const bool made_nonblocking =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && direct_) {
            if (wait_for_room()) continue;
            error = -1;
            break;
        }
        error = count < 0 ? errno : EIO;
        break;
    }
    if (made_nonblocking) ::fcntl(fd_, F_SETFL, flags);
    if (error == 0) return true;
    // A piece cut short (a full disk) is taken back: the file ends where
    // the last whole piece ended.
    if (start >= 0 && ::ftruncate(fd_, start) == 0) ::lseek(fd_, start, SEEK_SET);
    if (error > 0) return fail(label_, error);
    error_ = label_ + ": given up while the reader took nothing more";
    return false;
}

// A pipe that is full: waits until it has room again (or its reader is
// gone, which the next write finds). With a callback, the wait looks for
// a few milliseconds and then lets the callback decide.
bool PlatformFile::wait_for_room() {
    constexpr int kLookMs = 2;
    pollfd room{fd_, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&room, 1, wait_for_room_ ? kLookMs : -1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the write says why
        if (ready == 0 && !wait_for_room_()) return false;
    }
}

bool PlatformFile::sync() {
    if (fd_ < 0) return fail(label_, EBADF);
    // A FIFO, a terminal or a device may not sync: what was written is gone to it.
    if (::fsync(fd_) != 0 && !(direct_ && (errno == EINVAL || errno == ENOTSUP || errno == EROFS)))
        return fail(label_, errno);
    return true;
}

bool PlatformFile::put_in_place() {
    return rename() && settle();
}

bool PlatformFile::rename() {
    if (fd_ >= 0 && direct_) return true;  // written in place already
    if (fd_ < 0 || !temporary_) return fail(label_, EBADF);
    if (::rename(path_.c_str(), replaces_.c_str()) != 0) return fail(label_, errno);
    path_ = replaces_;
    temporary_ = false;
    return true;
}

bool PlatformFile::settle() {
    if (fd_ >= 0 && direct_) return true;  // written in place: no name changed
    if (fd_ < 0 || temporary_ || replaces_.empty()) return fail(label_, EBADF);
    const std::string& target = replaces_;
    // Some file systems cannot sync a directory; the rename stands there.
    const std::string directory = directory_of(target);
    remove_leftovers(target);
    const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return true;
    const bool synced = ::fsync(dir_fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int sync_error = errno;
    ::close(dir_fd);
    return synced || fail(directory, sync_error);
}

bool PlatformFile::close() {
    if (fd_ < 0) return true;
    if (temporary_) ::unlink(path_.c_str());
    const bool closed = ::close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    temporary_ = false;
    direct_ = false;
    read_ahead_.clear();
    read_pos_ = 0;
    return closed || fail(label_, close_error);
}

namespace {

// How long a FIFO that no program has opened yet is waited for.
constexpr int kWriterWaitMs = 3000;

// Whether a FIFO open for reading, just found empty, has never had a
// writer: the host reports a hang-up only once a writer has come and gone.
bool never_written(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

}  // namespace

bool read_whole(const std::string& name, size_t most, std::string& text, std::string& error) {
    text.clear();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = name + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    // A person at a terminal types until the end of the file (Ctrl-D).
    if (::isatty(fd)) block_again(fd);
    const bool pipe = S_ISFIFO(st.st_mode);
    bool waited = false;
    std::vector<char> block(65536);
    bool ok = true;
    while (ok && text.size() <= most) {
        const size_t want = std::min(block.size(), most + 1 - text.size());
        const ssize_t count = ::read(fd, block.data(), want);
        if (count > 0) {
            text.append(block.data(), static_cast<size_t>(count));
        } else if (count == 0) {
            // A named FIFO that no program has opened: wait a while for one.
            if (!pipe || waited || !text.empty() || !never_written(fd)) break;
            waited = true;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWriterWaitMs) == 0) {
                error = name + ": no program writes to it (waited " +
                        std::to_string(kWriterWaitMs / 1000) + " s)";
                ok = false;
            }
        } else if (errno == EINTR) {
            continue;
        } else if (pipe && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A writer is there and has more to come.
            waited = true;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, -1);
        } else {
            error = name + ": " +
                    (errno == EAGAIN || errno == EWOULDBLOCK ? "reading it would wait"
                                                             : std::strerror(errno));
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

bool read_whole_file(const std::string& name, size_t limit, std::string_view what,
                     std::string& text, std::string& error) {
    PlatformFile file;
    if (!file.open_read(name)) {
        error = file.error();
        return false;
    }
    text.clear();
    for (int byte = file.read_byte(); byte != PlatformFile::kEnd; byte = file.read_byte()) {
        if (text.size() == limit) {
            error = name + ": larger than the limit of " + std::to_string(limit >> 20) +
                    " MiB for " + std::string(what);
            return false;
        }
        text += static_cast<char>(byte);
    }
    return true;
}

}  // namespace h112
