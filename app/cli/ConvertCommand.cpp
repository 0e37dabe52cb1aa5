#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "base/CText.h"
#include "zmxwrk/Codec.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/OutputName.h"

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
    err << "zmxconv: "
        << Fill(Say("{}: refused: the folder cannot be read ({})", "{}: отвергнута: папка не читается ({})"),
                {Printable(dir.empty() ? "." : dir), SystemWords(why)})
        << "\n";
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
      err << "zmxconv: " << Fill(Say("no such file or folder: '{}'", "нет такого файла или папки: «{}»"), {Printable(in)})
          << "\n";
      ++missing;
      continue;
    }
    if (*attr & kAttrFolder) AddFolder(FolderArg(in), "", recursive, seen, files, unreadable, err);
    else files.push_back({in, ""});
  }
  return files;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What one input adds to the report: its lines for stdout and stderr, and
// its counts for the totals.
struct FileReport {
  std::string out, err;
  int written = 0, failed = 0, skipped = 0, refused = 0, dropped = 0;
};

// A report as one message from a worker: the input's number, the counts, the two texts.
std::string Pack(size_t index, const FileReport& r) {
  std::string m;
  auto put = [&m](uint64_t v) { m.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (uint64_t v : {uint64_t(index), uint64_t(r.written), uint64_t(r.failed), uint64_t(r.skipped),
                     uint64_t(r.refused), uint64_t(r.dropped), uint64_t(r.out.size())})
    put(v);
  return m + r.out + r.err;
}

size_t Unpack(std::string_view m, FileReport& r) {
  uint64_t v[7];
  std::memcpy(v, m.data(), sizeof v);
  r.written = int(v[1]), r.failed = int(v[2]), r.skipped = int(v[3]), r.refused = int(v[4]), r.dropped = int(v[5]);
  r.out.assign(m.substr(sizeof v, size_t(v[6])));
  r.err.assign(m.substr(sizeof v + size_t(v[6])));
  return size_t(v[0]);
}

}  // namespace

