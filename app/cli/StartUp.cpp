// The catalog folder and the coefficient file a command starts from, and
// its inputs: the folders looked in, the catalogs loaded and what is told of
// them, the coefficients' decision, standard input as a file.
#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/CText.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#ifndef _WIN32
#include "base/WineRegistry.h"
#endif
#include "zmxwrk/Words.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Startup.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx::cli {

// Turns a folder argument into a prefix for file names: on Linux "cat" becomes "cat/", "cat/"
// stays as it is, and "." becomes the empty string, which stands for the current folder throughout
// this code. The test for empty has to come first, as back() needs at least one character.
std::string FolderArg(std::string dir) {
  if (dir.empty() || dir == ".") return "";
  if (!IsPathSeparator(dir.back())) dir += kNativeSeparator;
  return dir;
}

// Takes the empty string that FolderArg gives for the current folder and asks about "." instead. A
// path without attributes counts as no folder.
bool IsFolder(const std::string& dir) {
  auto a = Sys().FileAttributes(dir.empty() ? "." : dir);
  return a && (*a & kAttrFolder);
}

// Settles the catalog folder in dir and loads its catalogs into the global list CatalogMaterials.
// It returns false, with the reason on err, when the folder is missing or cannot be listed; a
// single catalog that fails does not stop the command and is told only with -v. dir is set even on
// failure, loads only on success.
bool LoadCatalogs(const CatalogOptions& o, std::string& dir, std::ostream& err, std::vector<CatalogLoad>* loads) {
  // Without -g: the catalogs of an installed ZEMAX, as the window finds them.
  std::vector<TLookedPlace> looked;
  std::vector<TProgramPlace> programs;
  // A folder given with -g skips the search for an installed ZEMAX altogether. The programs looked
  // for are asked for only under -v, where they are told.
  dir = o.glassDir.empty() ? DefaultGlassFolder(&looked, o.verbose ? &programs : nullptr) : FolderArg(o.glassDir);
  if (o.verbose && o.glassDir.empty()) {
    // No place for catalogs came up at all, so the programs tried are listed instead; otherwise
    // the loop after this block tells each place.
    if (looked.empty()) {
      // Where ZEMAX was looked for, so that a user who has one sees why it was not taken.
#ifdef _WIN32
      const std::string prefix;  // the registry itself
#else
      const std::string prefix = WinePrefix();
#endif
      err << "zmxconv: "
          << (prefix.empty() ? Say("no ZEMAX found", "ZEMAX не найден")
                             : Fill(Say("no ZEMAX found in the Wine prefix '{}' (WINEPREFIX, else ~/.wine)",
                                        "ZEMAX не найден в префиксе Wine «{}» (WINEPREFIX, иначе ~/.wine)"),
                                    {Printable(prefix)}))
          << Say(": catalogs from the current folder\n", ": каталоги — из текущей папки\n");
      for (const TProgramPlace& p : programs) {
        err << "zmxconv: " << Say("looked for the program: ", "искал программу: ")
            << (MessageLanguage() == Language::Russian ? p.whatRu : p.what) << ": ";
        // The path is shown as it was named, followed by the local one when the two differ, as a
        // Windows path does from its place inside a Wine prefix.
        if (p.path.empty()) err << Say("none named\n", "не названа\n");
        else
          err << "'" << WindowsPathText(p.path) << "'" << (p.local != p.path ? " ('" + Printable(p.local) + "')" : "")
              << Say(": no such file\n", ": такого файла нет\n");
      }
    }
    for (const TLookedPlace& p : looked) {
      err << "zmxconv: " << Say("looked for catalogs in ", "искал каталоги в: ")
          << (MessageLanguage() == Language::Russian ? p.whatRu : p.what) << ": ";
      // A place was either not named, or named but no folder, or a folder whose count shows
      // whether it held catalogs. Counted gives "3 catalogs" in English but a bare 3 in Russian,
      // so the Russian pattern itself names what is counted.
      if (p.path.empty()) err << Say("not named\n", "не названа\n");
      else if (!p.folder) err << "'" << Printable(p.path) << "'" << Say(": no such folder\n", ": такой папки нет\n");
      else
        err << "'" << Printable(p.path) << "': "
            << Fill(Say("{}", "каталогов: {}"), {Counted(long(p.catalogs), "catalog", "catalogs")}) << "\n";
    }
  }
  if (!IsFolder(dir)) {
    // The messages quote -g as the user typed it, not dir, to which FolderArg may have added a
    // separator.
    const std::string g = Printable(o.glassDir);
    // The typed name is asked about here too: with a separator after it, a file's name would not
    // be found on a POSIX system, and the user would read that nothing is there. The more exact
    // causes come first: a file, then something else that exists, then nothing.
    if (FileExists(o.glassDir))
      err << "zmxconv: "
          << Fill(Say("-g '{}' is a file, not a folder; give the folder of the *.agf catalogs with -g DIR",
                      "-g «{}» — файл, а не папка; укажите папку каталогов *.agf: -g DIR"),
                  {g})
          << "\n";
    else if (!o.glassDir.empty() && Sys().FileAttributes(o.glassDir))
      err << "zmxconv: "
          << Fill(Say("-g '{}' is not a folder ({}); give the folder of the *.agf catalogs with -g DIR",
                      "-g «{}» — не папка ({}); укажите папку каталогов *.agf: -g DIR"),
                  {g, SystemWords(Sys().ReadErrorCause(o.glassDir))})
          << "\n";
    else
      err << "zmxconv: "
          << Fill(Say("catalog folder '{}' does not exist; give one with -g DIR",
                      "папки каталогов «{}» нет; укажите её: -g DIR"),
                  {g})
          << "\n";
    return false;
  }
  // A folder that exists may still refuse to be listed. The reason then comes back in unreadable
  // and ends the command, while a catalog that fails on its own only leaves a negative result in
  // its entry of l.
  std::string unreadable;
  std::vector<CatalogLoad> l = LoadCatalogFolder(dir, &unreadable, true, ProcessorCount());
  const std::string where = Printable(dir.empty() ? "." : dir);
  if (!unreadable.empty()) {
    err << "zmxconv: "
        << Fill(Say("catalog folder '{}' cannot be read ({}); give a readable one with -g DIR",
                    "папка каталогов «{}» не читается ({}); укажите читаемую: -g DIR"),
                {where, SystemWords(unreadable)})
        << "\n";
    return false;
  }
  if (o.verbose) {
    // A result of zero or more is the number of glasses, so a catalog with none still counts as
    // loaded; a negative one is an error code to put into words.
    for (const CatalogLoad& c : l) {
      if (c.result >= 0)
        err << "zmxconv: "
            << Fill(Say("catalog {}: {}", "каталог {}: стёкол {}"), {Printable(c.file), Counted(c.result, "glass", "glasses")})
            << "\n";
      else
        err << "zmxconv: "
            << Fill(Say("catalog {}: not loaded: {}", "каталог {}: не загружен: {}"),
                    {Printable(c.file), zmx::ResultText(TResult(ResultSource::GlassCatalog, c.result), MessageLanguage())})
            << "\n";
    }
    err << "zmxconv: "
        << Fill(Say("{} from {} in '{}'", "стёкол {} из каталогов {} в «{}»"),
                {Counted(long(CountMaterials(CatalogMaterials)), "glass", "glasses"),
                 Counted(long(l.size()), "catalog", "catalogs"), where})
        << "\n";
  }
  // Handed over last, since moving empties l and the lines above still read it.
  if (loads) *loads = std::move(l);
  return true;
}

