#include "zmxwrk/output/Batch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/output/OutputName.h"

namespace zmx {

void TBatchTotals::Add(const TBatchReport& r) {
  written += r.written;
  notWritten += r.failed;
  kept += r.skipped;
  refusedFiles += r.refused;
  droppedDesigns += r.dropped;
  unsynced += r.unsynced;
  lost += r.lost;
}

int TBatchTotals::ExitCode() const {
  if (written + kept == 0) return 1;
  return Refusals() ? 3 : 0;
}

namespace {

// The model folders a run holds open at most (a descriptor each); those
// beyond are reached by their paths.
constexpr size_t kPinnedFoldersMax = 256;

std::string ModelFolder(const TBatchInput& in) { return in.folder.empty() ? std::string(FolderOf(in.file)) : in.folder; }

// Inputs whose models might share a name, in input order: each unit
// converts in order in one process, so that names are decided exactly as one
// process in input order would. Then the units in the order the workers
// take them: round the models' folders (files made in one folder at once
// wait for each other), each folder's units in their order.
std::vector<std::vector<size_t>> Units(const std::vector<TBatchInput>& inputs) {
  std::vector<std::vector<size_t>> units;
  std::map<std::string, size_t> unitOf;
  std::map<std::string, std::string> folderKeys;
  std::vector<std::string> folderOfUnit;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string folder = ModelFolder(inputs[i]);
    auto [it, fresh] = unitOf.emplace(CollisionKey(folder, inputs[i].file), units.size());
    if (fresh) {
      units.emplace_back();
      folderOfUnit.push_back(it->first.substr(0, it->first.find('\n')));
    }
    units[it->second].push_back(i);
  }
  std::map<std::string, size_t> folderNumber;
  std::vector<size_t> taken, folderOf(units.size()), place(units.size()), order(units.size());
  for (size_t u = 0; u < units.size(); ++u) {
    auto [it, fresh] = folderNumber.emplace(folderOfUnit[u], taken.size());
    if (fresh) taken.push_back(0);
    folderOf[u] = it->second;
    place[u] = taken[it->second]++;
    order[u] = u;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return place[a] != place[b] ? place[a] < place[b] : folderOf[a] < folderOf[b];
  });
  std::vector<std::vector<size_t>> ordered;
  for (size_t u : order) ordered.push_back(std::move(units[u]));
  return ordered;
}

