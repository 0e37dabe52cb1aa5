#include "app/cli/CliCommon.h"

#include <unistd.h>

#include <set>

#include "app/sys/CText.h"
#include "app/sys/PathUtil.h"
#include "app/sys/SysServices.h"
#include "app/sys/Texts.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/output/Convert.h"

namespace zmx::cli {

namespace {

bool IsLensFile(const std::string& name) {
  return WildcardMatchNoCase(name, "*.zmx") || WildcardMatchNoCase(name, "*.zmf");
}

// The lens files that the inputs name: files as given, folders by their
// *.zmx and *.zmf files in the folder search's order.
bool ExpandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::ostream& err) {
  for (const std::string& in : inputs) {
    auto attr = Sys().FileAttributes(in);
    if (!attr) {
      err << "zmxconv: no such file or folder: '" << in << "'\n";
      return false;
    }
    if (!(*attr & kAttrNotFile)) {
      files.push_back(in);
      continue;
    }
    std::string dir = FolderArg(in);
    for (const DirEntry& e : Sys().FindFiles(dir, "*"))
      if (!(e.attributes & kAttrNotFile) && IsLensFile(e.name)) files.push_back(dir + e.name);
  }
  return true;
}

}  // namespace

int CmdConvert(const ConvertOptions& o, std::ostream& out, std::ostream& err) {
  const TWriter* writer = FindWriter(o.format);
  if (!writer) {
    err << "zmxconv: --format is lnz or vsg, not '" << o.format << "'\n";
    return kExitUsage;
  }
  std::string outDir = FolderArg(o.output);
  if (!o.output.empty() && !IsFolder(outDir)) {
    err << "zmxconv: output folder '" << o.output << "' does not exist; create it or choose another with -o\n";
    return kExitUsage;
  }
  std::vector<std::string> files;
  if (!ExpandInputs(o.inputs, files, err)) return kExitUsage;
  std::string dir;
  if (!StartUp(o.cat, dir, err)) return kExitUsage;

  TConvertOptions conv{FolderCatalogs(dir), o.output.empty() ? "" : outDir, writer};
  // What runs killed while writing left in the folders written to.
  std::set<std::string> cleaned;
  auto clean = [&](const std::string& folder) {
    if (cleaned.insert(folder).second) RemoveStaleTemporaries(folder);
  };
  const bool progress = files.size() > 1 && isatty(2);
  int total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    std::string name = Printable(std::string(FileNameOf(file)));
    if (progress) err << "\r[" << i + 1 << "/" << files.size() << "] " << name << "\033[K" << std::flush;
    std::string line = name + ": ", written, failed;
    std::vector<TDropReason> dropped;
    clean(o.output.empty() ? std::string(FolderOf(file)) : outDir);
    TConvertResult r = ConvertLensFile(file, conv, [&](const TConvertEvent& e) {
      if (e.kind == TConvertEvent::FileRead) {
        dropped = e.dropped;
        return;
      }
      std::string& list = e.result > 0 ? written : failed;
      list += (list.empty() ? "" : ", ") + Printable(e.target) + (e.result > 0 ? "" : " (" + e.why + ")");
    });
    total += r.written;
    if (r.read > 0 && ZmxSystems) {
      line += std::to_string(r.read) + (r.read == 1 ? " system" : " systems");
      if (!written.empty()) line += " -> " + written;
      if (!failed.empty()) line += "; not written: " + failed;
    } else {
      line += ResultText(r.read);
    }
    if (progress) err << "\r\033[K" << std::flush;
    out << line << "\n";
    for (const TDropReason& d : dropped) out << "  dropped: " << ReasonText(d) << "\n";
  }
  out << ConvertedText(total) << "\n";
  return total > 0 ? kExitOk : kExitNothing;
}

}  // namespace zmx::cli
