// Converting lens files: the table of model writers, and the driver that
// reads one lens file and writes every system it keeps under the output-name
// rule. The command line, the window and the benchmarks all convert
// through here and only present what it reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/lens/ZmxReader.h"

namespace zmx {

struct TWriter {
  std::string_view name;  // "lnz", "vsg": how the command line names the format
  std::string_view ext;   // ".LNZ", ".VSG": the extension the writer's files get
  std::string_view what;  // for people: "model", "group"
  // Writes one system; the number of bodies written, or a negative SaveResult.
  int (*save)(const TZmxSystem& system, const std::string& path, std::string* why);
};

// The writers, the default (.LNZ models) first.
const std::vector<TWriter>& Writers();
// The writer of a name or extension, ignoring case ("vsg", ".VSG"); null when none.
const TWriter* FindWriter(std::string_view nameOrExt);
// The writer chosen by the extension of a target path; .LNZ for any other.
const TWriter& WriterForPath(std::string_view path);

struct TConvertOptions {
  CatalogResolver catalogs;  // GCAT names; FolderCatalogs(folder) as the converter uses
  std::string outFolder;     // with its trailing separator; empty: beside each lens file
  const TWriter* writer = nullptr;  // null: the default writer
};

// What the driver reports, in the order it happens: once per file after
// reading it, then once per system after writing it.
struct TConvertEvent {
  enum Kind { FileRead, SystemSaved } kind;
  const std::string& file;                 // the lens file as given
  int result;                              // the reader's result, or the writer's
  const std::vector<TDropReason>& dropped; // the designs the reader dropped
  const TZmxSystem* system = nullptr;      // SystemSaved: the system written
  std::string target;                      // SystemSaved: where it went
  std::string why;                         // SystemSaved: why it could not be written
};
using ConvertCallback = std::function<void(const TConvertEvent&)>;

struct TConvertResult {
  int read = 0;     // the reader's result: systems kept, or a negative ZmxResult
  int written = 0;  // models written
};

// Releases the previous file's systems, reads path into ZmxSystems and
// writes each system kept; a failed write does not advance the number that
// names the next one. The systems stay in ZmxSystems afterwards.
TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& options,
                               const ConvertCallback& report = nullptr);

}  // namespace zmx
