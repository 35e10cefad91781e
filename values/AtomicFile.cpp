#include "values/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes the rename itself durable. Failure changes nothing that the caller
// can act on: the new file is in place either way.
void SyncFolderOf(const std::string& path) {
  Descriptor dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)::fsync(dir.get());
}

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

// Follows the symbolic links at the last component of `path` to the name of
// the file that an open through `path` reaches (which need not exist). Links
// in the folders above need no resolving: a rename through them reaches the
// same folder. False on a loop or a link that cannot be read.
bool ResolveFinalLinks(std::string path, std::string& target) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Not a link (or nothing there): the name itself is the target.
      target = std::move(path);
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) noexcept {
  try {
    std::string target;
    if (!ResolveFinalLinks(path, target)) return false;
    // The permission bits to keep. The temporary file starts readable by its
    // owner only and takes them once it exists, so the content is never open
    // to more readers than the old file allowed.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    const mode_t keptMode = old.st_mode & 07777;

    const std::string temporary = target + ".tmp";
    // A failed unlink is not checked: whatever is left there makes the
    // exclusive create below fail, which is the check that matters.
    (void)::unlink(temporary.c_str());
    Descriptor file(::open(temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           replacing ? 0600 : 0666));
    if (!file.valid()) return false;  // nothing of ours to remove

    bool ok = !replacing || ::fchmod(file.get(), keptMode) == 0;
    ok = ok && WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
      try {
        SyncFolderOf(target);
      } catch (...) {
        // The new file is in place; only its durability is unconfirmed.
      }
      return true;
    }
    (void)::unlink(temporary.c_str());
    return false;
  } catch (...) {
    return false;  // only the names' allocations can throw, before any file exists
  }
}

FileRead ReadWholeFile(const std::string& path, std::string& out) noexcept {
  try {
    out.clear();
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return errno == ENOENT ? FileRead::kMissing : FileRead::kFailed;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return FileRead::kFailed;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return FileRead::kRead;
  } catch (...) {
    return FileRead::kFailed;  // out of memory for the content
  }
}
