// Converting lens files: the table of model writers, and the driver that
// reads one lens file and writes every system it keeps under the output-name
// rule. The command line, the window and the benchmarks all convert
// through here and only present what it reports.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/lens/ZmxReader.h"

namespace zmx {

struct TWriter {
  std::string_view name;  // "lnz", "vsg": how the command line names the format
  std::string_view ext;   // ".LNZ", ".VSG": the extension the writer's files get
  std::string_view what;  // for people: "model", "group"
  // The file's bytes for one system whose target has this base name.
  std::string (*build)(const TZmxSystem& system, const std::string& baseName);

  // Writes one system to path: the bodies written, or a negative SaveResult
  // with the reason of a failed write in its detail.
  TResult Save(const TZmxSystem& system, const std::string& path) const;
};

// The writers, the default (.LNZ models) first.
const std::vector<TWriter>& Writers();
// The writer of a name or extension, ignoring case ("vsg", ".VSG"); null when none.
const TWriter* FindWriter(std::string_view nameOrExt);
// The writer chosen by the extension of a target path; .LNZ for any other.
const TWriter& WriterForPath(std::string_view path);

// The names one run has given its models (written, kept or failed alike),
// so that no model of the run replaces another and no name of the run means
// two designs: compared ignoring letter case, as Windows does.
class TWrittenNames {
 public:
  bool Has(const std::string& path) const;
  void Add(const std::string& path);

 private:
  std::set<std::string> keys_;
};

struct TConvertOptions {
  CatalogResolver catalogs;  // GCAT names; FolderCatalogs(folder) as the converter uses
  std::string outFolder;     // with its trailing separator; empty: beside each lens file
  const TWriter* writer = nullptr;  // null: the default writer
  // When given, a model whose name an earlier model of this run took gets the
  // next free name of the ~N~ scheme instead.
  TWrittenNames* written = nullptr;
  bool noClobber = false;  // keep every existing file: such a model is skipped
  bool dryRun = false;     // write nothing; report what would be written where
  std::string ext;         // what the models' names end in; empty: the writer's own
};

// What the driver reports, in the order it happens: once per file after
// reading it, then once per system after writing it.
struct TConvertEvent {
  enum Kind { FileRead, SystemSaved } kind;
  const std::string& file;                 // the lens file as given
  TResult result;                          // the reader's result, or the writer's (its detail: why not written)
  const std::vector<TDropReason>& dropped; // the designs the reader dropped
  const TZmxSystem* system = nullptr;      // SystemSaved: the system written
  std::string target;                      // SystemSaved: where it went
  bool skipped = false;                    // SystemSaved: kept the existing file (noClobber)
  std::string renamedFrom;                 // SystemSaved: the name an earlier model of the run took
};
using ConvertCallback = std::function<void(const TConvertEvent&)>;

struct TConvertResult {
  TResult read;     // the reader's result: systems kept, or why none was
  int written = 0;  // models written
  int failed = 0;   // models that could not be written
  int skipped = 0;  // models not written because the file existed (noClobber)
};

// Releases the previous file's systems, reads path into ZmxSystems and
// writes each system kept, the n-th of a file of several as ~n~ whether or
// not the others could be written. The systems stay in ZmxSystems afterwards.
TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& options,
                               const ConvertCallback& report = nullptr);

}  // namespace zmx
