#include "app/cli/CliCommon.h"

#include <filesystem>
#include <set>

#include "base/CText.h"
#include "zmxwrk/Codec.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/output/Convert.h"

namespace zmx::cli {

namespace {

bool IsLensFile(const std::string& name) {
  return WildcardMatchNoCase(name, "*.zmx") || WildcardMatchNoCase(name, "*.zmf") || WildcardMatchNoCase(name, "*.zar");
}

struct Input {
  std::string file;
  std::string rel;  // the folder below the input folder, with its separator (-r)
};

// Folder search of one folder, and with -r of its subfolders (each real
// folder once, so that links in a circle end). A folder that cannot be read
// is told and counted in unreadable. A lens file's name on something that is
// no file (a FIFO) is kept, so that reading refuses it and says why.
void AddFolder(const std::string& dir, const std::string& rel, bool recursive, std::set<std::string>& seen,
               std::vector<Input>& files, int& unreadable, std::ostream& err) {
  std::error_code ec;
  std::string real = Utf8OfPath(std::filesystem::canonical(FsPath(dir.empty() ? "." : dir), ec));
  if (!ec && !seen.insert(real).second) return;
  std::vector<std::string> subfolders;
  std::string why;
  const std::vector<DirEntry> entries = Sys().FindFiles(dir, "*", &why);
  if (!why.empty()) {
    err << "zmxconv: " << Printable(dir.empty() ? "." : dir) << ": refused: the folder cannot be read (" << why
        << ")\n";
    ++unreadable;
  }
  for (const DirEntry& e : entries) {
    if (e.attributes & kAttrFolder) {
      if (recursive && !e.name.empty() && e.name[0] != '.') subfolders.push_back(e.name);
    } else if (IsLensFile(e.name)) {
      files.push_back({dir + e.name, rel});
    }
  }
  for (const std::string& sub : subfolders)
    AddFolder(dir + sub + kNativeSeparator, rel + sub + kNativeSeparator, recursive, seen, files, unreadable, err);
}

// The lens files that the inputs name: files as given, folders by their
// *.zmx and *.zmf files in the folder search's order. An input that does not
// exist is told and counted in missing, a folder that cannot be read in
// unreadable; the others still convert.
std::vector<Input> ExpandInputs(const std::vector<std::string>& inputs, bool recursive, int& missing,
                                int& unreadable, std::ostream& err) {
  std::vector<Input> files;
  std::set<std::string> seen;
  for (const std::string& in : inputs) {
    auto attr = Sys().FileAttributes(in);
    if (!attr) {
      err << "zmxconv: no such file or folder: '" << Printable(in) << "'\n";
      ++missing;
      continue;
    }
    if (*attr & kAttrFolder) AddFolder(FolderArg(in), "", recursive, seen, files, unreadable, err);
    else files.push_back({in, ""});
  }
  return files;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

int CmdConvert(const ConvertOptions& o, std::ostream& out, std::ostream& err) {
  const TWriter* writer = FindWriter(o.format);
  if (!writer) {
    err << "zmxconv: --format is lnz or vsg, not '" << o.format << "'\n";
    return kExitUsage;
  }
  std::string outDir = FolderArg(o.output);
  if (!o.output.empty() && !IsFolder(outDir)) {
    if (Sys().FileAttributes(o.output)) {
      err << "zmxconv: -o '" << Printable(o.output) << "' is a file, not a folder; give the folder for the models\n";
      return kExitUsage;
    }
    std::string why;
    if (!o.mkdir) {
      const std::string first = FirstMissingFolder(outDir);
      err << "zmxconv: output folder '" << Printable(o.output) << "' does not exist"
          << (first.empty() || FolderArg(first) == outDir ? "" : " ('" + Printable(first) + "' is missing)")
          << "; --mkdir makes it, or choose another with -o\n";
      return kExitUsage;
    }
    if (!o.dryRun && !MakeFolders(outDir, &why)) {  // a dry run makes nothing
      err << "zmxconv: cannot make the output folder '" << Printable(o.output) << "': " << why << "\n";
      return kExitNothing;
    }
  }
  int missing = 0, unreadable = 0;
  std::vector<Input> files = ExpandInputs(o.inputs, o.recursive, missing, unreadable, err);
  if (files.empty() && missing == int(o.inputs.size())) return kExitUsage;
  std::string dir;
  std::string coefficients;
  if (!StartUp(o.cat, dir, err, !o.dryRun, &coefficients)) return kExitUsage;  // a dry run writes nothing

  TWrittenNames written;
  CatalogWatch watch;
  TConvertOptions conv{watch.Resolver(dir), o.output.empty() ? "" : outDir, writer, &written, o.noClobber, o.dryRun, ""};
  // What runs killed while writing left in the folders written to.
  std::set<std::string> cleaned;
  auto clean = [&](const std::string& folder) {
    if (cleaned.insert(folder).second) RemoveStaleTemporaries(folder);
  };
  const bool progress = files.size() > 1 && StderrIsTerminal();
  int total = 0, refusedFiles = missing + unreadable, droppedDesigns = 0, failedWrites = 0, skipped = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i].file;
    if (!o.output.empty()) {
      // Under -o a model keeps the folder it had below the input folder.
      conv.outFolder = outDir + files[i].rel;
      if (!o.dryRun && !files[i].rel.empty()) MakeFolders(conv.outFolder);
    }
    // Found in a folder: named by its path below the folder given.
    const std::string name = Printable(files[i].rel + std::string(FileNameOf(file)));
    if (progress) err << "\r[" << i + 1 << "/" << files.size() << "] " << name << "\033[K" << std::flush;
    std::string targets;
    std::vector<std::string> problems;
    Json models = Json::Array();
    std::vector<TDropReason> dropped;
    watch.missing.clear();
    if (!o.dryRun) clean(o.output.empty() ? std::string(FolderOf(file)) : conv.outFolder);
    TConvertResult r = ConvertLensFile(file, conv, [&](const TConvertEvent& e) {
      if (e.kind == TConvertEvent::FileRead) {
        dropped = e.dropped;
        return;
      }
      const int saved = e.result.status;
      models.Push({{"system", Cp1251ToUtf8(e.systemName)}, {"target", e.target}, {"result", saved},
                   {"written", saved > 0 && !e.skipped && !o.dryRun}, {"skipped", e.skipped},
                   {"why", saved > 0 ? "" : WhyNotWritten(e.result)}, {"renamedFrom", e.renamedFrom}});
      const std::string target = Printable(e.target);
      if (e.skipped) {
        problems.push_back("kept " + target + ": it exists (--no-clobber)");
      } else if (saved > 0) {
        targets += (targets.empty() ? "" : ", ") + target;
        if (!e.renamedFrom.empty()) targets += " (" + Printable(e.renamedFrom) + " is an earlier model's name in this run)";
      } else {
        problems.push_back("not written: " + target + " (" + WhyNotWritten(e.result) + ")");
      }
    });
    if (progress) err << "\r\033[K" << std::flush;
    total += r.written;
    failedWrites += r.failed;
    skipped += r.skipped;
    droppedDesigns += r.read.status > 0 ? int(dropped.size()) : 0;
    if (o.json) {
      Json j = JsonHead(file);
      j.Set("result", JsonResultCode(r.read)).Set("resultText", ResultMeaning(r.read)).Set("models", models);
      j.Set("dropped", DroppedJson(dropped)).Set("missingCatalogs", Json::ArrayOf(watch.missing));
      out << j.Dump() << "\n";
    }
    if (r.read.status > 0 && ZmxSystems) {
      if (!targets.empty() && !o.quiet && !o.json)
        out << name << ": " << Plural(r.read.status, "system", "systems") << (o.dryRun ? " would be written to " : " -> ")
            << targets << "\n";
    } else {
      ++refusedFiles;
      err << "zmxconv: " << name << ": refused: " << ResultText(r.read, file) << "\n";
    }
    for (const TDropReason& d : dropped) err << "zmxconv: " << name << ": " << DesignReasonText(d) << "\n";
    for (const std::string& p : problems) err << "zmxconv: " << name << ": " << p << "\n";
    TellMissingCatalogsAndGlasses(name, dir, watch.missing, dropped, err);
  }
  if (o.json) {
    Json j = JsonHead();
    j.Set("totals", {{"written", total},       {"refusedFiles", refusedFiles}, {"droppedDesigns", droppedDesigns},
                     {"notWritten", failedWrites}, {"kept", skipped},         {"dryRun", o.dryRun},
                     {"coefficients", coefficients}});
    out << j.Dump() << "\n";
  }
  if (!o.quiet && !o.json) out << "model coefficients: " << Printable(coefficients) << "\n";
  if (!o.dryRun && !o.json) out << ConvertedText(total) << "\n";
  std::string summary = Plural(total, "model", "models") + (o.dryRun ? " would be written; " : " written; ") + Plural(refusedFiles, "file", "files") + " refused";
  if (droppedDesigns) summary += "; " + Plural(droppedDesigns, "design", "designs") + " dropped";
  if (failedWrites) summary += "; " + Plural(failedWrites, "model", "models") + " not written";
  if (skipped) summary += "; " + Plural(skipped, "existing file", "existing files") + " kept";
  const bool refusals = refusedFiles || droppedDesigns || failedWrites;
  // A run that finds every model already there has done its work: running
  // it again changes nothing and is no failure.
  if (!o.json) {
    if (total == 0 && skipped > 0 && !refusals)
      out << "nothing to do: " << Plural(skipped, "model", "models") << " already there\n";
    else
      out << summary << "\n";
  }
  if (total + skipped == 0) return kExitNothing;
  return refusals ? kExitPartial : kExitOk;
}

}  // namespace zmx::cli
