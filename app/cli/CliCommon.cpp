/*
 * Gives the zmxconv subcommands a common start-up, message wording and JSON pieces. StartUp checks
 * the coefficient file argument, has LoadCatalogs fill the global material list, and only then
 * settles the model coefficients. Messages pass through Say, Fill and Counted, which follow one
 * process-wide language, so that language must be set before the first message is built. Text from
 * files and the system is turned into UTF-8 where needed and escaped by Printable before it
 * reaches a report line, while the JSON helpers keep English wording whatever the language.
 * Functions that can fail tell the reason on the stream they are given and return false or an
 * empty path.
 */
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

namespace {
// One value for the whole process, held without a lock: set it before other threads may read it.
// Text already built keeps the language it was built in.
Language g_language = Language::English;
}  // namespace

Language MessageLanguage() { return g_language; }
void SetMessageLanguage(Language language) { g_language = language; }

// Both texts are plain pointers and one of them is handed back unchanged, so the result lives as
// long as the argument did; string literals are always fine.
const char* Say(const char* english, const char* russian) {
  return g_language == Language::Russian ? russian : english;
}

// Zero takes the plural, so 0 gives "0 glasses", while 1 and -1 take the singular. A Russian
// pattern has to supply the noun itself, or the reader sees a bare number.
std::string Counted(long n, const char* one, const char* many) {
  if (MessageLanguage() == Language::Russian) return std::to_string(n);
  return std::to_string(n) + " " + (n == 1 || n == -1 ? one : many);
}

// Placeholders are filled by position, so the English and Russian patterns of one message must use
// the arguments in the same order. Inserted text is not scanned again: a file name that contains
// "{}" stays as it is. With too few arguments the remaining "{}" is copied literally, and surplus
// arguments are dropped.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string text;
  auto next = args.begin();
  for (size_t p = 0; p < pattern.size(); ++p) {
    // At the last character compare sees a single character, which cannot equal "{}", so a lone
    // closing brace is copied like other text.
    if (pattern.compare(p, 2, "{}") == 0 && next != args.end()) {
      text += *next++;
      // Steps over the closing brace; the loop's own increment has stepped over only the opening
      // one.
      ++p;
    } else {
      text += pattern[p];
    }
  }
  return text;
}

std::string SystemWords(const std::string& english) { return SystemReasonWords(english, g_language); }

// The result can be put straight before a file name: "." becomes "", and "glass" becomes "glass"
// plus the native separator. A name that already ends in a separator is not given a second one.
std::string FolderArg(std::string dir) {
  if (dir.empty() || dir == ".") return "";
  if (!IsPathSeparator(dir.back())) dir += kNativeSeparator;
  return dir;
}

// An empty name stands for the current folder, matching what FolderArg returns. A path without
// attributes, such as a missing one, counts as no folder.
bool IsFolder(const std::string& dir) {
  auto a = Sys().FileAttributes(dir.empty() ? "." : dir);
  return a && (*a & kAttrFolder);
}