int CmdConvert(const ConvertOptions& o, std::ostream& out, std::ostream& err) {
  const TWriter* writer = FindWriter(o.format);
  if (!writer) {
    err << "zmxconv: " << Fill(Say("--format is lnz or vsg, not '{}'", "--format — lnz или vsg, а не «{}»"),
                               {Printable(o.format)})
        << "\n";
    return kExitUsage;
  }
  if (o.jobs < 0) {
    err << "zmxconv: "
        << Fill(Say("-j takes the number of processes, 1 or more (0: one a processor), not {}",
                    "-j — число процессов, 1 или больше (0 — по одному на процессор), а не {}"),
                {std::to_string(o.jobs)})
        << "\n";
    return kExitUsage;
  }
  std::string outDir = FolderArg(o.output);
  if (!o.output.empty() && !IsFolder(outDir)) {
    if (Sys().FileAttributes(o.output)) {
      err << "zmxconv: "
          << Fill(Say("-o '{}' is a file, not a folder; give the folder for the models",
                      "-o «{}» — файл, а не папка; укажите папку для моделей"),
                  {Printable(o.output)})
          << "\n";
      return kExitUsage;
    }
    std::string why;
    if (!o.mkdir) {
      const std::string first = FirstMissingFolder(outDir);
      err << "zmxconv: " << Fill(Say("output folder '{}' does not exist", "папки вывода «{}» нет"), {Printable(o.output)})
          << (first.empty() || FolderArg(first) == outDir
                  ? ""
                  : Fill(Say(" ('{}' is missing)", " (нет уже «{}»)"), {Printable(first)}))
          << Say("; --mkdir makes it, or choose another with -o\n", "; --mkdir создаст её, или выберите другую: -o\n");
      return kExitUsage;
    }
    if (!o.dryRun && !MakeFolders(outDir, &why)) {  // a dry run makes nothing
      err << "zmxconv: "
          << Fill(Say("cannot make the output folder '{}': {}", "не удаётся создать папку вывода «{}»: {}"),
                  {Printable(o.output), SystemWords(why)})
          << "\n";
      return kExitNothing;
    }
  }
  int missing = 0, unreadable = 0;
  std::vector<Input> files = ExpandInputs(o.inputs, o.recursive, missing, unreadable, err);
  if (files.empty() && missing == int(o.inputs.size())) return kExitUsage;
  std::string dir;
  std::string coefficients, coefficientWords;
  if (!StartUp(o.cat, dir, err, !o.dryRun, &coefficients, &coefficientWords)) return kExitUsage;  // a dry run writes nothing

  // Every input's model folder, made (under -r) and rid of what runs killed
  // while writing left there, before any model is written.
  std::vector<std::string> folders(files.size());
  std::set<std::string> cleaned;
  for (size_t i = 0; i < files.size(); ++i) {
    folders[i] = o.output.empty() ? std::string(FolderOf(files[i].file)) : outDir + files[i].rel;
    if (o.dryRun || !cleaned.insert(folders[i]).second) continue;
    if (!o.output.empty() && !files[i].rel.empty()) MakeFolders(folders[i]);
    RemoveStaleTemporaries(folders[i]);
  }

  // Converts the inputs of the list in order, the report of each going to
  // emit once its models are committed.
  // The lists come one after another from next; the names of each list's
  // models are decided apart from the other lists' (they never meet), and the
  // models of all are committed in groups.
  auto convertInputs = [&](const std::function<const std::vector<size_t>*()>& next,
                           const std::function<void(size_t, FileReport&&)>& emit) {
    CatalogWatch watch;
    TConvertOptions conv{watch.Resolver(dir), "", writer, nullptr, o.noClobber, o.dryRun, ""};
    struct State {
      std::string targets;
      std::vector<std::string> problems, missing, notices;  // fitted conics and warnings, for stderr
      Json models = Json::Array();
      std::vector<TDropReason> dropped;
    };
    TConvertBatch batch(conv);
    while (const std::vector<size_t>* list = next()) {
      TWrittenNames written;
      conv.written = &written;
      for (size_t i : *list) {
        conv.outFolder = o.output.empty() ? "" : folders[i];
        watch.missing.clear();
        auto st = std::make_shared<State>();
        batch.Add(files[i].file, [&, i, st](const TConvertEvent& e) {
          if (e.kind == TConvertEvent::FileRead) {
            st->dropped = e.dropped;
            st->missing = watch.missing;  // the catalogs this file named, read just now
            return;
          }
          if (e.kind == TConvertEvent::SystemSaved) {
            const int saved = e.result.status;
            Json warnings = Json::Array();
            for (const TWords& w : e.warnings) warnings.Push(w.english);
            st->models.Push({{"system", Cp1251ToUtf8(e.systemName)}, {"target", e.target}, {"result", saved},
                             {"written", saved > 0 && !e.skipped && !o.dryRun}, {"skipped", e.skipped},
                             {"why", saved > 0 ? "" : WhyNotWritten(e.result)}, {"renamedFrom", e.renamedFrom},
                             {"warnings", warnings}});
            for (const TWords& w : e.warnings)
              st->notices.push_back(DesignText(e.design, e.systemName) + Say(": warning: ", ": предупреждение: ") +
                                   w.In(MessageLanguage()));
            const std::string target = Printable(e.target);
            if (e.skipped) {
              st->problems.push_back(Fill(Say("kept {}: it exists (--no-clobber)", "оставлен {}: он уже есть (--no-clobber)"),
                                          {target}));
            } else if (saved > 0) {
              // Each even asphere of a model written is written as its best conic.
              for (const TWords& f : e.fitted)
                st->notices.push_back(DesignText(e.design, e.systemName) + ": " + f.In(MessageLanguage()));
              st->targets += (st->targets.empty() ? "" : ", ") + target;
              if (!e.renamedFrom.empty())
                st->targets += Fill(Say(" ({} is an earlier model's name in this run)",
                                        " («{}» — имя более ранней модели этого запуска)"),
                                    {Printable(e.renamedFrom)});
            } else {
              st->problems.push_back(
                  Fill(Say("not written: {} ({})", "не записан: {} ({})"), {target, WhyNotWrittenWords(e.result)}));
            }
            return;
          }
          const TConvertResult& r = *e.counts;
          const std::string& file = files[i].file;
          // Found in a folder: named by its path below the folder given.
          const std::string name = Printable(files[i].rel + std::string(FileNameOf(file)));
          FileReport rep;
          std::ostringstream fout, ferr;
          rep.written = r.written;
          rep.failed = r.failed;
          rep.skipped = r.skipped;
          rep.dropped = r.read.status > 0 ? int(st->dropped.size()) : 0;
          if (o.json) {
            Json j = JsonHead(file);
            j.Set("result", JsonResultCode(r.read)).Set("resultText", ResultMeaning(r.read)).Set("models", st->models);
            j.Set("dropped", DroppedJson(st->dropped)).Set("missingCatalogs", Json::ArrayOf(st->missing));
            fout << j.Dump() << "\n";
          }
          if (r.read.status > 0) {
            if (!st->targets.empty() && !o.quiet && !o.json)
              fout << name << ": "
                   << (MessageLanguage() == Language::Russian
                           ? "систем " + std::to_string(r.read.status) + (o.dryRun ? " было бы записано в " : " -> ")
                           : Plural(r.read.status, "system", "systems") + (o.dryRun ? " would be written to " : " -> "))
                   << st->targets << "\n";
          } else {
            rep.refused = 1;
            ferr << "zmxconv: " << name << Say(": refused: ", ": отвергнут: ") << ResultText(r.read, file) << "\n";
          }
          for (const TDropReason& d : st->dropped) ferr << "zmxconv: " << name << ": " << DesignReasonText(d) << "\n";
          for (const std::string& f : st->notices) ferr << "zmxconv: " << name << ": " << f << "\n";
          for (const std::string& p : st->problems) ferr << "zmxconv: " << name << ": " << p << "\n";
          TellMissingCatalogsAndGlasses(name, dir, st->missing, st->dropped, ferr);
          rep.out = fout.str();
          rep.err = ferr.str();
          emit(i, std::move(rep));
        });
      }
    }
    batch.Commit();
  };

  // The report in input order, whoever converted what.
  const bool progress = files.size() > 1 && StderrIsTerminal();
  int total = 0, refusedFiles = missing + unreadable, droppedDesigns = 0, failedWrites = 0, skipped = 0;
  std::map<size_t, FileReport> waiting;
  size_t printed = 0;
  if (progress) err << "[1/" << files.size() << "] " << Printable(files[0].rel + std::string(FileNameOf(files[0].file))) << "\033[K" << std::flush;
  auto print = [&](size_t i, FileReport&& r) {
    waiting.emplace(i, std::move(r));
    for (auto it = waiting.begin(); it != waiting.end() && it->first == printed; it = waiting.erase(it), ++printed) {
      const FileReport& f = it->second;
      if (progress) err << "\r\033[K" << std::flush;
      out << f.out;
      err << f.err;
      total += f.written;
      failedWrites += f.failed;
      skipped += f.skipped;
      refusedFiles += f.refused;
      droppedDesigns += f.dropped;
      if (progress && printed + 1 < files.size())
        err << "\r[" << printed + 2 << "/" << files.size() << "] "
            << Printable(files[printed + 1].rel + std::string(FileNameOf(files[printed + 1].file))) << "\033[K" << std::flush;
    }
  };

  // Inputs whose models might share a name convert in order in one worker,
  // so that names are decided exactly as one process in input order would.
  std::vector<std::vector<size_t>> units;
  {
    std::map<std::string, size_t> unitOf;
    for (size_t i = 0; i < files.size(); ++i) {
      auto [it, fresh] = unitOf.emplace(CollisionKey(folders[i], files[i].file), units.size());
      if (fresh) units.emplace_back();
      units[it->second].push_back(i);
    }
  }
  // The workers take the units round the models' folders, so that at any
  // moment they make their files in different folders (files made in one
  // folder at once wait for each other); each folder's units in their order.
  std::vector<size_t> order(units.size());
  {
    std::map<std::string, size_t> folderNumber;
    std::vector<size_t> taken, folderOf(units.size()), place(units.size());
    for (size_t u = 0; u < units.size(); ++u) {
      auto [it, fresh] = folderNumber.emplace(folders[units[u].front()], taken.size());
      if (fresh) taken.push_back(0);
      folderOf[u] = it->second;
      place[u] = taken[it->second]++;
    }
    for (size_t u = 0; u < order.size(); ++u) order[u] = u;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return place[a] != place[b] ? place[a] < place[b] : folderOf[a] < folderOf[b];
    });
  }
  const int jobs = int(std::min<size_t>(o.jobs > 0 ? size_t(o.jobs) : size_t(ProcessorCount()), units.size()));
  bool parallel = false;
  if (jobs > 1) {
    std::vector<std::string> ends;
    parallel = RunWorkerProcesses(
        jobs, units.size(),
        [&](const WorkerClaim& claim, const WorkerSend& send) {
          convertInputs(
              [&]() -> const std::vector<size_t>* {
                size_t u;
                return claim(u) ? &units[order[u]] : nullptr;
              },
              [&](size_t i, FileReport&& r) { send(Pack(i, r)); });
        },
        [&](std::string_view m) {
          FileReport r;
          size_t i = Unpack(m, r);
          print(i, std::move(r));
        },
        &ends);
    if (parallel) {
      // An input a worker took and never reported: its worker ended before.
      std::string how;
      for (const std::string& e : ends)
        if (!e.empty()) how = e;
      for (size_t i = 0; i < files.size(); ++i) {
        if (printed > i || waiting.count(i)) continue;
        FileReport r;
        r.refused = 1;
        r.err = "zmxconv: " +
                Fill(Say("{}: not converted: the worker converting it ended ({})",
                         "{}: не преобразован: процесс, который его преобразовывал, завершился ({})"),
                     {Printable(files[i].rel + std::string(FileNameOf(files[i].file))),
                      how.empty() ? Say("unexpectedly", "неожиданно") : how}) +
                "\n";
        print(i, std::move(r));
      }
    }
  }
  if (!parallel) {
    std::vector<size_t> all(files.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    bool given = false;
    convertInputs([&]() { return given ? nullptr : (given = true, &all); }, print);
  }
  if (progress) err << "\r\033[K" << std::flush;
  if (o.json) {
    Json j = JsonHead();
    j.Set("totals", {{"written", total},       {"refusedFiles", refusedFiles}, {"droppedDesigns", droppedDesigns},
                     {"notWritten", failedWrites}, {"kept", skipped},         {"dryRun", o.dryRun},
                     {"coefficients", coefficients}});
    out << j.Dump() << "\n";
  }
  if (!o.quiet && !o.json) out << Say("model coefficients: ", "коэффициенты модели: ") << Printable(coefficientWords) << "\n";
  const bool refusals = refusedFiles || droppedDesigns || failedWrites;
  // The totals in one language: in Russian the window's words first.
  std::string summary;
  if (MessageLanguage() == Language::Russian) {
    summary = o.dryRun ? "Было бы записано моделей: " + std::to_string(total) : ConvertedText(total);
    std::string counts;
    auto add = [&](int n, const char* words) {
      if (n) counts += (counts.empty() ? "" : "; ") + std::string(words) + std::to_string(n);
    };
    add(refusedFiles, "отвергнуто файлов: ");
    add(droppedDesigns, "отброшено систем: ");
    add(failedWrites, "не записано моделей: ");
    add(skipped, "оставлено существующих файлов: ");
    if (!counts.empty()) summary += "\n" + counts;
  } else {
    summary = Plural(total, "model", "models") + (o.dryRun ? " would be written; " : " written; ") +
              Plural(refusedFiles, "file", "files") + " refused";
    if (droppedDesigns) summary += "; " + Plural(droppedDesigns, "design", "designs") + " dropped";
    if (failedWrites) summary += "; " + Plural(failedWrites, "model", "models") + " not written";
    if (skipped) summary += "; " + Plural(skipped, "existing file", "existing files") + " kept";
  }
  // A run that finds every model already there has done its work: running
  // it again changes nothing and is no failure.
  if (!o.json) {
    if (total == 0 && skipped > 0 && !refusals)
      out << (MessageLanguage() == Language::Russian
                  ? "Делать нечего: все модели уже на месте (" + std::to_string(skipped) + ")"
                  : "nothing to do: " + Plural(skipped, "model", "models") + " already there")
          << "\n";
    else
      out << summary << "\n";
  }
  if (total + skipped == 0) return kExitNothing;
  return refusals ? kExitPartial : kExitOk;
}

}  // namespace zmx::cli
