#ifndef VALUES_ATOMICFILE_H
#define VALUES_ATOMICFILE_H

#include <string>
#include <string_view>

// Internal to values/ (the settings registry saves through it); declared here
// so that its failure paths can be tested directly.
//
// Replaces the file at `path` with `bytes` so that, whatever happens, the
// path names either the old file, whole, or the new one, whole:
//  1. whatever sits at path + ".tmp" is unlinked (a link there is removed,
//     never followed);
//  2. that name is created exclusively, without following links (mode 0666
//     less the umask), so no other file is ever opened or truncated;
//  3. every byte is written (short writes continued, EINTR retried), the file
//     is synced and closed, each step checked;
//  4. it is renamed over `path`, and the folder is synced (best effort: the
//     rename has taken place whatever that gives).
// Returns true when the rename succeeded. On any failure returns false,
// leaves `path` untouched and removes the temporary file it created; it
// throws nothing. A process killed part-way leaves at most a stale
// temporary file, which the next call removes.
//
// Not serialised against other writers of the same path, in this process or
// another: callers serialise their own saves.
bool WriteFileAtomically(const std::string& path, std::string_view bytes) noexcept;

#endif  // VALUES_ATOMICFILE_H