// The workers' messages: a report ('R') once an input's models are
// committed, and before each group's renames the models about to be put in
// place ('P'), so that what a worker that ends leaves can be told.
class Message {
 public:
  explicit Message(char kind) { bytes_ += kind; }
  Message& Put(uint64_t v) {
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Message& Put(const std::string& s) {
    Put(uint64_t(s.size()));
    bytes_ += s;
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::string_view m) : m_(m) {}
  uint64_t U64() {
    uint64_t v = 0;
    if (m_.size() - at_ >= sizeof v) std::memcpy(&v, m_.data() + at_, sizeof v);
    at_ = std::min(m_.size(), at_ + sizeof v);
    return v;
  }
  std::string Text() {
    const size_t n = size_t(std::min<uint64_t>(U64(), m_.size() - at_));
    std::string s(m_.substr(at_, n));
    at_ += n;
    return s;
  }

 private:
  std::string_view m_;
  size_t at_ = 1;  // after the kind
};

std::string Pack(size_t index, const TBatchReport& r) {
  Message m('R');
  m.Put(index);
  for (int v : {r.written, r.failed, r.skipped, r.refused, r.dropped, r.unsynced}) m.Put(uint64_t(int64_t(v)));
  return m.Put(r.out).Put(r.err).Bytes();
}

size_t Unpack(std::string_view bytes, TBatchReport& r) {
  Reader in(bytes);
  const size_t index = size_t(in.U64());
  for (int* v : {&r.written, &r.failed, &r.skipped, &r.refused, &r.dropped, &r.unsynced}) *v = int(int64_t(in.U64()));
  r.out = in.Text();
  r.err = in.Text();
  return index;
}

// What an input's models were about to become when its worker told it.
struct Placing {
  std::string target, tmp, identity;  // identity: the temporary's, which the target has once renamed
};

// Converts the inputs of the lists next gives, in order, each list's names
// decided apart from the others' (they never meet), the models of all
// committed in groups; each input's report goes to done once its models are
// committed.
void ConvertLists(const std::vector<TBatchInput>& inputs, const TBatchOptions& o, const BatchRender& render,
                  const std::function<const std::vector<size_t>*()>& next,
                  const std::function<void(size_t, TBatchReport&&)>& done,
                  const std::function<void(const std::vector<TModelPlacing>&)>& placing) {
  TConvertOptions conv = o.convert;
  std::map<size_t, TBatchReport> reports;  // of the inputs read and not yet committed
  TConvertBatch batch(conv);
  batch.placing = placing;
  bool stopped = false;
  while (const std::vector<size_t>* list = next()) {
    TWrittenNames written;
    conv.written = &written;
    for (size_t i : *list) {
      if (o.before && !o.before(i)) {
        stopped = true;
        break;
      }
      conv.outFolder = inputs[i].folder;
      batch.Add(
          inputs[i].file,
          [&, i](const TConvertEvent& e) {
            TBatchReport& r = reports[i];
            if (e.kind == TConvertEvent::SystemSaved && e.unsynced) ++r.unsynced;
            if (e.kind == TConvertEvent::FileDone) {
              r.written = e.counts.written;
              r.failed = e.counts.failed;
              r.skipped = e.counts.skipped;
              r.refused = e.counts.read.status > 0 ? 0 : 1;
              r.dropped = e.counts.read.status > 0 ? int(e.dropped.size()) : 0;
            }
            if (render) render(inputs[i], e, r);
            if (e.kind != TConvertEvent::FileDone) return;
            TBatchReport whole = std::move(r);
            reports.erase(i);
            done(i, std::move(whole));
          },
          i);
    }
    if (stopped) break;
  }
  batch.Commit();
}

}  // namespace

int BatchJobs(const std::vector<TBatchInput>& inputs, const TBatchOptions& o, TWords* why) {
  const int processors = ProcessorCount();
  const int asked = o.jobs > 0 ? o.jobs : processors;
  const size_t units = Units(inputs).size();
  const int jobs = int(std::max<size_t>(1, std::min<size_t>({size_t(asked), size_t(processors), units})));
  if (why && jobs < asked) {
    // Named after the -j given; without one, after the processors it would have used.
    const std::string k = std::to_string(jobs);
    const std::string en = o.jobs > 0 ? "-j " + std::to_string(asked) + ": " : "";
    const std::string ru = o.jobs > 0 ? "-j " + std::to_string(asked) + ": " : "";
    const std::string processes = k + (jobs == 1 ? " process" : " processes");
    if (jobs == int(units) && int(units) < processors)
      *why = {en + processes + ", one for each group of inputs whose models' names may meet" +
                  (o.jobs > 0 ? "" : " (of " + std::to_string(processors) + " processors)"),
              ru + "процессов " + k + ", по одному на группу входов, имена моделей которых могут совпасть" +
                  (o.jobs > 0 ? "" : " (процессоров " + std::to_string(processors) + ")")};
    else
      *why = {en + processes + ", one a processor: more would only wait",
              ru + "процессов " + k + ", по одному на процессор: больше лишь ждали бы"};
  }
  return jobs;
}

