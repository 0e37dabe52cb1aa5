#include "zmxwrk/output/Convert.h"

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx {

const std::vector<TWriter>& Writers() {
  static const std::vector<TWriter> writers = {
      {"lnz", ".LNZ", "model", BuildLnz},
      {"vsg", ".VSG", "group", BuildGroup},
  };
  return writers;
}

TResult TWriter::Save(const TZmxSystem& system, const std::string& path) const {
  return SaveModel(system, path, build);
}

const TWriter* FindWriter(std::string_view key) {
  for (const TWriter& w : Writers())
    if (EqualsNoCase(key, w.name) || EqualsNoCase(key, w.ext)) return &w;
  return nullptr;
}

const TWriter& WriterForPath(std::string_view path) {
  const TWriter* w = FindWriter(SplitPath(FileNameOf(path)).ext);
  return w ? *w : Writers().front();
}

bool TWrittenNames::Has(const std::string& path) const { return keys_.count(UpperAscii(path)) != 0; }
void TWrittenNames::Add(const std::string& path) { keys_.insert(UpperAscii(path)); }

TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& o, const ConvertCallback& report) {
  const TWriter& writer = o.writer ? *o.writer : Writers().front();
  ReleaseSystems();
  std::vector<TDropReason> dropped;
  TConvertResult r;
  r.read = ReadLensInput(path, o.catalogs, &dropped);
  if (report) report({TConvertEvent::FileRead, path, r.read, dropped, nullptr, {}, false, {}});
  if (r.read.status <= 0 || !ZmxSystems) return r;
  const std::string folder = o.outFolder.empty() ? std::string(FolderOf(path)) : o.outFolder;
  const bool several = ZmxSystems->FNext != nullptr;
  const std::string ext = o.ext.empty() ? std::string(writer.ext) : o.ext;
  // A model is numbered by its design's place among those the file keeps,
  // whatever became of the others, so that a name always means one design.
  int place = 0;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext, ++place) {
    std::string target = OutputName(folder, path, *s, several, place, ext), renamedFrom;
    if (o.written && o.written->Has(target)) {
      // Given to an earlier model of this run: the next free name of the ~N~ scheme.
      renamedFrom = target;
      for (int k = place; o.written->Has(target) && k < place + 100000; ++k)
        target = OutputName(folder, path, *s, true, k, ext);
    }
    // Taken whether it is then written, kept or fails, so that no later model
    // of the run gets it either.
    if (o.written) o.written->Add(target);
    if (o.noClobber && Sys().FileAttributes(target)) {
      ++r.skipped;
      if (report)
        report({TConvertEvent::SystemSaved, path, {ResultSource::Model, 0, 0, -1, "it exists"}, dropped, s, target,
                true, renamedFrom});
      continue;
    }
    TResult saved{ResultSource::Model, s->FBodies ? int(CountBodies(*s)) : int(SaveResult::NoBodies)};
    if (!o.dryRun) saved = writer.Save(*s, target);
    if (saved.status > 0)
      ++r.written;
    else
      ++r.failed;
    if (report)
      report({TConvertEvent::SystemSaved, path, std::move(saved), dropped, s, std::move(target), false,
              std::move(renamedFrom)});
  }
  return r;
}

}  // namespace zmx
