// What the subcommands of zmxconv share: exit codes, JSON output, the
// catalog folder and coefficient start-up, and the option sets each
// subcommand fills from the command line.
#pragma once

#include <ostream>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "app/cli/Json.h"
#include "base/FsPath.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx::cli {

// The language of the messages, never of the JSON lines, which are the same
// bytes in every locale: Russian under a Russian locale, else English. Each
// run chooses it from the locale before anything is said.
Language MessageLanguage();
void SetMessageLanguage(Language language);
// The words of the run's language.
const char* Say(const char* english, const char* russian);
// A count as the line's texts put it: in English with its noun in the
// number it takes ("1 glass", "2 glasses"); in Russian the number alone,
// since the Russian texts name the noun around it ("стёкол: 2").
std::string Counted(long n, const char* one, const char* many);
// pattern with each "{}" replaced by the next of args, in order.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> args);
// A reason the system gave ("Permission denied", "it is a folder") in the
// run's language; one it does not know as it stands.
std::string SystemWords(const std::string& english);

inline constexpr int kExitOk = 0;
inline constexpr int kExitNothing = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPartial = 3;  // some models written, some inputs or designs refused

// The version of every JSON line's fields (docs/json.md); raised when a
// field changes its meaning or goes.
inline constexpr int kJsonSchema = 1;
// A JSON object that begins with "schema" and, when given, the absolute path
// of the input it speaks of.
// An input "-": standard input, read once into a file of a folder of the
// run's own (removed with the object), so that it converts as a file does.
class StandardInputFile {
 public:
  StandardInputFile() = default;
  ~StandardInputFile();
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;
  // The file's path, read at the first call; empty with the reason told on err.
  const std::string& Path(std::ostream& err);
  static bool Is(const std::string& input) { return input == "-"; }
  // How reports name it.
  static std::string Name();

 private:
  bool read_ = false;
  std::string folder_, path_;
};

// Sets key to a path; a path that is no UTF-8 (a POSIX name of another code
// page) also gets key + "Bytes", its bytes in hexadecimal, since the JSON
// text has U+FFFD for them.
void SetPath(Json& j, const std::string& key, const std::string& path);
Json JsonHead(const std::string& input = "");
// The dropped designs of a file as JSON.
Json DroppedJson(const std::vector<TDropReason>& dropped);
// A reader result in words for the JSON ("" for a count): in English for
// every reader, whatever the run's language.
std::string ResultMeaning(const TResult& result);
// The number the JSON gives for a reader result: a container's VendorResult
// comes below -100 (-101 for VendorResult::Empty), so that it never reads as
// a lens reader's code.
int JsonResultCode(const TResult& result);

// A folder argument as the core expects it: empty for the current folder,
// otherwise ending in a separator.
std::string FolderArg(std::string dir);
bool IsFolder(const std::string& dir);

// The coefficient file a run uses: --mmk, else beside the executable when its
// folder may be written, else in the user's data folder.
std::string CoefficientPathOf(const std::string& mmk);
// False, with a message, when --mmk names an existing file that is no
// coefficient file (a lens file given by mistake): it must not be replaced.
bool MmkIsUsable(const std::string& mmk, std::ostream& err);

// The glass catalog folder and coefficient file of a subcommand (-g, --mmk, -v).
struct CatalogOptions {
  std::string glassDir;
  std::string mmk;
  bool verbose = false;
};

// Loads every catalog of the folder into CatalogMaterials; false (with a
// message) when it is no folder. With verbose each catalog's result is told.
bool LoadCatalogs(const CatalogOptions& o, std::string& dir, std::ostream& err,
                  std::vector<CatalogLoad>* loads = nullptr);
// The catalogs, then the model coefficients by the start-up decision, with
// the coefficient file beside the executable unless --mmk names one. What
// the decision did is told with verbose; a coefficient file that could not
// be written is always told.
// write false: the coefficient file is read but never written (inspections).
// source, when given, receives where the coefficients came from, in the
// JSON's English; words, in the run's language.
// False, with a message, also when --mmk names a file that is no coefficient file.
bool StartUp(const CatalogOptions& o, std::string& dir, std::ostream& err, bool write = true,
             std::string* source = nullptr, std::string* words = nullptr);

// Text from outside (file names, lines of a file) as one line of a report:
// control characters shown escaped (a newline as \n), so that no name can
// split or forge a line of the command's output.
// A path from the Windows registry as a line shows it: as Printable, its
// backslashes single.
std::string WindowsPathText(const std::string& path);
std::string Printable(const std::string& text);

