/*
 * Converts lens files in two stages, so that many files share one commit. Add reads a file into
 * the global ZmxSystems, builds the bytes of each system's model in memory and hands them to
 * group_; Commit has the group renamed into place and only then replays the stored results to the
 * callbacks. Between the stages the files wait in files_, and inGroup_ ties each pending temporary
 * to its model by index. The pending state is shared under lock_ with a clock thread, which may
 * commit a group but reports nothing itself.
 */
#include "zmxwrk/output/Convert.h"

#include <new>

#include "base/CText.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx {

// The table is built at the first call and lives until the program ends, so pointers and
// references to its entries can be kept. The front entry is the default that other code here falls
// back on.
const std::vector<TWriter>& Writers() {
  static const std::vector<TWriter> writers = {
      {"lnz", ".LNZ", "model", BuildLnz},
      {"vsg", ".VSG", "group", BuildGroup},
  };
  return writers;
}

TResult TWriter::Save(const TZmxSystem& system, const std::string& path) const {
  return SaveModel(system, path, build);
}

const TWriter* FindWriter(std::string_view key) {
  for (const TWriter& w : Writers())
    if (EqualsNoCase(key, w.name) || EqualsNoCase(key, w.ext)) return &w;
  return nullptr;
}

const TWriter& WriterForPath(std::string_view path) {
  const TWriter* w = FindWriter(SplitPath(FileNameOf(path)).ext);
  return w ? *w : Writers().front();
}

// FolderKey is worked out once for each spelling of a folder. The returned reference stays valid
// through later insertions, because a std::map does not move its elements.
const std::string& TWrittenNames::FolderKeyOf(const std::string& folder) {
  auto it = folderKeys_.find(folder);
  if (it == folderKeys_.end()) it = folderKeys_.emplace(folder, FolderKey(folder)).first;
  return it->second;
}

// Must build its key exactly as Add does. The newline keeps folder and name apart, so that two
// different pairs cannot run together into one key.
bool TWrittenNames::Has(const std::string& path) {
  return keys_.count(FolderKeyOf(std::string(FolderOf(path))) + '\n' + UpperFileName(FileNameOf(path))) != 0;
}
void TWrittenNames::Add(const std::string& path) {
  keys_.insert(FolderKeyOf(std::string(FolderOf(path))) + '\n' + UpperFileName(FileNameOf(path)));
}

TConvertBatch::TConvertBatch(const TConvertOptions& options) : o_(options) {}

TConvertBatch::~TConvertBatch() {
  Commit();
  {
    // Set under the lock, or the clock could test ending_, miss the notification and then wait
    // with nobody left to wake it, which would hang the join.
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  if (clock_.joinable()) clock_.join();
}

// Holds lock_ except while waiting, so Add and Commit block during a commit made here. Each wake
// goes round the loop and tests the size and the due time afresh, which makes a spurious or late
// wake harmless.
void TConvertBatch::Clock() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!ending_) {
    if (group_.Size() == 0) {
      wake_.wait(hold);
      continue;
    }
    const auto due = groupStart_ + groupWait;
    if (std::chrono::steady_clock::now() >= due) {
      CommitGroup();
      clockCommitted_ = true;  // the next Add reports its files
    } else {
      wake_.wait_until(hold, due);
    }
  }
}

TConvertEvent TConvertBatch::Event(TConvertEvent::Kind kind, const File& f) const {
  TConvertEvent e;
  e.kind = kind;
  e.file = f.path;
  e.result = f.counts.read;
  e.dropped = f.dropped;
  e.missingCatalogs = f.missing;
  e.tag = f.tag;
  return e;
}

void TConvertBatch::Read(File& f) {
  // The catalogs the file names that the resolver cannot give, each once.
  std::set<std::string> missing;
  CatalogResolver watch;
  if (o_.catalogs)
    watch = [&](TMatTabList** list, const std::string& name) {
      // The resolver is given the end of the list, so a pointer still null after the call means
      // that it appended nothing. Names are compared in upper case: "abc" and then "ABC" are
      // listed once, as "abc".
      TMatTabList** tail = list;
      while (*tail) tail = &(*tail)->FNext;
      o_.catalogs(tail, name);
      if (!*tail && missing.insert(UpperAscii(name)).second) f.missing.push_back(name);
    };
  try {
    f.counts.read = ReadLensInput(f.path, watch, &f.dropped);
  } catch (const std::bad_alloc&) {
    // One input too large for the memory left: refused with words, and the
    // batch goes on with what the release gives back.
    ReleaseSystems();
    f.dropped.clear();
    f.counts.read = {ResultSource::Lens, int(ZmxResult::NoMemory), 0, -1, "not enough memory to read it"};
    f.counts.read.detailRu = "не хватает памяти, чтобы его прочитать";
  }
}

