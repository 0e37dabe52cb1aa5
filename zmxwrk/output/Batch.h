// A run of the converter over many lens files, from its inputs to its
// totals: each input's model folder made ready, the inputs grouped into
// units whose models' names may meet (converted in order, in one process),
// the units spread over worker processes round the folders, every model
// committed in groups, each input's report handed back in input order, and
// the totals with the exit code they give. The command line and the window
// run their batches through here and only render what it reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/output/Convert.h"

namespace zmx {

struct TBatchInput {
  std::string file;    // the lens file, as given or found in a folder
  std::string name;    // how the report names it (under -r its path below the folder given)
  std::string folder;  // where its models go, with its trailing separator; empty: beside the file
};

// One input's report: what the front end rendered of its events, in the
// process that converted it, and its counts for the totals.
struct TBatchReport {
  std::string out, err;
  int written = 0;   // models written
  int failed = 0;    // models not written
  int skipped = 0;   // existing files kept (noClobber)
  int refused = 0;   // 1 when the file was refused, or not converted at all
  int dropped = 0;   // designs the reader dropped
  int unsynced = 0;  // models written whose folder could not be synced
  int lost = 0;      // 1 when its worker ended before reporting it (TLostInput)
};

struct TBatchTotals {
  int written = 0, refusedFiles = 0, droppedDesigns = 0, notWritten = 0, kept = 0, unsynced = 0, lost = 0;
  void Add(const TBatchReport& r);
  // Whether anything was refused, dropped, not written or not synced.
  bool Refusals() const { return refusedFiles || droppedDesigns || notWritten || unsynced || lost; }
  // 1 when no model was written or found already there; else 3 when
  // something was refused, dropped, not written or not synced; else 0.
  int ExitCode() const;
};

struct TBatchOptions {
  // How every model is written: the writer, the extension, the catalogs,
  // noClobber and dryRun. The driver sets outFolder and written itself.
  TConvertOptions convert;
  // Processes to convert in (0: one a processor), at most one a processor
  // and one a unit; 1 converts in this process. Where no worker can be made
  // (Windows) the run is serial.
  int jobs = 1;
  // Make each input's model folder when it is missing (its subfolder of the output folder).
  bool makeFolders = false;
  // Serial runs only (given, the run is serial): called before input i is
  // read; false stops the run there, the inputs after it left unconverted
  // and unreported.
  std::function<bool(size_t i)> before;
};

// The number of processes a run of these options over these inputs uses,
// and in *why (when given and fewer are used than asked) why not more.
int BatchJobs(const std::vector<TBatchInput>& inputs, const TBatchOptions& options, TWords* why = nullptr);

// What the front end makes of each of an input's events (FileRead, each
// SystemSaved, FileDone), in the process that converts it: its texts go
// into the report; the counts are the driver's.
using BatchRender = std::function<void(const TBatchInput& input, const TConvertEvent& event, TBatchReport& report)>;
// Each input's report, in this process, in input order (index into the inputs).
using BatchEmit = std::function<void(size_t index, TBatchReport&& report)>;

// An input whose worker ended before it reported the input: what is on the
// disk of it. Its models renamed into place were written; the temporaries
// of the others are removed.
struct TLostInput {
  std::string how;                      // how its worker ended ("killed by signal 9"), or empty when unknown
  std::vector<std::string> written;     // models renamed into place
  std::vector<std::string> notWritten;  // models whose temporaries were left
};
using BatchLost = std::function<void(const TBatchInput& input, const TLostInput& lost, TBatchReport& report)>;

// Converts every input and returns the totals of the reports emitted. An
// input that a worker took and never reported (the worker ended) is
// reported as what is on the disk: its models that were renamed into place
// as written, the others not, with how the worker ended.
TBatchTotals RunBatch(const std::vector<TBatchInput>& inputs, const TBatchOptions& options, const BatchRender& render,
                      const BatchLost& lost, const BatchEmit& emit);

}  // namespace zmx
