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
// NAME.zmx, into a folder, made when missing. Every name is checked before
// anything is written; a member whose name begins with a dot is never
// written (it would be hidden, and the temporary files of a safe write have
// such names), and a file already there is replaced only with --force.
int CmdUnpack(const UnpackOptions& o, std::ostream& out, std::ostream& err) {
  const std::string dir = FolderArg(o.output);
  if (!IsFolder(dir) && Sys().FileAttributes(o.output)) {
    err << "zmxconv: "
        << Fill(Say("-o '{}' is a file, not a folder; give the folder to unpack into",
                    "-o «{}» — файл, а не папка; укажите папку, куда распаковать"),
                {Printable(o.output)})
        << "\n";
    return kExitUsage;
  }
  std::string bytes;
  if (Sys().ReadWholeFile(o.file, bytes) != ReadStatus::Ok) {
    err << "zmxconv: " << Printable(o.file) << Say(": cannot be read: ", ": не читается: ")
        << ResultText(int(ZmxResult::CannotOpen), o.file) << "\n";
    return kExitNothing;
  }
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  TResult r{ResultSource::Archive, int(VendorResult::UnknownVersion), 0, 0};
  if (KindOfBytes(bytes) == VendorKind::Archive) {
    std::vector<TArchiveMember> members;
    r = ReadArchive(bytes, members);
    for (TArchiveMember& m : members) files.push_back({m.name, std::move(m.bytes)});
  } else if (KindOfBytes(bytes) == VendorKind::BinaryCatalog) {
    std::vector<TCatalogLens> lenses;
    r = ReadLensCatalog(bytes, lenses);
    // Each lens becomes a file: its name must be one, once. The first record
    // that fails is told.
    std::set<std::string> seen;
    for (TCatalogLens& l : lenses) {
      std::string name = l.name + ".zmx";
      if (!IsSafeFileName(name)) r = {ResultSource::LensCatalog, int(VendorResult::BadName), 0, int64_t(l.at)};
      else if (!seen.insert(UpperAscii(name)).second)
        r = {ResultSource::LensCatalog, int(VendorResult::DuplicateName), 0, int64_t(l.at)};
      if (r.Failed()) break;
      files.push_back({name, std::move(l.text)});
    }
  }
  if (r.Failed()) {
    err << "zmxconv: " << Printable(o.file) << Say(": refused: ", ": отвергнут: ") << ResultText(r, o.file)
        << Say("; nothing was written\n", "; ничего не записано\n");
    return kExitNothing;
  }
  std::string why;
  if (!IsFolder(dir) && !MakeFolders(dir, &why)) {
    err << "zmxconv: "
        << Fill(Say("cannot make the folder '{}': {}; nothing was written",
                    "не удаётся создать папку «{}»: {}; ничего не записано"),
                {Printable(o.output), SystemWords(why)})
        << "\n";
    return kExitNothing;
  }
  RemoveStaleTemporaries(dir);  // what a run killed while writing here left
  int done = 0;
  for (const auto& [name, data] : files) {
    const std::string target = dir + name;
    if (name[0] == '.') {
      err << "zmxconv: " << Printable(target)
          << Say(": not written: a name that begins with a dot is hidden, and taken for a temporary file\n",
                 ": не записан: имя с точкой в начале скрыто, и его примут за временный файл\n");
      continue;
    }
    why.clear();
    bool ok;
    if (o.force) {
      const TResult replaced = ReplaceTarget(target, data);
      ok = !replaced.Failed();
      why = replaced.detail;
    } else {
      // Created only where no entry is: a file of that name stays as it is.
      // Guarded while it is written, so that an interrupt leaves no cut member.
      WriteStatus w = Sys().WriteNewFile(target, data, FlushMode::Now, &why);
      if (w == WriteStatus::Ok) Sys().ReleaseTemporary(target);
      if (w == WriteStatus::Exists) {
        std::string old;
        const ReadStatus read = FileExists(target) ? Sys().ReadWholeFile(target, old) : ReadStatus::CannotOpen;
        if ((read == ReadStatus::Ok || (read == ReadStatus::Empty && data.empty())) && old == data) {
          out << Printable(target) << Say(" is there already\n", " уже на месте\n");
          ++done;
        } else if (!FileExists(target)) {
          err << "zmxconv: " << Printable(target)
              << Say(": not written (a folder of that name is there)\n", ": не записан (там папка с таким именем)\n");
        } else {
          err << "zmxconv: " << Printable(target)
              << Say(": kept: a file of that name is there (--force replaces it)\n",
                     ": оставлен: там файл с таким именем (--force заменит его)\n");
        }
        continue;
      }
      ok = w == WriteStatus::Ok;
    }
    if (!ok) {
      err << "zmxconv: " << Printable(target) << Say(": not written (", ": не записан (") << SystemWords(why) << ")\n";
      continue;
    }
    out << Printable(target) << " (" << data.size() << Say(" bytes)\n", " байт)\n");
    ++done;
  }
  // A member already there with its bytes is as good as written.
  return done == int(files.size()) ? kExitOk : done ? kExitPartial : kExitNothing;
}

}  // namespace zmx::cli
