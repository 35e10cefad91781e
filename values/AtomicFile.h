#ifndef VALUES_ATOMICFILE_H
#define VALUES_ATOMICFILE_H

#include <string>
#include <string_view>

// Internal to values/ (the settings registry saves through it); declared here
// so that its failure paths can be tested directly.
//
// Replaces the file at `path` with `bytes` so that, whatever happens, the
// file names either the old content, whole, or the new one, whole:
//  1. when `path` is a symbolic link (or a chain of them), the file it
//     points to is the one replaced, so the link stays a link; a link that
//     points nowhere yet has its target created. A loop fails;
//  2. whatever sits at target + ".tmp", in the target's folder, is unlinked
//     (a link there is removed, never followed);
//  3. that name is created exclusively, without following links: with the
//     permission bits of the file it replaces when there is one, else mode
//     0666 less the umask; so no other file is ever opened or truncated,
//     and the content is never readable more widely than the old file was;
//  4. every byte is written (short writes continued, EINTR retried), the file
//     is synced and closed, each step checked;
//  5. it is renamed over the target, and the folder is synced (best effort:
//     the rename has taken place whatever that gives).
// Returns true when the rename succeeded. On any failure returns false,
// leaves the target untouched and removes the temporary file it created; it
// throws nothing. A process killed part-way leaves at most a stale
// temporary file, which the next call removes.
//
// Not serialised against other writers of the same path, in this process or
// another: callers serialise their own saves.
bool WriteFileAtomically(const std::string& path, std::string_view bytes) noexcept;

enum class FileRead {
  kRead,     // the whole file is in `out`
  kMissing,  // nothing exists at the path (a link to nothing counts as nothing)
  kFailed,   // something exists but could not be opened or read whole
};

// Reads the whole file at `path` (following links) into `out`. Only a path
// at which nothing exists is kMissing: a file without read permission, a
// folder, a link loop or a failed read is kFailed, so that a caller never
// mistakes a file it cannot read for an empty one. `out` is meaningful only
// for kRead. Throws nothing.
FileRead ReadWholeFile(const std::string& path, std::string& out) noexcept;

#endif  // VALUES_ATOMICFILE_H
