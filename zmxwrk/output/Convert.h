// Converting lens files: the table of model writers, and the driver that
// reads one lens file and writes every system it keeps under the output-name
// rule. The command line, the window and the benchmarks all convert
// through here and only present what it reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/output/Verify.h"

namespace zmx {

struct TModelFault;

struct TWriter {
  std::string_view name;  // "lnz", "vsg": how the command line names the format
  std::string_view ext;   // ".LNZ", ".VSG": the extension the writer's files get
  std::string_view what;  // for people: "model", "group"
  // The file's bytes for one system whose target has this base name.
  std::string (*build)(const TZmxSystem& system, const std::string& baseName, TModelFault* fault);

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
// two designs: compared as the file systems that ignore letter case compare
// them (NameKey), whatever the platform.
class TWrittenNames {
 public:
  bool Has(const std::string& path);
  void Add(const std::string& path);

 private:
  std::set<std::string> keys_;
  std::map<std::string, std::string> folderKeys_;  // FolderKey of each folder spelling met
  const std::string& FolderKeyOf(const std::string& folder);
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
  // Each model's bytes read back and traced against its design (the
  // SystemSaved event's verify).
  bool verify = false;
  // Given (0 or more, µm), a model whose RMS spot grows by more, that loses
  // rays its design images, or that cannot be proven is refused and not
  // written (SaveResult::RefusedByTrace, the reason in its detail).
  double maxSpotChange = -1;
};

struct TConvertResult {
  TResult read;     // the reader's result: systems kept, or why none was
  int written = 0;  // models written
  int failed = 0;   // models that could not be written
  int skipped = 0;  // models not written because the file existed (noClobber)
};

// What the driver reports, in the order of the files: once per file after
// reading it (FileRead); then, once its models are committed, once per
// system (SystemSaved) and once for the file (FileDone). Each field is
// named by what it holds; those of other kinds are left empty.
struct TConvertEvent {
  enum Kind { FileRead, SystemSaved, FileDone };
  Kind kind = FileRead;
  std::string file;                   // the lens file as given
  TResult result;                     // the reader's result, or the writer's (its detail: why not written)
  std::vector<TDropReason> dropped;   // the designs the reader dropped
  // FileRead and later: the catalogs the file's GCAT lines named that the
  // resolver could not give, each once, in the order named.
  std::vector<std::string> missingCatalogs;
  size_t tag = 0;                     // what the caller gave with the file (its place in a batch)

  // SystemSaved:
  std::string systemName;             // the system's NAME as the file has it (Windows-1251)
  std::string target;                 // where it went
  bool skipped = false;               // kept the existing file (noClobber)
  bool unsynced = false;              // written, but its folder could not be synced (result.detail says so)
  std::string renamedFrom;            // the name an earlier model of the run took
  int design = 0;                     // the design's place in the file, from 1
  std::vector<TWords> fitted;         // each even asphere the model holds as its best conic (FittedConicWords')
  std::vector<TWords> warnings;       // what the user of the model should know of it (TZmxSystem::FWarnings)
  std::shared_ptr<const TVerification> verify;  // the model traced against its design (TConvertOptions::verify); null without

  // FileDone:
  TConvertResult counts;              // what became of the file's models
};
using ConvertCallback = std::function<void(const TConvertEvent&)>;

// The models one group commit holds at most, and the files whose reports
// wait for it (most files of a batch give one model or none, and a commit
// that waits for the disk sooner than it must costs the batch its time); a
// group is also committed, by a clock of its own whatever the next input
// does, when its first model has waited this long.
inline constexpr size_t kGroupModels = 64;
inline constexpr size_t kGroupFiles = 256;
inline constexpr int kGroupSeconds = 10;

// A model about to be renamed into place, told before its group's renames:
// the tag of its lens file, its target and the temporary that becomes it.
struct TModelPlacing {
  size_t tag = 0;
  std::string target, tmp;
};

// Converts lens files one after another, committing the models of several
// files at once: their temporaries are flushed together, renamed into place,
// and each folder synced once (TReplaceGroup).
class TConvertBatch {
 public:
  // options is read at every Add (the caller may change its outFolder
  // between files) and must outlive the batch.
  explicit TConvertBatch(const TConvertOptions& options);
  ~TConvertBatch();
  TConvertBatch(const TConvertBatch&) = delete;
  TConvertBatch& operator=(const TConvertBatch&) = delete;

  // Releases the previous file's systems, reads path into ZmxSystems and
  // reports FileRead; then names every system it keeps, the n-th of a file
  // of several as ~n~ whatever became of the others, and writes its model's
  // temporary. The rest is reported at the commit. Commits first what the
  // earlier files left when the group is full or has waited long enough.
  // A file too large for the memory left is refused (-3) and the batch goes on.
  void Add(const std::string& path, ConvertCallback report, size_t tag = 0);
  // Commits every model pending, then reports each pending file's systems
  // and the file itself, in the order they were added.
  void Commit();
  // Told before each group's renames (on the thread that commits it).
  std::function<void(const std::vector<TModelPlacing>&)> placing;
  // How long a group's first model waits at most (tests shorten it).
  std::chrono::milliseconds groupWait{kGroupSeconds * 1000};

 private:
  struct Model {
    std::string systemName, target, renamedFrom;
    int design = 0;
    std::vector<TWords> fitted, warnings;
    std::shared_ptr<const TVerification> verify;
    TResult result;
    bool skipped = false, inGroup = false, unsynced = false;  // inGroup: its temporary was written
  };
  struct File {
    std::string path;
    ConvertCallback report;
    size_t tag = 0;
    std::vector<TDropReason> dropped;
    std::vector<std::string> missing;
    TConvertResult counts;
    std::vector<Model> models;
  };
  void Read(File& f);
  void AddModels(size_t file);
  // Traces a model's bytes against its system; under maxSpotChange refuses it.
  void Prove(const TZmxSystem& system, const std::string& bytes, Model& m) const;
  TConvertEvent Event(TConvertEvent::Kind kind, const File& f) const;
  // Commits the group, keeping what became of its models for the report
  // (lock_ held).
  void CommitGroup();
  void Clock();

  const TConvertOptions& o_;
  TReplaceGroup group_;
  std::vector<File> files_;
  std::vector<std::pair<size_t, size_t>> inGroup_;  // file and model of each of the group's files
  std::chrono::steady_clock::time_point groupStart_;
  // The group's clock: a thread that commits a group whose first model has
  // waited kGroupSeconds while the next file is still being read.
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread clock_;
  bool ending_ = false, clockCommitted_ = false;
};

// One file as a batch of its own: FileRead, then SystemSaved per system
// (FileDone is not reported). The systems stay in ZmxSystems afterwards.
TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& options,
                               const ConvertCallback& report = nullptr);

}  // namespace zmx