// The edit distance of a and b, ignoring ASCII letter case: for "did you mean".
size_t EditDistanceNoCase(std::string_view a, std::string_view b);
// The names nearest to word, at most limit edits away, each once (ignoring
// letter case), at most most of them, in the order of names.
std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& names, size_t limit,
                                      size_t most);

// "line N: TEXT (CODE MESSAGE)" for a dropped design.
std::string ReasonText(const TDropReason& d);
// One blocker of a design, as ReasonText gives the first.
std::string ReasonText(const TBlocker& b);
// The catalog folder's resolver, remembering the GCAT catalogs it could not
// find, so that the command can say so once per file.
struct CatalogWatch {
  std::vector<std::string> missing;  // of the current file, in the order named, each once
  void Clear() {
    missing.clear();
    seen_.clear();
  }
  CatalogResolver Resolver(const std::string& folder);

 private:
  std::unordered_set<std::string> seen_;  // the missing names, upper-cased: each once in linear time
};

// Warnings of one file: catalogs its GCAT lines named that the folder lacks,
// and for a design dropped because a glass is in no catalog, which glass,
// how many catalogs were loaded from where, and what to do.
void TellMissingCatalogsAndGlasses(const std::string& name, const std::string& folder,
                                   const std::vector<std::string>& missingCatalogs,
                                   const std::vector<TDropReason>& dropped, std::ostream& err);

// "design K 'NAME'" (without the name when it has none).
std::string DesignText(int design, const std::string& name);
// An even asphere's best conic as JSON: curvature, conic, departure.
Json BestConicJson(const TConicFit& f);
// "design K 'NAME': line N: TEXT (CODE MESSAGE)": which design was dropped and why.
std::string DesignReasonText(const TDropReason& d);
// "CODE MESSAGE" for a reader result below 1, in the run's language; for a
// file that cannot be opened, file names it and the cause follows ("no such
// file", "permission denied", "it is a folder"). A container's refusal names
// the reader and gives its own code, where reading stopped and the limit
// broken, as the window does: "archive: -10 ... (at byte 4096): ...".
std::string ResultText(int result, const std::string& file = "");
std::string ResultText(const TResult& result, const std::string& file = "");
// Why a model was not written: the writer's reason, else its code's words;
// in English for the JSON, and in the run's language.
std::string WhyNotWritten(const TResult& saved);
std::string WhyNotWrittenWords(const TResult& saved);

struct GlassOptions {
  CatalogOptions cat;
  bool list = false, all = false, json = false, extrapolate = false;
  std::string find;
  std::vector<std::string> catalogs;  // --catalog: only these catalogs
  std::vector<std::string> words;     // glass name (unless --all or --find), then wavelengths
};

struct InfoOptions {
  CatalogOptions cat;
  bool json = false;
  std::vector<std::string> files;
};

struct ConvertOptions {
  CatalogOptions cat;
  std::string output, format = "lnz";
  bool noClobber = false, recursive = false, dryRun = false, quiet = false, json = false;
  bool mkdir = false;  // make the -o folder
  bool verify = false;         // each model read back and traced against its design
  std::optional<std::string> maxSpotChange;  // µm, C notation: refuse a model whose spot grows more
  int jobs = 0;  // worker processes; 0: one a processor, 1: in this process
  std::vector<std::string> inputs;
};

struct TraceOptions {
  CatalogOptions cat;
  bool json = false;
  std::vector<std::string> files;
};

struct FitOptions {
  CatalogOptions cat;
};

struct ProfileOptions {
  CatalogOptions cat;
  std::string output, size = "254x336";
  int system = 1;
  bool json = false;
  bool rays = false;  // a fan of traced rays of each field over the drawing
  std::string file;
};

struct UnpackOptions {
  std::string output, file;
  bool force = false;  // replace existing files
};

int CmdSettings(std::ostream& out);
int CmdUnpack(const UnpackOptions& o, std::ostream& out, std::ostream& err);
int CmdGlass(const GlassOptions& o, std::ostream& out, std::ostream& err);
int CmdInfo(const InfoOptions& o, std::ostream& out, std::ostream& err);
int CmdTrace(const TraceOptions& o, std::ostream& out, std::ostream& err);
int CmdConvert(const ConvertOptions& o, std::ostream& out, std::ostream& err);
int CmdFit(const FitOptions& o, std::ostream& out, std::ostream& err);
int CmdProfile(const ProfileOptions& o, std::ostream& out, std::ostream& err);

}  // namespace zmx::cli
