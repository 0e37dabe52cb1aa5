#include "zmxwrk/SafeFile.h"

#include "base/PathUtil.h"
#include "base/SysServices.h"

namespace zmx {

int PrepareTarget(const std::string& path) {
  auto attr = Sys().FileAttributes(path);
  return attr && (*attr & kAttrNotFile) ? -1 : 0;
}

int ReplaceTarget(const std::string& path, const std::string& bytes, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return -1;
  };
  if (PrepareTarget(path) != 0) return fail("it is a folder");
  if (FileNameOf(path).size() > kFileNameBytesMax) return fail("its name is longer than 255 bytes");
  // Beside the target, so the rename stays on one file system and either the
  // old or the complete new file is there.
  const std::string folder(FolderOf(path));
  const std::string stem = folder + kTemporaryPrefix + std::to_string(CurrentProcessId()) + "-";
  std::string tmp, error;
  for (int n = 0;; ++n) {
    if (n > 1000) return fail("no free temporary name beside it");
    tmp = stem + std::to_string(n);
    WriteStatus st = Sys().WriteNewFile(tmp, bytes, &error);
    if (st == WriteStatus::Ok) break;
    if (st == WriteStatus::Failed) return fail(error);
  }
  Sys().GuardTemporary(tmp);
  bool renamed = Sys().RenameFile(tmp, path);
  if (!renamed) {
    // Where the rename refuses a protected target, make it writable for the
    // rename alone, and protect it again if the rename still fails.
    auto attr = Sys().FileAttributes(path);
    if (attr && (*attr & kAttrProtected) && Sys().SetArchiveOnly(path)) {
      renamed = Sys().RenameFile(tmp, path);
      if (!renamed && (*attr & kAttrReadOnly)) Sys().SetReadOnly(path);
    }
  }
  if (!renamed) Sys().DeleteFile(tmp);
  Sys().GuardTemporary("");
  return renamed ? 0 : fail("it cannot be replaced");
}

int RemoveStaleTemporaries(const std::string& folder) {
  int removed = 0;
  for (const DirEntry& e : Sys().FindFiles(folder, std::string(kTemporaryPrefix) + "*")) {
    if (e.attributes & kAttrNotFile) continue;
    auto age = Sys().SecondsSinceModified(folder + e.name);
    if (age && *age > 60 && Sys().DeleteFile(folder + e.name)) ++removed;
  }
  return removed;
}

}  // namespace zmx
