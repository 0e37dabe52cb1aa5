// Replacing a file so that nothing is lost: the new content goes to a
// temporary file beside the target, which is renamed over it when complete.
#pragma once

#include <string>

namespace zmx {

// Checks the target: -1 when it is a folder or a volume label, else 0.
int PrepareTarget(const std::string& path);
// Writes bytes to a temporary file beside path and renames it over path
// once complete (a read-only, hidden or system target is made writable
// first). On any failure the old file is untouched, no temporary file is
// left, and the result is -1; 0 on success.
int ReplaceTarget(const std::string& path, const std::string& bytes);

}  // namespace zmx
