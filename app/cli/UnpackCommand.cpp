#include "app/cli/CliCommon.h"

#include <set>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/Result.h"

namespace zmx::cli {

// Writes the members of an archive, or the lens texts of a binary catalog as
// NAME.zmx, into a folder. Every name is checked before anything is written.
int CmdUnpack(const UnpackOptions& o, std::ostream& out, std::ostream& err) {
  const std::string dir = FolderArg(o.output);
  if (!IsFolder(dir)) {
    err << "zmxconv: output folder '" << Printable(o.output) << "' does not exist; create it or choose another with -o\n";
    return kExitUsage;
  }
  std::string bytes;
  if (Sys().ReadWholeFile(o.file, bytes) != ReadStatus::Ok) {
    err << "zmxconv: " << Printable(o.file) << ": cannot be read: " << ResultText(int(ZmxResult::CannotOpen), o.file)
        << "\n";
    return kExitNothing;
  }
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  int r = int(VendorResult::UnknownVersion);
  if (KindOfBytes(bytes) == VendorKind::Archive) {
    std::vector<TArchiveMember> members;
    r = ReadArchive(bytes, members);
    for (TArchiveMember& m : members) files.push_back({m.name, std::move(m.bytes)});
  } else if (KindOfBytes(bytes) == VendorKind::BinaryCatalog) {
    std::vector<TCatalogLens> lenses;
    r = ReadLensCatalog(bytes, lenses);
    std::set<std::string> seen;
    for (TCatalogLens& l : lenses) {
      std::string name = l.name + ".zmx";
      if (!IsSafeFileName(name)) r = int(VendorResult::BadName);
      if (!seen.insert(UpperAscii(name)).second) r = int(VendorResult::DuplicateName);
      files.push_back({name, std::move(l.text)});
    }
  }
  if (r != 0) {
    err << "zmxconv: " << Printable(o.file) << ": refused: " << r << " " << Describe(ResultSource::Archive, r)
        << "; nothing was written\n";
    return kExitNothing;
  }
  int written = 0;
  for (const auto& [name, data] : files) {
    std::string why;
    if (ReplaceTarget(dir + name, data, &why) != 0) {
      err << "zmxconv: " << Printable(dir + name) << ": not written (" << why << ")\n";
      continue;
    }
    out << Printable(dir + name) << " (" << data.size() << " bytes)\n";
    ++written;
  }
  return written == int(files.size()) ? kExitOk : written ? kExitPartial : kExitNothing;
}

}  // namespace zmx::cli
