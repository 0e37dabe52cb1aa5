#include "zmxwrk/output/Convert.h"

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

const std::string& TWrittenNames::FolderKeyOf(const std::string& folder) {
  auto it = folderKeys_.find(folder);
  if (it == folderKeys_.end()) it = folderKeys_.emplace(folder, FolderKey(folder)).first;
  return it->second;
}

bool TWrittenNames::Has(const std::string& path) {
  return keys_.count(FolderKeyOf(std::string(FolderOf(path))) + '\n' + UpperFileName(FileNameOf(path))) != 0;
}
void TWrittenNames::Add(const std::string& path) {
  keys_.insert(FolderKeyOf(std::string(FolderOf(path))) + '\n' + UpperFileName(FileNameOf(path)));
}

void TConvertBatch::Add(const std::string& path, ConvertCallback report) {
  const auto now = std::chrono::steady_clock::now();
  if (group_.Size() >= kGroupModels || files_.size() >= kGroupFiles ||
      (!files_.empty() && now - groupStart_ > std::chrono::seconds(kGroupSeconds)))
    Commit();
  if (files_.empty()) groupStart_ = now;
  const TWriter& writer = o_.writer ? *o_.writer : Writers().front();
  ReleaseSystems();
  files_.push_back({path, std::move(report), {}, {}, {}});
  File& f = files_.back();
  f.counts.read = ReadLensInput(path, o_.catalogs, &f.dropped);
  if (f.report) f.report({TConvertEvent::FileRead, f.path, f.counts.read, f.dropped, {}, {}, false, {}, nullptr, 0, {}});
  if (f.counts.read.status <= 0 || !ZmxSystems) return;
  const std::string folder = o_.outFolder.empty() ? std::string(FolderOf(path)) : o_.outFolder;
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
      if (p->FBestConic.departure >= 0) m.fitted.push_back(FittedConicWords(p->FIndex, p->FBestConic));
    m.target = OutputName(folder, path, *s, several, place, ext);
    if (o_.written && o_.written->Has(m.target)) {
      // Given to an earlier model of this run: the next free name of the ~N~ scheme.
      m.renamedFrom = m.target;
      for (int k = place; o_.written->Has(m.target) && k < place + 100000; ++k)
        m.target = OutputName(folder, path, *s, true, k, ext);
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
      if (!o_.dryRun && m.result.status > 0) {
        // A file of more designs than a group holds commits along the way.
        if (group_.Size() >= kGroupModels) CommitGroup();
        m.inGroup = group_.Add(m.target, bytes, &m.result.detail);
        if (!m.inGroup) m.result.status = int(SaveResult::CannotWrite);
        if (m.inGroup) inGroup_.push_back({files_.size() - 1, f.models.size()});
      }
    }
    f.models.push_back(std::move(m));
  }
}

void TConvertBatch::CommitGroup() {
  std::vector<TReplaceGroup::TOutcome> outcomes = group_.Commit();
  for (size_t k = 0; k < outcomes.size(); ++k) {
    Model& m = files_[inGroup_[k].first].models[inGroup_[k].second];
    if (!outcomes[k].replaced) m.result = {ResultSource::Model, int(SaveResult::CannotWrite), 0, -1, outcomes[k].why};
  }
  inGroup_.clear();
}

void TConvertBatch::Commit() {
  CommitGroup();
  std::vector<File> files;
  files.swap(files_);
  for (File& f : files) {
    for (Model& m : f.models) {
      if (m.skipped) ++f.counts.skipped;
      else if (m.result.status > 0) ++f.counts.written;
      else ++f.counts.failed;
      if (f.report)
        f.report({TConvertEvent::SystemSaved, f.path, m.result, f.dropped, m.systemName, m.target, m.skipped,
                  m.renamedFrom, nullptr, m.design, m.fitted, m.warnings});
    }
    if (f.report) f.report({TConvertEvent::FileDone, f.path, f.counts.read, f.dropped, {}, {}, false, {}, &f.counts, 0, {}});
  }
}

TConvertResult ConvertLensFile(const std::string& path, const TConvertOptions& o, const ConvertCallback& report) {
  TConvertResult r;
  TConvertBatch batch(o);
  batch.Add(path, [&](const TConvertEvent& e) {
    if (e.kind == TConvertEvent::FileDone) r = *e.counts;
    else if (report) report(e);
  });
  batch.Commit();
  return r;
}

}  // namespace zmx
