#include "zmxwrk/output/Convert.h"

#include "app/sys/CText.h"
#include "app/sys/PathUtil.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/OutputName.h"

namespace zmx {

const std::vector<TWriter>& Writers() {
  static const std::vector<TWriter> writers = {
      {"lnz", ".LNZ", "model", [](const TZmxSystem& s, const std::string& p, std::string* why) { return SaveLnz(s, p, why); }},
      {"vsg", ".VSG", "group", [](const TZmxSystem& s, const std::string& p, std::string* why) { return SaveGroup(s, p, why); }},
  };
  return writers;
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

TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& o, const ConvertCallback& report) {
  const TWriter& writer = o.writer ? *o.writer : Writers().front();
  ReleaseSystems();
  std::vector<TDropReason> dropped;
  TConvertResult r;
  r.read = ReadZmxFile(path, o.catalogs, &dropped);
  if (report) report({TConvertEvent::FileRead, path, r.read, dropped, nullptr, {}, {}});
  if (r.read <= 0 || !ZmxSystems) return r;
  const std::string folder = o.outFolder.empty() ? std::string(FolderOf(path)) : o.outFolder;
  const bool several = ZmxSystems->FNext != nullptr;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    std::string target = OutputName(folder, path, *s, several, r.written, std::string(writer.ext));
    std::string why;
    int saved = writer.save(*s, target, &why);
    if (saved > 0) ++r.written;
    if (report) report({TConvertEvent::SystemSaved, path, saved, dropped, s, std::move(target), std::move(why)});
  }
  return r;
}

}  // namespace zmx