void TConvertBatch::Add(const std::string& path, ConvertCallback report, size_t tag) {
  bool commit;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Decided under the lock but carried out after it is released, since Commit takes the same
    // non-recursive mutex. After a commit by the clock the group may be empty while its files
    // still wait to be reported, hence the flag.
    commit = clockCommitted_ || group_.Size() >= kGroupModels || files_.size() >= kGroupFiles ||
             (group_.Size() > 0 && std::chrono::steady_clock::now() - groupStart_ > groupWait);
  }
  if (commit) Commit();
  ReleaseSystems();
  File f;
  f.path = path;
  f.report = std::move(report);
  f.tag = tag;
  Read(f);  // unlocked: the group's clock may commit meanwhile
  if (f.report) f.report(Event(TConvertEvent::FileRead, f));
  std::lock_guard<std::mutex> hold(lock_);
  files_.push_back(std::move(f));
  // A file without systems stays in files_ all the same, so that its FileDone comes in its turn.
  if (files_.back().counts.read.status <= 0 || !ZmxSystems) return;
  try {
    AddModels(files_.size() - 1);
  } catch (const std::bad_alloc&) {
    ReleaseSystems();
    // FileRead has already gone out with the earlier result, so this refusal reaches the caller
    // through FileDone.
    File& g = files_.back();
    g.counts.read = {ResultSource::Lens, int(ZmxResult::NoMemory), 0, -1, "not enough memory to convert it"};
    g.counts.read.detailRu = "не хватает памяти, чтобы его преобразовать";
  }
}

// Runs with lock_ held. The file is passed and remembered by index because files_ may reallocate
// as later files are added.
void TConvertBatch::AddModels(size_t file) {
  File& f = files_[file];
  const TWriter& writer = o_.writer ? *o_.writer : Writers().front();
  const std::string folder = o_.outFolder.empty() ? std::string(FolderOf(f.path)) : o_.outFolder;
  const bool several = ZmxSystems->FNext != nullptr;
  const std::string ext = o_.ext.empty() ? std::string(writer.ext) : o_.ext;
  // A model is numbered by its design's place among those the file keeps,
  // whatever became of the others, so that a name always means one design.
  int place = 0;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext, ++place) {
    Model m;
    m.systemName = s->FName;
    m.design = s->FDesign;
    m.warnings = s->FWarnings;
    for (const TZmxSurf* p = s->FSurfaces; p; p = p->FNext)
      if (p->FBestConic.departure >= 0) m.fitted.push_back(FittedConicWords(p->FIndex, p->FBestConic, p->FShape));
    m.target = OutputName(folder, f.path, *s, several, place, ext);
    if (o_.written && o_.written->Has(m.target)) {
      // Given to an earlier model of this run: the next free name of the ~N~ scheme.
      m.renamedFrom = m.target;
      // The search starts at the design's own place and forces the numbered form: a taken name at
      // place 2 tries 2, then 3, then 4, until one is free.
      for (int k = place; o_.written->Has(m.target) && k < place + 100000; ++k)
        m.target = OutputName(folder, f.path, *s, true, k, ext);
    }
    // Taken whether it is then written, kept or fails, so that no later model
    // of the run gets it either.
    if (o_.written) o_.written->Add(m.target);
    std::string bytes;
    if (o_.noClobber && Sys().FileAttributes(m.target)) {
      m.skipped = true;
      m.result = {ResultSource::Model, 0, 0, -1, "it exists"};
    } else {
      m.result = BuildModel(*s, m.target, writer.build, bytes);
      // Proven before it joins the group, so that a refused model never gets a temporary. In a dry
      // run the model is still built and proven, and counts as written.
      if (m.result.status > 0 && (o_.verify || o_.maxSpotChange >= 0)) Prove(*s, bytes, m);
      if (!o_.dryRun && m.result.status > 0) {
        // A file of more designs than a group holds commits along the way.
        if (group_.Size() >= kGroupModels) CommitGroup();
        m.inGroup = group_.Add(m.target, bytes, &m.result.detail);
        if (!m.inGroup) m.result.status = int(SaveResult::CannotWrite);
        if (m.inGroup) {
          // The size is the index this model gets when it is pushed below; no commit can come
          // between, as the lock is held.
          inGroup_.push_back({file, f.models.size()});
          // The first model of a group starts its waiting time and wakes the clock, which sleeps
          // without a limit while the group is empty. The thread itself is made once, at the first
          // model ever added.
          if (group_.Size() == 1) {
            groupStart_ = std::chrono::steady_clock::now();
            if (!clock_.joinable()) clock_ = std::thread([this] { Clock(); });
            wake_.notify_all();
          }
        }
      }
    }
    f.models.push_back(std::move(m));
  }
}

