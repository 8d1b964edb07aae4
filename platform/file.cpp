// Host files through the POSIX calls.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

// Whether a directory entry is a temporary file that open_temp_beside made
// for `base`: "<base>.tmp" and six letters and digits.
bool is_temporary_of(std::string_view entry, std::string_view base) {
    const std::string_view stem = base.substr(0, kNameMax - 10);
    if (entry.size() != stem.size() + 10 || !entry.starts_with(stem)) return false;
    entry.remove_prefix(stem.size());
    if (!entry.starts_with(".tmp")) return false;
    entry.remove_prefix(4);
    for (char c : entry) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Removes the temporary files of earlier saves of `target` that did not
// finish (a program killed while saving leaves one behind).
void remove_leftovers(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_of(entry->d_name, base)) continue;
        const std::string path = directory + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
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
    block_again(fd);
    fd_ = fd;
    path_ = label_ = name;
    read_left_ = kMaxReadBytes;
    return true;
}

bool PlatformFile::open_write(const std::string& name) {
    close();
    // A FIFO is opened for writing only, as a save opens it: opened for
    // reading too, the program would be its own reader, and with no other
    // one every word after the first pipeful would wait for ever. So one
    // without a reader fails at once.
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return open_special(name);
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
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(name, errno);
    block_again(fd);
    fd_ = fd;
    path_ = label_ = name;
    direct_ = true;
    return true;
}

bool PlatformFile::open_temp_beside(const std::string& name) {
    close();
    // Through a symbolic link, the file it names is the one replaced, so
    // the link stays (a link to nowhere is replaced itself).
    std::string target = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(name.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = target.rfind('/');
    const std::string head = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = target.substr(head.size());
    if (base.empty()) return fail(name, target.empty() ? ENOENT : EISDIR);

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(name, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(name, EISDIR);
    // A FIFO, a device or a terminal is written as it is: there is no old
    // contents to keep, and renaming over it would put a file in its place.
    if (exists && !S_ISREG(st.st_mode)) return open_special(name);
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(name, errno);

    // mkostemp puts six letters and digits of its own in place of the Xs.
    std::string path = head + base.substr(0, kNameMax - 10) + ".tmpXXXXXX";  // 10: ".tmp" + 6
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
    if (fd_ >= 0 && direct_) return true;  // written in place already
    if (fd_ < 0 || !temporary_) return fail(label_, EBADF);
    const std::string target = replaces_;
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(label_, errno);
    path_ = target;
    temporary_ = false;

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

}  // namespace h112