// Guards a name given to --mmk by mistake, because the file there may later be replaced by fitted
// coefficients. An empty argument means the default path, which needs no such guard.
bool MmkIsUsable(const std::string& mmk, std::ostream& err) {
  if (mmk.empty()) return true;
  auto attr = Sys().FileAttributes(mmk);
  // Decided from the attributes alone, and so before the read below opens the path.
  if (attr && (*attr & kAttrNotFile) && !(*attr & kAttrFolder)) {
    // A FIFO or a device: neither read (it could wait for good) nor replaced.
    err << "zmxconv: "
        << Fill(Say("--mmk '{}' is not a file ({}); name a new file or an earlier coefficient file.",
                    "--mmk «{}» — не файл ({}); укажите новый файл или прежний файл коэффициентов."),
                {Printable(mmk), SystemWords(Sys().ReadErrorCause(mmk))})
        << "\n";
    return false;
  }
  std::string bytes;
  // Only contents that were read and turn out to be something else refuse the path. A name not yet
  // taken passes, and so does an empty file, for which the read gives Empty rather than Ok.
  if (!attr || Sys().ReadWholeFile(mmk, bytes) != ReadStatus::Ok ||
      LooksLikeCoefficientFile(bytes))
    return true;
  err << "zmxconv: "
      << Fill(Say("--mmk '{}' is not a coefficient file; it is left alone. Name a new file or an earlier "
                  "coefficient file.",
                  "--mmk «{}» — не файл коэффициентов; он не тронут. Укажите новый файл или прежний файл "
                  "коэффициентов."),
              {Printable(mmk)})
      << "\n";
  return false;
}