void TConvertBatch::Prove(const TZmxSystem& s, const std::string& bytes, Model& m) const {
  auto v = std::make_shared<TVerification>(VerifyModel(s, bytes));
  v->ForgetRays();  // the figures are reported; the rays would only fill memory until the commit
  if (o_.maxSpotChange >= 0 && v->Refused(o_.maxSpotChange)) {
    const TWords why = v->RefusalWords(o_.maxSpotChange);
    m.result = {ResultSource::Model, int(SaveResult::RefusedByTrace), 0, -1, why.english};
    m.result.detailRu = why.russian;
  }
  // Kept for a refused model too, so that its event can show the figures behind the refusal.
  m.verify = std::move(v);
}

void TConvertBatch::CommitGroup() {
  if (group_.Size() == 0) return;
  std::function<void(const std::vector<TReplaceGroup::TPlacing>&)> tell;
  // Called with lock_ held, so placing must not call Add or Commit on this batch.
  if (placing)
    tell = [&](const std::vector<TReplaceGroup::TPlacing>& flushed) {
      std::vector<TModelPlacing> told;
      size_t k = 0;
      for (const TReplaceGroup::TPlacing& p : flushed) {
        // The group's files in the order added: the k-th pending one whose target this is.
        while (k < inGroup_.size() && files_[inGroup_[k].first].models[inGroup_[k].second].target != p.path) ++k;
        told.push_back({k < inGroup_.size() ? files_[inGroup_[k].first].tag : 0, p.path, p.tmp});
      }
      placing(told);
    };
  std::vector<TReplaceGroup::TOutcome> outcomes = group_.Commit(tell);
  // Outcomes are matched to inGroup_ by position, so both must keep the order in which the models
  // were added.
  for (size_t k = 0; k < outcomes.size(); ++k) {
    Model& m = files_[inGroup_[k].first].models[inGroup_[k].second];
    if (!outcomes[k].replaced) m.result = {ResultSource::Model, int(SaveResult::CannotWrite), 0, -1, outcomes[k].why};
    else if (outcomes[k].unsynced) m.unsynced = true, m.result.detail = outcomes[k].why;
  }
  inGroup_.clear();
}

void TConvertBatch::Commit() {
  std::vector<File> files;
  {
    std::lock_guard<std::mutex> hold(lock_);
    CommitGroup();
    clockCommitted_ = false;
    // Taken out under the lock and reported after it, so that a slow callback does not hold up the
    // clock.
    files.swap(files_);
  }
  for (File& f : files) {
    for (Model& m : f.models) {
      // Tested first, because a kept file has status 0 and would otherwise count as failed.
      if (m.skipped) ++f.counts.skipped;
      else if (m.result.status > 0) ++f.counts.written;
      else ++f.counts.failed;
      if (!f.report) continue;
      TConvertEvent e = Event(TConvertEvent::SystemSaved, f);
      e.result = m.result;
      e.systemName = m.systemName;
      e.target = m.target;
      e.skipped = m.skipped;
      e.unsynced = m.unsynced;
      e.renamedFrom = m.renamedFrom;
      e.design = m.design;
      e.fitted = m.fitted;
      e.warnings = m.warnings;
      e.verify = m.verify;
      f.report(e);
    }
    if (!f.report) continue;
    TConvertEvent e = Event(TConvertEvent::FileDone, f);
    e.counts = f.counts;
    f.report(e);
  }
}

TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& o, const ConvertCallback& report) {
  TConvertResult r;
  TConvertBatch batch(o);
  batch.Add(path, [&](const TConvertEvent& e) {
    if (e.kind == TConvertEvent::FileDone) r = e.counts;
    else if (report) report(e);
  });
  // Called explicitly because FileDone fills r: left to the destructor, the commit would come only
  // after the return value had been made.
  batch.Commit();
  return r;
}

}  // namespace zmx
