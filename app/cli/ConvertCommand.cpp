/*
 * Converts the given lens files and folders into models, reports on each input and derives the
 * exit code from the totals. CmdConvert first checks options and output folder, then flattens the
 * inputs into one list and hands it to RunBatch with three callbacks. The first gathers an input's
 * events in a State and turns them into text when the file is done; the second words the report of
 * an input whose worker ended early. Both only fill a TBatchReport; the third prints it. Inputs
 * that were missing or unreadable before the batch are added to its totals.
 */
#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/cli/TraceReport.h"
#include "base/CText.h"
#include "zmxwrk/Codec.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/output/Batch.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"

namespace zmx::cli {

namespace {

// Filters what a folder search finds. A file named on the command line is taken whatever its
// ending.
bool IsLensFile(const std::string& name) {
  return WildcardMatchNoCase(name, "*.zmx") || WildcardMatchNoCase(name, "*.zmf") || WildcardMatchNoCase(name, "*.zar");
}

struct Input {
  std::string file;
  // For lenses/a/b/x.zmx found under the input lenses/ this is "a/b/"; for files directly in the
  // input folder it is empty.
  std::string rel;  // the folder below the input folder, with its separator (-r)
  bool standardInput = false;  // "-": named so in the report, its models in the current folder without -o
};

// Folder search of one folder, and with -r of its subfolders (each real
// folder once, so that links in a circle end). A folder that cannot be read
// is told and counted in unreadable. A lens file's name on something that is
// no file (a FIFO) is kept, so that reading refuses it and says why.
void AddFolder(const std::string& dir, const std::string& rel, bool recursive, std::set<std::string>& seen,
               std::vector<Input>& files, int& unreadable, std::ostream& err) {
  std::error_code ec;
  std::string real = Utf8OfPath(std::filesystem::canonical(FsPath(dir.empty() ? "." : dir), ec));
  // seen holds resolved paths and is shared by all inputs, so a folder named twice or reached
  // through a link is read once. When the path cannot be resolved the test is skipped, and the
  // search below gets to say why.
  if (!ec && !seen.insert(real).second) return;
  std::vector<std::string> subfolders;
  std::string why;
  const std::vector<DirEntry> entries = Sys().FindFiles(dir, "*", &why);
  // Not a return: whatever entries did come back are still used.
  if (!why.empty()) {
    err << "zmxconv: "
        << Fill(Say("{}: refused: the folder cannot be read ({})", "{}: отвергнута: папка не читается ({})"),
                {Printable(dir.empty() ? "." : dir), SystemWords(why)})
        << "\n";
    ++unreadable;
  }
  for (const DirEntry& e : entries) {
    if (e.attributes & kAttrFolder) {
      // Names beginning with a dot are not entered, which also rules out "." and "..".
      if (recursive && !e.name.empty() && e.name[0] != '.') subfolders.push_back(e.name);
    } else if (IsLensFile(e.name)) {
      files.push_back({dir + e.name, rel});
    }
  }
  // Subfolders are walked only after the loop, so a folder's own files come before those below it.
  for (const std::string& sub : subfolders)
    AddFolder(dir + sub + kNativeSeparator, rel + sub + kNativeSeparator, recursive, seen, files, unreadable, err);
}

// The lens files that the inputs name: files as given, folders by their
// *.zmx and *.zmf files in the folder search's order. An input that does not
// exist is told and counted in missing, a folder that cannot be read in
// unreadable; the others still convert.
std::vector<Input> ExpandInputs(const std::vector<std::string>& inputs, bool recursive, int& missing,
                                int& unreadable, StandardInputFile& standardInput, std::ostream& err) {
  std::vector<Input> files;
  std::set<std::string> seen;
  for (const std::string& in : inputs) {
    // Standard input is handled before the disk is asked, since "-" is not looked up as a path. An
    // empty path means that it could not be had, and it counts as missing.
    if (StandardInputFile::Is(in)) {
      const std::string& path = standardInput.Path(err);
      if (path.empty()) ++missing;
      else files.push_back({path, "", true});
      continue;
    }
    auto attr = Sys().FileAttributes(in);
    if (!attr) {
      err << "zmxconv: " << Fill(Say("no such file or folder: '{}'", "нет такого файла или папки: «{}»"), {Printable(in)})
          << "\n";
      ++missing;
      continue;
    }
    // Only folders go through seen: a lens file named twice on the command line is listed twice.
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
  // Negative means no limit. 0 is a real limit, so later tests ask for >= 0.
  double maxSpot = -1;
  if (o.maxSpotChange) {
    const std::string& given = *o.maxSpotChange;
    const size_t end = ReadDouble(given, 0, maxSpot);
    // The whole text must be a number: "5um" stops at 1 of 3 characters, and an end of 0 means
    // that nothing was read. Written as !(maxSpot >= 0), the test refuses NaN as well as
    // negatives; infinity is refused by isfinite.
    if (end == 0 || end != given.size() || !(maxSpot >= 0) || !std::isfinite(maxSpot)) {
      err << "zmxconv: "
          << Fill(Say("--max-spot-change takes micrometres, 0 or more (C notation: 1e-3 is 0.001), not '{}'",
                      "--max-spot-change — микрометры, 0 или больше (в нотации C: 1e-3 — это 0.001), а не «{}»"),
                  {Printable(given)})
          << "\n";
      return kExitUsage;
    }
  }
  // A limit needs the trace to compare against, so giving one turns verification on even without
  // --verify.
  const bool verify = o.verify || maxSpot >= 0;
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
      // Names the first folder missing on the way: for -o a/b/c with only a present, a/b is told
      // as missing. The addition is dropped when that folder is the output folder itself. A dry
      // run without --mkdir is refused here too.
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
  // Declared here and not inside ExpandInputs, because files keeps the path it gave and the batch
  // reads that later.
  StandardInputFile standardInput;
  std::vector<Input> files = ExpandInputs(o.inputs, o.recursive, missing, unreadable, standardInput, err);
  // A usage error only if every input was missing. An empty folder is not missing, so such a run
  // goes on and reports zero models.
  if (files.empty() && missing == int(o.inputs.size())) return kExitUsage;
  std::string dir;
  // The first goes into the JSON totals, the second is the wording for people.
  std::string coefficients, coefficientWords;
  if (!StartUp(o.cat, dir, err, !o.dryRun, &coefficients, &coefficientWords)) return kExitUsage;  // a dry run writes nothing

  std::vector<TBatchInput> inputs;
  for (const Input& f : files) {
    if (f.standardInput) {
      // Its models where the user is, or in the output folder: never in the run's own folder of it.
      inputs.push_back({f.file, StandardInputFile::Name(), o.output.empty() ? std::string(".") + kNativeSeparator : outDir});
      continue;
    }
    // With -o models and rel "a/b/" the models go to models/a/b/ and the report calls the input
    // a/b/x.zmx. Without -o the folder stays empty, which leaves the models beside the lens file.
    inputs.push_back({f.file, Printable(f.rel + std::string(FileNameOf(f.file))), o.output.empty() ? "" : outDir + f.rel});
  }
  TBatchOptions batch;
  batch.convert = {FolderCatalogs(dir), "", writer, nullptr, o.noClobber, o.dryRun, "", verify, maxSpot};
  batch.jobs = o.jobs;
  // The subfolders that rel adds under -o may not exist yet; without -o the models go where a
  // folder already is.
  batch.makeFolders = !o.output.empty();
  TWords capped;
  BatchJobs(inputs, batch, &capped);
  if (o.cat.verbose && !capped.english.empty()) err << "zmxconv: " << capped.In(MessageLanguage()) << "\n";

  // What each input's report gathers while its models are committed, in
  // the process that converts it.
  struct State {
    std::string targets;
    std::vector<std::string> problems, notices;  // notices: fitted conics and warnings
    std::string verified;                        // --verify: what each model's trace gave
    Json models = Json::Array();
  };
  // Keyed by the event's tag, so that events of different inputs do not mix. An entry appears with
  // the first event, hence an input without models still finds an empty State at FileDone.
  std::map<size_t, State> states;
  auto render = [&](const TBatchInput& in, const TConvertEvent& e, TBatchReport& rep) {
    State& st = states[e.tag];
    if (e.kind == TConvertEvent::SystemSaved) {
      const int saved = e.result.status;
      // JSON carries the English texts whatever the message language, so that its readers see one
      // wording; the lines for people use In().
      Json warnings = Json::Array();
      for (const TWords& w : e.warnings) warnings.Push(w.english);
      // The system name is held in Windows-1251 and has to be converted for the JSON text.
      Json model = {{"system", Cp1251ToUtf8(e.systemName)}};
      SetPath(model, "target", e.target);
      // In a dry run a positive status means "would be written", so written also asks that the run
      // is real and that the file was not skipped.
      model.Set("result", saved).Set("written", saved > 0 && !e.skipped && !o.dryRun).Set("skipped", e.skipped);
      model.Set("why", saved > 0 ? "" : WhyNotWritten(e.result));
      SetPath(model, "renamedFrom", e.renamedFrom);
      if (e.verify) model.Set("verify", VerifyJson(*e.verify));
      const bool refused = saved == int(SaveResult::RefusedByTrace);
      if (refused) model.Set("refusedBy", e.result.detail);
      Json fitted = Json::Array();
      for (const TWords& f : e.fitted) fitted.Push(f.english);
      st.models.Push(model.Set("unsynced", e.unsynced).Set("warnings", warnings).Set("fitted", fitted));
      // Kept back until FileDone, and gathered only when it will be shown: neither --json nor
      // --quiet prints it.
      if (e.verify && !o.json && !o.quiet)
        st.verified += Printable(e.target) + ": " + DesignText(e.design, e.systemName) + "\n" + VerifyText(*e.verify);
      for (const TWords& w : e.warnings)
        st.notices.push_back(DesignText(e.design, e.systemName) + Say(": warning: ", ": предупреждение: ") +
                             w.In(MessageLanguage()));
      const std::string target = Printable(e.target);
      // Tested before the status, so that a kept file is told as kept and does not get among the
      // targets.
      if (e.skipped) {
        st.problems.push_back(
            Fill(Say("kept {}: it exists (--no-clobber)", "оставлен {}: он уже есть (--no-clobber)"), {target}));
      } else if (saved > 0) {
        // Each even asphere of a model written is written as its best conic.
        for (const TWords& f : e.fitted)
          st.notices.push_back(DesignText(e.design, e.systemName) + ": " + f.In(MessageLanguage()));
        st.targets += (st.targets.empty() ? "" : ", ") + target;
        if (!e.renamedFrom.empty())
          st.targets += Fill(Say(" ({} is an earlier model's name in this run)",
                                 " («{}» — имя более ранней модели этого запуска)"),
                             {Printable(e.renamedFrom)});
        // Such a model is in the targets as well, because the file is there. It is listed as a
        // problem so that --quiet does not hide it: problems are printed in every mode, notices
        // are not.
        if (e.unsynced)
          st.problems.push_back(Fill(Say("written, but not safe yet: {} ({}); run sync, or convert it again",
                                         "записан, но ещё не надёжно: {} (папку не удалось сбросить на диск); "
                                         "выполните sync или преобразуйте снова"),
                                     {target, e.result.detail}));
      } else if (refused) {
        st.problems.push_back(Fill(Say("{}: not written: {}: {}", "{}: не записан: {}: {}"),
                                   {DesignText(e.design, e.systemName), target, e.result.DetailIn(MessageLanguage())}));
      } else {
        st.problems.push_back(
            Fill(Say("not written: {} ({})", "не записан: {} ({})"), {target, WhyNotWrittenWords(e.result)}));
      }
      return;
    }
    // Other kinds of event add nothing to the report; the text is built once, when the file is
    // done.
    if (e.kind != TConvertEvent::FileDone) return;
    const TConvertResult& r = e.counts;
    std::ostringstream fout, ferr;
    if (o.json) {
      Json j = JsonHead(in.file);
      j.Set("result", JsonResultCode(r.read)).Set("resultText", ResultMeaning(r.read)).Set("models", st.models);
      j.Set("dropped", DroppedJson(e.dropped)).Set("missingCatalogs", Json::ArrayOf(e.missingCatalogs));
      fout << j.Dump() << "\n";
    }
    // A positive status is the number of systems read: with 2 the line becomes "x.zmx: 2 systems
    // -> a.lnz, b.lnz". If every model was kept or refused, targets is empty and only the problems
    // are told.
    if (r.read.status > 0) {
      if (!st.targets.empty() && !o.quiet && !o.json)
        fout << in.name << ": "
             << (MessageLanguage() == Language::Russian
                     ? "систем " + std::to_string(r.read.status) + (o.dryRun ? " было бы записано в " : " -> ")
                     : Plural(r.read.status, "system", "systems") + (o.dryRun ? " would be written to " : " -> "))
             << st.targets << "\n";
      fout << st.verified;
    } else {
      ferr << "zmxconv: " << in.name << Say(": refused: ", ": отвергнут: ") << ResultText(r.read, in.file) << "\n";
    }
    for (const TDropReason& d : e.dropped) ferr << "zmxconv: " << in.name << ": " << DesignReasonText(d) << "\n";
    if (!o.quiet)
      for (const std::string& f : st.notices) ferr << "zmxconv: " << in.name << ": " << f << "\n";
    for (const std::string& p : st.problems) ferr << "zmxconv: " << in.name << ": " << p << "\n";
    // --quiet hands over an empty list of missing catalogs, but the dropped designs still go in.
    TellMissingCatalogsAndGlasses(in.name, dir, o.quiet ? std::vector<std::string>() : e.missingCatalogs, e.dropped, ferr);
    rep.out = fout.str();
    rep.err = ferr.str();
    // The input is finished, so its gathered texts are released.
    states.erase(e.tag);
  };
  // An input whose worker ended before it reported: what is on the disk.
  auto lost = [&](const TBatchInput& in, const TLostInput& l, TBatchReport& rep) {
    const std::string how = l.how.empty() ? Say("unexpectedly", "неожиданно") : l.how;
    if (o.json) {
      Json j = JsonHead(in.file), models = Json::Array();
      // Written models first, then the others, all in one array and told apart by "written".
      for (bool w : {true, false})
        for (const std::string& t : w ? l.written : l.notWritten) {
          Json m = Json::Object();
          SetPath(m, "target", t);
          models.Push(m.Set("written", w));
        }
      rep.out = j.Set("lost", l.how).Set("models", models).Dump() + "\n";
    }
    // With no file to name, the message says plainly that nothing was converted. The JSON object,
    // if asked for, is already in rep.out.
    if (l.written.empty() && l.notWritten.empty()) {
      rep.err = "zmxconv: " +
                Fill(Say("{}: not converted: the worker converting it ended ({})",
                         "{}: не преобразован: процесс, который его преобразовывал, завершился ({})"),
                     {in.name, how}) +
                "\n";
      return;
    }
    std::string written, notWritten;
    for (const std::string& t : l.written) written += (written.empty() ? "" : ", ") + Printable(t);
    for (const std::string& t : l.notWritten) notWritten += (notWritten.empty() ? "" : ", ") + Printable(t);
    rep.err = "zmxconv: " +
              Fill(Say("{}: the worker converting it ended ({}) before it reported; on the disk:",
                       "{}: процесс, который его преобразовывал, завершился ({}), не сообщив итог; на диске:"),
                   {in.name, how});
    if (!written.empty()) rep.err += Say(" written: ", " записаны: ") + written;
    // The semicolon is put in only when a list of written models stands before this one.
    if (!notWritten.empty()) rep.err += std::string(written.empty() ? "" : ";") + Say(" not written: ", " не записаны: ") + notWritten;
    rep.err += "\n";
    if (!written.empty() && !o.quiet && !o.json)
      rep.out = in.name + ": " + Plural(int(l.written.size()), "model", "models") + " -> " + written + "\n";
  };

  // The report in input order, whoever converted what.
  const bool progress = inputs.size() > 1 && StderrIsTerminal();
  TBatchTotals t;
  // Inputs that never reached the batch count as refused files, so they affect the exit code too.
  t.refusedFiles = missing + unreadable;
  size_t printed = 0;
  if (progress) err << "[1/" << inputs.size() << "] " << inputs[0].name << "\033[K" << std::flush;
  const TBatchTotals done = RunBatch(inputs, batch, render, lost, [&](size_t, TBatchReport&& f) {
    // \r goes back to the line's start and \033[K clears it, so the report does not run into the
    // progress text.
    if (progress) err << "\r\033[K" << std::flush;
    out << f.out;
    err << f.err;
    ++printed;
    // Reports arrive in input order, so inputs[printed] is the next one due: after the first of 3
    // this shows "[2/3]" and the second name.
    if (progress && printed < inputs.size())
      err << "\r[" << printed + 1 << "/" << inputs.size() << "] " << inputs[printed].name << "\033[K" << std::flush;
  });
  t.written = done.written, t.notWritten = done.notWritten, t.kept = done.kept, t.unsynced = done.unsynced;
  // Added, not assigned, or the missing and unreadable inputs counted above would be lost.
  t.refusedFiles += done.refusedFiles, t.droppedDesigns = done.droppedDesigns, t.lost = done.lost;
  if (progress) err << "\r\033[K" << std::flush;
  if (o.json) {
    // Made without a file name, unlike the objects of the single inputs.
    Json j = JsonHead();
    j.Set("totals", {{"written", t.written},       {"refusedFiles", t.refusedFiles}, {"droppedDesigns", t.droppedDesigns},
                     {"notWritten", t.notWritten}, {"kept", t.kept},                 {"unsynced", t.unsynced},
                     {"lost", t.lost},             {"dryRun", o.dryRun},             {"coefficients", coefficients}});
    out << j.Dump() << "\n";
  }
  if (!o.quiet && !o.json) out << Say("model coefficients: ", "коэффициенты модели: ") << Printable(coefficientWords) << "\n";
  // The totals in one language: in Russian the window's words first.
  std::string summary;
  if (MessageLanguage() == Language::Russian) {
    summary = o.dryRun ? "Было бы записано моделей: " + std::to_string(t.written) : ConvertedText(t.written);
    std::string counts;
    // Counts of zero are left out, so a run without trouble has no second line.
    auto add = [&](int n, const char* words) {
      if (n) counts += (counts.empty() ? "" : "; ") + std::string(words) + std::to_string(n);
    };
    add(t.refusedFiles, "отвергнуто файлов: ");
    add(t.droppedDesigns, "отброшено систем: ");
    add(t.notWritten, "не записано моделей: ");
    add(t.unsynced, "записано ненадёжно: ");
    add(t.kept, "оставлено существующих файлов: ");
    if (!counts.empty()) summary += "\n" + counts;
  } else {
    // Written and refused are named even at zero, as in "0 models written; 1 file refused"; the
    // counts below appear only when they are not zero.
    summary = Plural(t.written, "model", "models") + (o.dryRun ? " would be written; " : " written; ") +
              Plural(t.refusedFiles, "file", "files") + " refused";
    if (t.droppedDesigns) summary += "; " + Plural(t.droppedDesigns, "design", "designs") + " dropped";
    if (t.notWritten) summary += "; " + Plural(t.notWritten, "model", "models") + " not written";
    if (t.unsynced) summary += "; " + Plural(t.unsynced, "model", "models") + " not yet safe on the disk";
    if (t.kept) summary += "; " + Plural(t.kept, "existing file", "existing files") + " kept";
  }
  // A run that finds every model already there has done its work: running
  // it again changes nothing and is no failure.
  if (!o.json && !o.quiet) {
    // Takes the place of the summary only when nothing was written, something was kept and nothing
    // was refused.
    if (t.written == 0 && t.kept > 0 && !t.Refusals())
      out << (MessageLanguage() == Language::Russian
                  ? "Делать нечего: все модели уже на месте (" + std::to_string(t.kept) + ")"
                  : "nothing to do: " + Plural(t.kept, "model", "models") + " already there")
          << "\n";
    else
      out << summary << "\n";
  }
  // Taken from the totals alone, so --quiet and --json do not change it.
  return t.ExitCode();
}

}  // namespace zmx::cli