TBatchTotals RunBatch(const std::vector<TBatchInput>& inputs, const TBatchOptions& o, const BatchRender& render,
                      const BatchLost& lost, const BatchEmit& emit) {
  TBatchTotals totals;
  // Every input's model folder, made and rid of what killed runs left there,
  // before any model is written.
  std::vector<std::string> folders;
  {
    std::set<std::string> seen;
    for (const TBatchInput& in : inputs) {
      const std::string folder = ModelFolder(in);
      if (!seen.insert(folder).second) continue;
      folders.push_back(folder);
      if (o.convert.dryRun) continue;
      if (o.makeFolders && !in.folder.empty()) MakeFolders(in.folder);
      // Held for the run: a folder replaced by a link meanwhile is not written through.
      if (folders.size() <= kPinnedFoldersMax) PinFolder(folder);
      RemoveStaleTemporaries(folder);
    }
  }
  struct Unpin {
    ~Unpin() { UnpinFolders(); }
  } unpin;

  // The reports in input order, whoever converted what.
  std::map<size_t, TBatchReport> waiting;
  size_t printed = 0;
  auto deliver = [&](size_t i, TBatchReport&& r) {
    waiting.emplace(i, std::move(r));
    for (auto it = waiting.begin(); it != waiting.end() && it->first == printed; it = waiting.erase(it), ++printed) {
      totals.Add(it->second);
      emit(it->first, std::move(it->second));
    }
  };

  const std::vector<std::vector<size_t>> units = Units(inputs);
  const int jobs = BatchJobs(inputs, o);
  bool parallel = false;
  if (jobs > 1 && !o.before) {
    std::vector<TWorkerEnd> ends;
    std::map<size_t, std::vector<Placing>> placed;  // of inputs not yet reported
    parallel = RunWorkerProcesses(
        jobs, units.size(),
        [&](const WorkerClaim& claim, const WorkerSend& sendAlone) {
          // The group's clock may tell placings while reports are sent.
          std::mutex one;
          auto send = [&](const std::string& m) {
            std::lock_guard<std::mutex> hold(one);
            sendAlone(m);
          };
          ConvertLists(
              inputs, o, render,
              [&]() -> const std::vector<size_t>* {
                size_t u;
                return claim(u) ? &units[u] : nullptr;
              },
              [&](size_t i, TBatchReport&& r) { send(Pack(i, r)); },
              [&](const std::vector<TModelPlacing>& placings) {
                Message m('P');
                m.Put(placings.size());
                for (const TModelPlacing& p : placings) m.Put(p.tag).Put(p.target).Put(p.tmp).Put(FileIdentity(p.tmp));
                send(m.Bytes());
              });
        },
        [&](std::string_view m) {
          if (m.empty()) return;
          if (m[0] == 'P') {
            Reader in(m);
            for (uint64_t n = in.U64(); n > 0; --n) {
              const size_t i = size_t(in.U64());
              Placing p;
              p.target = in.Text();
              p.tmp = in.Text();
              p.identity = in.Text();
              placed[i].push_back(std::move(p));
            }
            return;
          }
          TBatchReport r;
          const size_t i = Unpack(m, r);
          placed.erase(i);
          if (i < inputs.size()) deliver(i, std::move(r));
        },
        &ends);
    if (parallel) {
      // A worker that ended before its work was done: its temporaries go,
      // and an input it took and never reported is told as the disk has it.
      std::string how;
      for (const TWorkerEnd& e : ends) {
        if (e.how.empty()) continue;
        how = e.how;
        for (const std::string& folder : folders) RemoveTemporariesOf(folder, e.pid);
      }
      for (size_t i = 0; i < inputs.size(); ++i) {
        if (printed > i || waiting.count(i)) continue;
        TLostInput l;
        l.how = how;
        for (const Placing& p : placed[i]) {
          const std::string now = FileIdentity(p.target);
          (!now.empty() && now == p.identity ? l.written : l.notWritten).push_back(p.target);
        }
        TBatchReport r;
        r.lost = 1;
        r.written = int(l.written.size());
        r.failed = int(l.notWritten.size());
        r.refused = l.written.empty() && l.notWritten.empty() ? 1 : 0;
        if (lost) lost(inputs[i], l, r);
        deliver(i, std::move(r));
      }
    }
  }
  if (!parallel) {
    std::vector<size_t> all(inputs.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    bool given = false;
    ConvertLists(inputs, o, render, [&]() { return given ? nullptr : (given = true, &all); }, deliver, nullptr);
  }
  return totals;
}

}  // namespace zmx