// dir is set before any check, so it holds the folder tried even when the result is false. loads
// is filled only on success.
bool LoadCatalogs(const CatalogOptions& o, std::string& dir, std::ostream& err, std::vector<CatalogLoad>* loads) {
  // Without -g: the catalogs of an installed ZEMAX, as the window finds them.
  std::vector<TLookedPlace> looked;
  std::vector<TProgramPlace> programs;
  // A folder named with -g bypasses the search, so looked and programs stay empty then. The
  // program places are asked for only when the verbose report will print them.
  dir = o.glassDir.empty() ? DefaultGlassFolder(&looked, o.verbose ? &programs : nullptr) : FolderArg(o.glassDir);
  if (o.verbose && o.glassDir.empty()) {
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
        // An entry without a path means that nothing named a program there. Otherwise the path is
        // shown as named, followed by its local form when the two differ.
        if (p.path.empty()) err << Say("none named\n", "не названа\n");
        else
          err << "'" << WindowsPathText(p.path) << "'" << (p.local != p.path ? " ('" + Printable(p.local) + "')" : "")
              << Say(": no such file\n", ": такого файла нет\n");
      }
    }
    for (const TLookedPlace& p : looked) {
      err << "zmxconv: " << Say("looked for catalogs in ", "искал каталоги в: ")
          << (MessageLanguage() == Language::Russian ? p.whatRu : p.what) << ": ";
      if (p.path.empty()) err << Say("not named\n", "не названа\n");
      else if (!p.folder) err << "'" << Printable(p.path) << "'" << Say(": no such folder\n", ": такой папки нет\n");
      else
        err << "'" << Printable(p.path) << "': "
            << Fill(Say("{}", "каталогов: {}"), {Counted(long(p.catalogs), "catalog", "catalogs")}) << "\n";
    }
  }
  // Three messages separate the ways a folder can be wrong: the argument is a file, it exists but
  // is neither file nor folder (the system's cause is added), or it is not there.
  if (!IsFolder(dir)) {
    const std::string g = Printable(o.glassDir);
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
  std::string unreadable;
  std::vector<CatalogLoad> l = LoadCatalogFolder(dir, &unreadable, true, ProcessorCount());
  const std::string where = Printable(dir.empty() ? "." : dir);
  // The folder exists by now, but listing it may still fail, for example for want of permission.
  // That refuses the run, whereas a single catalog that fails is only reported in verbose mode
  // below.
  if (!unreadable.empty()) {
    err << "zmxconv: "
        << Fill(Say("catalog folder '{}' cannot be read ({}); give a readable one with -g DIR",
                    "папка каталогов «{}» не читается ({}); укажите читаемую: -g DIR"),
                {where, SystemWords(unreadable)})
        << "\n";
    return false;
  }
  if (o.verbose) {
    for (const CatalogLoad& c : l) {
      // The result carries two meanings: zero or more is the number of glasses read, below zero is
      // the catalog reader's error code.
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
    // The glass total is counted over the global material list, not summed from the lines above,
    // so it shows what later lookups will work with.
    err << "zmxconv: "
        << Fill(Say("{} from {} in '{}'", "стёкол {} из каталогов {} в «{}»"),
                {Counted(long(CountMaterials(CatalogMaterials)), "glass", "glasses"),
                 Counted(long(l.size()), "catalog", "catalogs"), where})
        << "\n";
  }
  // Moved out last, because the verbose report above still reads the entries.
  if (loads) *loads = std::move(l);
  return true;
}

// Guards a file the user named from being overwritten by a coefficient file. No name, a name not
// yet in use and a file with coefficient content all pass. A file that cannot be read passes too,
// as its content cannot be judged here.
bool MmkIsUsable(const std::string& mmk, std::ostream& err) {
  if (mmk.empty()) return true;
  auto attr = Sys().FileAttributes(mmk);
  // This test has to come before ReadWholeFile, since opening a pipe can block. Folders are
  // excluded from it and go on to the read.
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

std::string CoefficientPathOf(const std::string& mmk) {
  return mmk.empty() ? DefaultCoefficientPath(UserDataFolder()) : mmk;
}

// The order matters: the --mmk check comes first, so a wrong file is refused before the catalogs
// are loaded, and the coefficients come last because they may be fitted over the loaded glasses.
// Returns false only for a refused --mmk or catalog folder; a coefficient file that could not be
// written leaves the result true with a warning.
bool StartUp(const CatalogOptions& o, std::string& dir, std::ostream& err, bool write, std::string* sourceText,
             std::string* sourceWords) {
  const std::string path = CoefficientPathOf(o.mmk);
  if (!MmkIsUsable(o.mmk, err)) return false;
  if (!LoadCatalogs(o, dir, err)) return false;
  // A file that is not there yet is made, not refused.
  const bool existed = Sys().FileAttributes(path).has_value();
  // The last member tells the start-up decision whether the path was named by the user or is the
  // default one.
  const TCoefficientStart start = StartModelCoefficients({path, write, !o.mmk.empty()});
  const CoefficientSource source = start.source;
  const std::string counted = std::to_string(start.counted), file = Printable(path);
  const std::string glasses = Counted(long(start.counted), "glass", "glasses");  // "N glasses" of the line's texts
  const std::string englishGlasses = counted + (start.counted == 1 ? " glass" : " glasses");  // the JSON's too
  // Where the coefficients came from: the JSON's English, the line's words.
  const auto from = [&](Language language, bool words) -> std::string {
    const bool ru = language == Language::Russian;
    switch (source) {
      case CoefficientSource::BuiltIn: return ru ? "встроенные" : "built-in";
      case CoefficientSource::File: return (ru ? "прочитаны из " : "read from ") + path;
      case CoefficientSource::Fitted:
      case CoefficientSource::FittedNotWritten:
        return ru ? "подобраны сейчас (стёкол: " + counted + ")" : "fitted now over " + englishGlasses;
      case CoefficientSource::FittedAndWritten:
        if (!existed && words)
          return ru ? "подобраны сейчас (стёкол: " + counted + "), записаны в новый файл " + path
                    : "fitted now over " + englishGlasses + ", written to the new file " + path;
        return ru ? "подобраны сейчас (стёкол: " + counted + "), записаны в " + path
                  : "fitted now over " + englishGlasses + ", written to " + path;
    }
    // Reached only if source holds none of the values above; it gives every path through the
    // lambda a return.
    return "";
  };
  // The JSON keeps its words; the line tells a file made by this run.
  if (sourceText) *sourceText = from(Language::English, false);
  if (sourceWords) *sourceWords = from(MessageLanguage(), true);
  // A file that was there and is fitted anew: why, whatever -v says.
  std::string why;
  // why stays empty when the file was accepted or simply was not there, and then no explanation is
  // printed. That is why the unreadable case also asks for existed: a first run has nothing
  // refused to report.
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
    // The sentence is completed by what happened to the file: " and written to it" after a
    // successful write, " for this run" with the reason when the command may not write, and
    // neither when the write failed, which the warning below covers.
    if (source == CoefficientSource::FittedAndWritten) err << Say(" and written to it", " и записаны в него");
    if (!write)
      err << Say(" for this run (this command never writes the coefficient file)",
                 " для этого запуска (эта команда файл коэффициентов не пишет)");
    err << "\n";
  }
  // Told without -v as well, because the cost comes back: with nothing saved, the next run has to
  // fit again.
  if (source == CoefficientSource::FittedNotWritten) {
    err << "zmxconv: "
        << Fill(Say("warning: the model coefficients were fitted over {} but the coefficient file '{}' "
                    "could not be written; the next run fits again",
                    "предупреждение: коэффициенты модели подобраны (стёкол: {}), но файл коэффициентов «{}» не "
                    "записан; следующий запуск подберёт их снова"),
                {glasses, file})
        << "\n";
  }
  // Refusals, refits and failed writes have been told by now; what follows is only the verbose
  // summary.
  if (!o.verbose) return true;
  err << "zmxconv: " << Say("model coefficients: ", "коэффициенты модели: ");
  switch (source) {
    case CoefficientSource::BuiltIn:
      err << Say("built-in (no catalog glass and no readable coefficient file)",
                 "встроенные (нет ни стёкол каталогов, ни читаемого файла коэффициентов)")
          << "\n";
      break;
    case CoefficientSource::File: err << Fill(Say("read from '{}'", "прочитаны из «{}»"), {file}) << "\n"; break;
    case CoefficientSource::Fitted:
      // A fit with no attempt to write has two causes, told apart by write: either there is no
      // path to write to, or the command is one that only reads.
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

Json BestConicJson(const TConicFit& f) {
  return {{"curvature", f.curvature}, {"conic", f.conic}, {"departure", f.departure}};
}

// An empty list gives an empty array, not a missing value. Lens file text is held in code page
// 1251 and is converted, since JSON text must be Unicode.
Json DroppedJson(const std::vector<TDropReason>& dropped) {
  Json a = Json::Array();
  for (const TDropReason& d : dropped) {
    Json entry = {{"code", d.code},
                  {"codeText", ResultMeaning(TResult{ResultSource::Lens, d.code})},
                  {"line", d.line},
                  {"text", Cp1251ToUtf8(d.text)},
                  {"design", d.design},
                  {"name", Cp1251ToUtf8(d.name)}};
    // A negative departure marks that no best conic was found, so both keys are left out rather
    // than given with meaningless numbers. Zero is a real departure and is written.
    if (d.bestConic.departure >= 0)
      entry.Set("asphereDeparture", d.asphereDeparture).Set("bestConic", BestConicJson(d.bestConic));
    // Every blocker, the reason above first (info reads a refused design to its end).
    Json blockers = Json::Array();
    // Each blocker has its own conic and departure, so the test is repeated here instead of
    // relying on the one for the design.
    for (const TBlocker& b : d.blockers) {
      Json one = {{"code", b.code}, {"codeText", ResultMeaning(TResult{ResultSource::Lens, b.code})}, {"line", b.line}, {"text", Cp1251ToUtf8(b.text)}};
      if (b.bestConic.departure >= 0)
        one.Set("asphereDeparture", b.asphereDeparture).Set("bestConic", BestConicJson(b.bestConic));
      blockers.Push(std::move(one));
    }
    entry.Set("blockers", blockers);
    a.Push(std::move(entry));
  }
  return a;
}

Json JsonHead(const std::string& input) {
  Json j = {{"schema", kJsonSchema}};
  if (!input.empty()) SetPath(j, "file", AbsolutePath(input));
  return j;
}

// folder_ is set only once this object has created the folder, so nothing else is removed. The
// error_code form is used because a failed removal must not throw out of a destructor.
StandardInputFile::~StandardInputFile() {
  if (folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(FsPath(folder_), ec);
}

std::string StandardInputFile::Name() { return Say("(standard input)", "(стандартный ввод)"); }

const std::string& StandardInputFile::Path(std::ostream& err) {
  if (read_) return path_;
  // Set before reading, because standard input can be consumed only once. After a failure later
  // calls return the empty path without trying again or repeating the message.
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
  // Tries up to 100 names, such as zmxconv-stdin-4711-0 and then zmxconv-stdin-4711-1 for process
  // 4711. A folder that already exists makes create_directory return false without an error, so
  // the next number is tried and a folder left by another run is not taken over. A real error,
  // including one from finding the temporary folder, ends the loop.
  for (int k = 0; k < 100 && folder_.empty() && !ec; ++k) {
    const std::filesystem::path f = base / ("zmxconv-stdin-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(k));
    if (std::filesystem::create_directory(f, ec)) folder_ = Utf8OfPath(f);
  }
  std::string why;
  const std::string path = folder_ + kNativeSeparator + "stdin.zmx";
  // The test for an empty folder_ must come first: without a folder, path would point at the root.
  // In that case why stays empty and the message carries no cause.
  if (folder_.empty() || Sys().WriteNewFile(path, bytes, FlushMode::Later, &why) != WriteStatus::Ok) {
    err << "zmxconv: " << Say("standard input cannot be kept for reading", "стандартный ввод не удаётся сохранить для чтения")
        << (why.empty() ? "" : " (" + SystemWords(why) + ")") << "\n";
    return path_;
  }
  Sys().ReleaseTemporary(path);
  // Set only after the write succeeded, so a path that is not empty stands for a complete copy.
  // Its file lasts as long as this object, which must therefore outlive every use of the path.
  path_ = path;
  return path_;
}

// The readable key is set in either case, and the extra key appears only for a path that is not
// valid UTF-8. The two bytes 2F CB would give "2fcb" there, from which the exact name can be
// rebuilt.
void SetPath(Json& j, const std::string& key, const std::string& path) {
  j.Set(key, path);
  if (IsWellFormedUtf8(path)) return;
  // JSON text is Unicode: a name of other bytes keeps them here, two hexadecimal digits each.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 7F. Starting from a std::string
  // makes the plus join characters instead of adding their codes.
  for (unsigned char c : path) hex += std::string(1, kHex[c >> 4]) + kHex[c & 15];
  j.Set(key + "Bytes", hex);
}

std::string ResultMeaning(const TResult& r) { return r.Failed() ? r.Describe(Language::English) : ""; }

// Only a failed container result is shifted: status -10 becomes -110. Successful results and those
// of other readers keep their number.
int JsonResultCode(const TResult& r) { return r.FromContainer() && r.Failed() ? -100 + r.status : r.status; }

// Works on bytes but copies valid UTF-8 characters whole, so Cyrillic names stay readable. A
// newline becomes the two characters \n, byte 07 becomes \x07, and a stray byte CB becomes \xcb.
std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte that is no part of a UTF-8 character (a file name of another
    // code page) is escaped as a control character is.
    if (c >= 0x80) {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
      } else {
        out.append(text, i, n);
        // The loop adds one more, so together they move exactly n bytes, to the start of the next
        // character.
        i += n - 1;
      }
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    // A backslash is escaped so that the escapes stay unambiguous, except
    // where it is the separator (Windows names hold no control characters).
    else if (c == '\\' && kNativeSeparator != '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    else out += char(c);
  }
  return out;
}

std::string WindowsPathText(const std::string& path) {
  // As Printable, but a Windows path's separators stay single.
  std::string t = Printable(path);
  // Searching on from k + 1 keeps the separator just left from being paired again. Where Printable
  // doubles backslashes, a leading pair has become four; one is dropped at position 0 and one at
  // position 1, which leaves the two the path began with.
  for (size_t k = t.find("\\\\"); k != std::string::npos; k = t.find("\\\\", k + 1)) t.erase(k, 1);
  return t;
}

std::string ResultText(int result, const std::string& file) {
  return ResultText(TResult{ResultSource::Lens, result}, file);
}

// A container's failure is worded by NamedResultText from a copy with escaped details, so the
// caller's result is untouched. Other results are put together here as number, meaning, system
// cause and detail, with absent parts left out; a successful status 3 without detail gives just
// "3".
std::string ResultText(const TResult& r, const std::string& file) {
  if (r.FromContainer() && r.Failed()) {
    TResult shown = r;
    shown.detail = Printable(r.detail);  // escaped as every name zmxconv shows
    shown.detailRu = Printable(r.detailRu);
    return NamedResultText(shown, MessageLanguage());
  }
  const std::string meaning = r.Failed() ? r.Describe(MessageLanguage()) : "";
  std::string text = std::to_string(r.status) + (meaning.empty() ? std::string() : " " + meaning);
  // The code says only that opening failed, so the system is asked again for the cause. That needs
  // the file's name; without one the cause is left out.
  if (r.source == ResultSource::Lens && r.status == int(ZmxResult::CannotOpen) && !file.empty())
    text += ": " + SystemWords(Sys().ReadErrorCause(file));
  if (!r.detail.empty()) text += ": " + Printable(r.detail);
  return text;
}

// Gives the reason as it was recorded, for the JSON; the variant below puts the same choice into
// the run's language.
std::string WhyNotWritten(const TResult& saved) { return saved.detail.empty() ? saved.Describe() : saved.detail; }

std::string WhyNotWrittenWords(const TResult& saved) {
  return saved.detail.empty() ? saved.Describe(MessageLanguage()) : SystemWords(saved.detail);
}

// Wraps the folder's resolver and records the names for which it added nothing. The returned
// function holds a pointer to this object, so the object must stay in place for as long as the
// resolver is used. Clear has to be called between files, or a name missing in both would be
// reported only for the first.
CatalogResolver CatalogWatch::Resolver(const std::string& folder) {
  CatalogResolver inner = FolderCatalogs(folder);
  return [this, inner](TMatTabList** list, const std::string& name) {
    // The inner resolver is given the end of the list, so whatever it appends shows up at tail.
    // Checking the head would not tell new entries from those that were there before.
    TMatTabList** tail = list;
    while (*tail) tail = &(*tail)->FNext;
    inner(tail, name);
    // A name enters seen_ only when nothing was found for it. Upper-casing makes "Schott" and
    // "SCHOTT" one entry, and missing keeps the spelling met first.
    if (*tail || !seen_.insert(UpperAscii(name)).second) return;
    missing.push_back(name);
  };
}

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
    // Of the designs dropped for want of a body, only those whose reason quotes a GLAS line can
    // name a glass.
    if (d.code != int(ZmxResult::NoBody) || !StartsWithNoCase(d.text, "GLAS ")) continue;
    std::string_view t(d.text);
    // Five is the length of "GLAS ". For "GLAS  BK7 0 0" the extra blank moves p to 6, and the
    // text up to the next blank gives "BK7".
    size_t p = SkipSet(t, 5, " \t");
    std::string glass(t.substr(p, FindSet(t, p, " \t") - p));
    std::vector<std::string> catalogs;
    // Collects the distinct catalog names from the loaded glasses, so a catalog that contributed
    // no glass is not counted.
    for (const TMaterial* m = CatalogMaterials; m; m = m->FNext)
      if (std::find(catalogs.begin(), catalogs.end(), m->FCatalog) == catalogs.end()) catalogs.push_back(m->FCatalog);
    // English needs two patterns because the noun changes with the number; the Russian one gives
    // the number in brackets and serves both. Each pattern takes the same four arguments in the
    // same order.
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

// Three rows suffice because a swap looks back two rows and the other edits one. SK61 against SK16
// gives 1 where substitutions alone would give 2. A swapped pair is not edited further, so CA
// against ABC counts 3.
size_t EditDistanceNoCase(std::string_view a, std::string_view b) {
  // Insertions, deletions, substitutions and swaps of two neighbours (SK61
  // for SK16), each one edit; rows i - 2, i - 1 and i of the table.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // Row 0: an empty start of a becomes the first j characters of b by j insertions. If a is empty,
  // this row is already the answer.
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  auto same = [&](size_t i, size_t j) { return AsciiUpper(a[i]) == AsciiUpper(b[j]); };
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      // When the last two characters are crossed, the cost is that of the text before both plus
      // one edit. The guards on i and j keep the indexes i - 2 and j - 2 from going below zero.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // After both swaps before holds row i - 1 and last row i, while row keeps old values that the
    // next pass overwrites. The order of the two swaps matters.
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

// best starts at limit and only falls. For BK8 with limit 2, BK7 is one edit away and sets best to
// 1, so SK5 at two edits is then passed over. The result is empty when no name is within limit.
std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& names, size_t limit,
                                      size_t most) {
  size_t best = limit;
  std::vector<std::string> near;
  for (const std::string& n : names) {
    size_t d = EditDistanceNoCase(word, n);
    if (d > best) continue;
    // A strictly nearer name discards those gathered so far, so the names left all share the
    // smallest distance, and a full list cannot keep a nearer name out.
    if (d < best) best = d, near.clear();
    bool seen = false;
    for (const std::string& m : near) seen = seen || EqualsNoCase(m, n);
    if (!seen && near.size() < most) near.push_back(n);
  }
  return near;
}

// The name is converted from code page 1251 and escaped: design 2 named Zoom gives "design 2
// 'Zoom'".
std::string DesignText(int design, const std::string& name) {
  return Say("design ", "Дизайн ") + std::to_string(design) +
         (name.empty() ? "" : Fill(Say(" '{}'", " «{}»"), {Printable(Cp1251ToUtf8(name))}));
}

std::string DesignReasonText(const TDropReason& d) { return DesignText(d.design, d.name) + ": " + ReasonText(d); }

// Copies just the fields the text needs into a blocker, so that both kinds of reason share one
// wording.
std::string ReasonText(const TDropReason& d) {
  TBlocker b;
  b.code = d.code, b.line = d.line, b.text = d.text, b.textRu = d.textRu;
  return ReasonText(b);
}

// Falls back to the general text when a blocker has no Russian one. The code goes to ResultText
// without a file name, so no system cause is looked up.
std::string ReasonText(const TBlocker& b) {
  const std::string& text = MessageLanguage() == Language::Russian && !b.textRu.empty() ? b.textRu : b.text;
  return Say("line ", "строка ") + std::to_string(b.line) + ": " + Printable(Cp1251ToUtf8(text)) + " (" +
         ResultText(b.code) + ")";
}


}  // namespace zmx::cli
