// Replacing a file so that nothing is lost: the new content goes to a
// temporary file beside the target, created atomically so that no other run
// and no planted link can take it, and renamed over the target when complete.
#pragma once

#include <string>

namespace zmx {

// Checks the target: -1 when it is a folder or a volume label, else 0.
int PrepareTarget(const std::string& path);

// Writes bytes to a new temporary file beside path and renames it over path
// once complete. The old file's permissions are changed only where the
// rename needs it, and put back if the rename still fails. On any failure
// the old file is untouched, no temporary file is left, the reason goes to
// *why when given, and the result is -1; 0 on success.
int ReplaceTarget(const std::string& path, const std::string& bytes, std::string* why = nullptr);

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr size_t kFileNameBytesMax = 255;

// Temporary names are short (".zmxtmp-PID-N"), whatever the target's length.
inline constexpr const char* kTemporaryPrefix = ".zmxtmp-";

// Removes the temporary files of our naming scheme in folder (with its
// trailing separator, or empty) that are older than a minute: what a run
// that was killed while writing left behind. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace zmx
