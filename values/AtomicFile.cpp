#include "values/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Owns one open descriptor. Close() reports the result of close(), which is
// where some file systems first report a failed write.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  bool Close() noexcept {
    if (fd_ < 0) return true;
    // Never retried: on Linux the descriptor is released even when close()
    // fails with EINTR, and a retry could close a descriptor reused by
    // another thread.
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) noexcept {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // no progress and no error: give up rather than spin
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable. Failure changes nothing that the caller
// can act on: the new file is in place either way.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? std::string(".")
                                 : (slash == 0 ? std::string("/") : path.substr(0, slash));
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) noexcept {
  try {
    const std::string temporary = path + ".tmp";
    // A failed unlink is not checked: whatever is left there makes the
    // exclusive create below fail, which is the check that matters.
    (void)::unlink(temporary.c_str());
    Descriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) return false;  // nothing of ours to remove

    bool ok = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
      try {
        SyncFolderOf(path);
      } catch (...) {
        // The new file is in place; only its durability is unconfirmed.
      }
      return true;
    }
    (void)::unlink(temporary.c_str());
    return false;
  } catch (...) {
    return false;  // only the temporary name's allocation can throw, before any file exists
  }
}