// A path given with --mmk wins over the default one in the user's data folder.
std::string CoefficientPathOf(const std::string& mmk) {
  return mmk.empty() ? DefaultCoefficientPath(UserDataFolder()) : mmk;
}

// Makes the catalogs and the model coefficients ready for a command. --mmk is checked before the
// slow loading, and the catalogs must be loaded before the coefficients, which may be fitted over
// their glasses. It returns false only when --mmk or the catalogs are refused; a coefficient file
// that cannot be written gives a warning, and the command goes on with the fitted values. With
// write false the command only reads that file.
bool StartUp(const CatalogOptions& o, std::string& dir, std::ostream& err, bool write, std::string* sourceText,
             std::string* sourceWords) {
  const std::string path = CoefficientPathOf(o.mmk);
  if (!MmkIsUsable(o.mmk, err)) return false;
  if (!LoadCatalogs(o, dir, err)) return false;
  // A file that is not there yet is made, not refused.
  const bool existed = Sys().FileAttributes(path).has_value();
  // existed has to be taken before this call, which may create the file; afterwards a new file
  // would look like an earlier one. The last member tells whether the path was named with --mmk.
  const TCoefficientStart start = StartModelCoefficients({path, write, !o.mmk.empty()});
  const CoefficientSource source = start.source;
  const std::string counted = std::to_string(start.counted), file = Printable(path);
  const std::string glasses = Counted(long(start.counted), "glass", "glasses");  // "N glasses" of the line's texts
  // Spelled out here because Counted follows the run's language and would give a bare number in a
  // Russian run, while the JSON text stays English.
  const std::string englishGlasses = counted + (start.counted == 1 ? " glass" : " glasses");  // the JSON's too
  // Where the coefficients came from: the JSON's English, the line's words.
  const auto from = [&](Language language, bool words) -> std::string {
    // The language is a parameter because a Russian run needs both texts: English for sourceText
    // and Russian for sourceWords.
    const bool ru = language == Language::Russian;
    switch (source) {
      case CoefficientSource::BuiltIn: return ru ? "встроенные" : "built-in";
      // The path goes in as it is, not in the escaped form that file holds for the messages on
      // err.
      case CoefficientSource::File: return (ru ? "прочитаны из " : "read from ") + path;
      case CoefficientSource::Fitted:
      // A failed write reads the same as a fit that was never to be written; the warning further
      // down tells the difference.
      case CoefficientSource::FittedNotWritten:
        return ru ? "подобраны сейчас (стёкол: " + counted + ")" : "fitted now over " + englishGlasses;
      case CoefficientSource::FittedAndWritten:
        if (!existed && words)
          return ru ? "подобраны сейчас (стёкол: " + counted + "), записаны в новый файл " + path
                    : "fitted now over " + englishGlasses + ", written to the new file " + path;
        return ru ? "подобраны сейчас (стёкол: " + counted + "), записаны в " + path
                  : "fitted now over " + englishGlasses + ", written to " + path;
    }
    // Reached only by a value that no case above names.
    return "";
  };
  // The JSON keeps its words; the line tells a file made by this run.
  if (sourceText) *sourceText = from(Language::English, false);
  if (sourceWords) *sourceWords = from(MessageLanguage(), true);
  // A file that was there and is fitted anew: why, whatever -v says.
  std::string why;
  // why stays empty when there is nothing to explain, and then nothing is printed. The last case
  // asks for existed as well, so that a first run, which has no file yet, is not told that its
  // file was refused.
  if (start.fit == CoefficientFit::OtherCatalogs)
    why = Fill(Say("the coefficient file '{}' was fitted over other catalogs than those loaded",
                   "файл коэффициентов «{}» подобран по другим каталогам, чем загруженные"),
               {file});
  else if (start.fit == CoefficientFit::Unrecorded)
    why = Fill(Say("the coefficient file '{}' does not say which catalogs it was fitted over",
                   "файл коэффициентов «{}» не говорит, по каким каталогам он подобран"),
               {file});
  else if (start.fit == CoefficientFit::Unreadable && existed)
    why = Fill(Say("the coefficient file '{}' is refused: {}", "файл коэффициентов «{}» отвергнут: {}"),
               {file, zmx::ResultText(TResult(ResultSource::Coefficients, start.readResult), MessageLanguage())});
  if (!why.empty()) {
    err << "zmxconv: " << why
        << Fill(Say("; the model coefficients are fitted again over {}",
                    "; коэффициенты модели подобраны заново (стёкол: {})"),
                {glasses});
    // The sentence is put together in pieces and gets its newline last. When writing was allowed
    // but failed, neither ending is added, and the warning that follows tells the rest.
    if (source == CoefficientSource::FittedAndWritten) err << Say(" and written to it", " и записаны в него");
    if (!write)
      err << Say(" for this run (this command never writes the coefficient file)",
                 " для этого запуска (эта команда файл коэффициентов не пишет)");
    err << "\n";
  }
  // Told even without -v, since the user pays for the same fit again at the next run.
  if (source == CoefficientSource::FittedNotWritten) {
    err << "zmxconv: "
        << Fill(Say("warning: the model coefficients were fitted over {} but the coefficient file '{}' "
                    "could not be written; the next run fits again",
                    "предупреждение: коэффициенты модели подобраны (стёкол: {}), но файл коэффициентов «{}» не "
                    "записан; следующий запуск подберёт их снова"),
                {glasses, file})
        << "\n";
  }
  // What follows is only for -v; the outcome is true either way.
  if (!o.verbose) return true;
  err << "zmxconv: " << Say("model coefficients: ", "коэффициенты модели: ");
  switch (source) {
    case CoefficientSource::BuiltIn:
      err << Say("built-in (no catalog glass and no readable coefficient file)",
                 "встроенные (нет ни стёкол каталогов, ни читаемого файла коэффициентов)")
          << "\n";
      break;
    case CoefficientSource::File: err << Fill(Say("read from '{}'", "прочитаны из «{}»"), {file}) << "\n"; break;
    // write tells two causes apart: a command that may write and still reports Fitted had no path
    // to write to, while the others leave the file alone by design.
    case CoefficientSource::Fitted:
      err << (write ? Fill(Say("fitted over {}, no coefficient file path",
                               "подобраны (стёкол: {}), пути файла коэффициентов нет"),
                           {glasses})
                    : Fill(Say("fitted over {}, not written (this command never writes the coefficient file)",
                               "подобраны (стёкол: {}), не записаны (эта команда файл коэффициентов не пишет)"),
                           {glasses}))
          << "\n";
      break;
    case CoefficientSource::FittedAndWritten:
      err << Fill(existed ? Say("fitted over {} and written to '{}'", "подобраны (стёкол: {}) и записаны в «{}»")
                          : Say("fitted over {} and written to '{}', a new file",
                                "подобраны (стёкол: {}) и записаны в новый файл «{}»"),
                  {glasses, file})
          << "\n";
      break;
    case CoefficientSource::FittedNotWritten:
      err << Fill(Say("fitted over {}, not written", "подобраны (стёкол: {}), не записаны"), {glasses}) << "\n";
      break;
  }
  return true;
}

