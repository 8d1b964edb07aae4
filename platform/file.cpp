// Host files through the POSIX calls.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
      read_ahead_(std::move(other.read_ahead_)),
      read_pos_(std::exchange(other.read_pos_, 0)),
      error_(std::move(other.error_)) {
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
        read_ahead_ = std::move(other.read_ahead_);
        other.read_ahead_.clear();
        read_pos_ = std::exchange(other.read_pos_, 0);
        error_ = std::move(other.error_);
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
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(name, errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(name, EISDIR);
    }
    fd_ = fd;
    path_ = label_ = name;
    return true;
}

bool PlatformFile::open_write(const std::string& name) {
    close();
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return fail(name, errno);
    fd_ = fd;
    path_ = label_ = name;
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
    read_ahead_.clear();
    read_pos_ = 0;
}

int PlatformFile::read_byte() {
    if (fd_ < 0) return kEnd;
    if (read_pos_ < read_ahead_.size()) return read_ahead_[read_pos_++];
    read_ahead_.resize(kReadAhead);
    ssize_t count;
    do {
        count = ::read(fd_, read_ahead_.data(), kReadAhead);
    } while (count < 0 && errno == EINTR);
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
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(label_, errno);
        if (count == 0) return fail(label_, EIO);
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

bool PlatformFile::sync() {
    if (fd_ < 0) return fail(label_, EBADF);
    if (::fsync(fd_) != 0) return fail(label_, errno);
    return true;
}

bool PlatformFile::put_in_place() {
    if (fd_ < 0 || !temporary_) return fail(label_, EBADF);
    const std::string target = replaces_;
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(label_, errno);
    path_ = target;
    temporary_ = false;

    // Some file systems cannot sync a directory; the rename stands there.
    const std::string directory = directory_of(target);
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
    read_ahead_.clear();
    read_pos_ = 0;
    return closed || fail(label_, close_error);
}

}  // namespace h112
