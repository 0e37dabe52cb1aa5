#include "zmxwrk/SafeFile.h"

#include "app/sys/PathUtil.h"
#include "app/sys/SysServices.h"

namespace zmx {

int PrepareTarget(const std::string& path) {
  auto attr = Sys().FileAttributes(path);
  return attr && (*attr & kAttrNotFile) ? -1 : 0;
}

int ReplaceTarget(const std::string& path, const std::string& bytes) {
  if (PrepareTarget(path) != 0) return -1;
  // The temporary file lives beside the target, so the rename stays on one
  // file system and either the old or the complete new file is there.
  std::string folder(FolderOf(path));
  std::string name(FileNameOf(path));
  std::string tmp;
  for (int n = 0;; ++n) {
    tmp = folder + "." + name + ".~" + std::to_string(n) + ".tmp";
    if (!Sys().FileAttributes(tmp)) break;
    if (n > 1000) return -1;
  }
  if (!Sys().WriteWholeFile(tmp, bytes)) {
    Sys().DeleteFile(tmp);
    return -1;
  }
  auto attr = Sys().FileAttributes(path);
  if (attr && (*attr & kAttrProtected)) Sys().SetArchiveOnly(path);
  if (!Sys().RenameFile(tmp, path)) {
    Sys().DeleteFile(tmp);
    return -1;
  }
  return 0;
}

}  // namespace zmx