// Removes the folder that Path made, together with the copy in it, so the object must outlive
// every use of that path. folder_ is empty when Path was never called or could not make a folder,
// and then there is nothing to remove.
StandardInputFile::~StandardInputFile() {
  if (folder_.empty()) return;
  // With an error_code, remove_all reports file system errors here instead of throwing; an
  // exception leaving a destructor would end the program. A folder that cannot be removed is left
  // without a message.
  std::error_code ec;
  std::filesystem::remove_all(FsPath(folder_), ec);
}

// A label for messages in the run's language, not a path that can be opened.
std::string StandardInputFile::Name() { return Say("(standard input)", "(стандартный ввод)"); }

// Keeps standard input as a file, so that code which needs a path can read it. The first call does
// the work; later ones give the same answer, an empty path after a failure, without a second
// message. The reference is to a member and lasts as long as the object.
const std::string& StandardInputFile::Path(std::ostream& err) {
  if (read_) return path_;
  // Set before the read, because standard input can be consumed only once and a failed attempt
  // must not be repeated.
  read_ = true;
  std::string bytes;
  const ReadStatus st = Sys().ReadStandardInput(bytes);
  if (st != ReadStatus::Ok) {
    err << "zmxconv: "
        << (st == ReadStatus::Empty ? Say("standard input is empty: no lens file to read",
                                          "стандартный ввод пуст: файла линзы нет")
                                    : Say("standard input cannot be read", "стандартный ввод не читается"))
        << "\n";
    return path_;
  }
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  // When a folder of that name is already there, create_directory returns false without an error
  // and the next number is tried, so folder_ only ever names a folder made here. A real error sets
  // ec and ends the loop, as does a missing temporary folder before it starts.
  for (int k = 0; k < 100 && folder_.empty() && !ec; ++k) {
    // Process 4242 tries zmxconv-stdin-4242-0, then zmxconv-stdin-4242-1. The process id keeps
    // runs at the same time apart; the number steps past a folder left by an earlier run with the
    // same id.
    const std::filesystem::path f = base / ("zmxconv-stdin-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(k));
    if (std::filesystem::create_directory(f, ec)) folder_ = Utf8OfPath(f);
  }
  std::string why;
  const std::string path = folder_ + kNativeSeparator + "stdin.zmx";
  // The test for a missing folder must stand first: without a folder, path would be stdin.zmx in
  // the root.
  if (folder_.empty() || Sys().WriteNewFile(path, bytes, FlushMode::Later, &why) != WriteStatus::Ok) {
    err << "zmxconv: " << Say("standard input cannot be kept for reading", "стандартный ввод не удаётся сохранить для чтения")
        << (why.empty() ? "" : " (" + SystemWords(why) + ")") << "\n";
    // folder_ stays set when only the write failed, so the destructor still removes the folder.
    return path_;
  }
  Sys().ReleaseTemporary(path);
  // Set only once the file is written, since callers know a failure by the empty path.
  path_ = path;
  return path_;
}

// Wraps the folder's resolver so that catalogs it does not find are noted in missing, in the order
// first asked for. The returned function holds this, so the watch must stay alive and in place
// while it is used; inner is copied into it.
CatalogResolver CatalogWatch::Resolver(const std::string& folder) {
  CatalogResolver inner = FolderCatalogs(folder);
  return [this, inner](TMatTabList** list, const std::string& name) {
    TMatTabList** tail = list;
    while (*tail) tail = &(*tail)->FNext;
    // inner is given the end of the list, where the pointer is null, rather than its head. If the
    // pointer is still null afterwards, nothing was added and the catalog was not found.
    inner(tail, name);
    // insert reports false for a name noted before, so SCHOTT and schott make one entry, spelled
    // as it was first asked for. A catalog that was found leaves before it is noted.
    if (*tail || !seen_.insert(UpperAscii(name)).second) return;
    missing.push_back(name);
  };
}

// Tells of catalogs the lens file names but the folder lacks, and of designs dropped for a glass
// no loaded catalog has. name is written as it comes, while the other names pass through
// Printable.
void TellMissingCatalogsAndGlasses(const std::string& name, const std::string& folder,
                                   const std::vector<std::string>& missingCatalogs,
                                   const std::vector<TDropReason>& dropped, std::ostream& err) {
  const std::string where = folder.empty() ? "." : folder;
  for (const std::string& c : missingCatalogs)
    err << "zmxconv: " << name << ": "
        << Fill(Say("warning: the file names the catalog {}, which '{}' lacks; its glasses are looked for in the "
                    "catalogs loaded",
                    "предупреждение: файл называет каталог {}, которого нет в «{}»; его стёкла ищутся в загруженных "
                    "каталогах"),
                {Printable(Cp1251ToUtf8(c)), Printable(where)})
        << "\n";
  for (const TDropReason& d : dropped) {
    // The code alone does not say that a glass was missing; the blocking line must also be a GLAS
    // line.
    if (d.code != int(ZmxResult::NoBody) || !StartsWithNoCase(d.text, "GLAS ")) continue;
    std::string_view t(d.text);
    // In "GLAS  N-BK7 0 0" the search starts at 5, after the prefix, and skips one more blank: p
    // is 6 and the glass is N-BK7. A name with nothing after it runs to the end of the text.
    size_t p = SkipSet(t, 5, " \t");
    std::string glass(t.substr(p, FindSet(t, p, " \t") - p));
    std::vector<std::string> catalogs;
    // Catalogs are counted by the distinct names their glasses carry, so one that brought no glass
    // is not among them.
    for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
      if (std::find(catalogs.begin(), catalogs.end(), m->FCatalog) == catalogs.end()) catalogs.push_back(m->FCatalog);
    // The singular is for exactly one catalog; with none loaded the line speaks of 0 catalogs.
    err << "zmxconv: " << name << ": "
        << Fill(Say(catalogs.size() == 1
                        ? "glass {} is in none of the {} catalog loaded from '{}' ({}); give the folder of "
                          "its catalog with -g DIR, or convert with /IGNORE_NO_MATERIAL to use the nd and vd of its "
                          "GLAS line"
                        : "glass {} is in none of the {} catalogs loaded from '{}' ({}); give the folder of "
                          "its catalog with -g DIR, or convert with /IGNORE_NO_MATERIAL to use the nd and vd of its "
                          "GLAS line",
                    "стекла {} нет ни в одном из каталогов (их {}), загруженных из «{}» (стёкол {}); укажите папку "
                    "его каталога: -g DIR, или преобразуйте с /IGNORE_NO_MATERIAL, чтобы взять nd и vd из его "
                    "строки GLAS"),
                {Printable(Cp1251ToUtf8(glass)), std::to_string(catalogs.size()), Printable(where),
                 Counted(long(CountMaterials(CatalogMaterials)), "glass", "glasses")})
        << "\n";
  }
}

}  // namespace zmx::cli
