#include "app/window/WindowState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "app/window/WindowTexts.h"
#include "base/CText.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/State.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/archives/LensInput.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Material.h"
#include "zmxwrk/output/Batch.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/LnzWriter.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/output/Verify.h"

namespace zmx {

namespace {

std::string Number(long long n) { return std::to_string(n); }

// The label text of a reader's failure: its words, or the code's number
// when no words are known. A container's refusal is told as zmxconv tells
// it: the reader, its code and words, where reading stopped, the limit broken.
std::string ReadErrorText(const TResult& r) {
  if (r.FromContainer()) return texts::kError + NamedResultText(r, Language::Russian);
  const char* words = r.Describe(Language::Russian);
  return *words ? std::string(texts::kError) + words : std::string(texts::kOpenError) + Number(-r.status);
}

// Every dropped design, one a line.
std::string ReasonsText(const std::vector<TDropReason>& dropped) {
  std::string text;
  for (const TDropReason& d : dropped) {
    if (!text.empty()) text += "\n";
    // With the code's words, as zmxconv gives them: the bold error line
    // above may be too short for them.
    text += DropReasonText(d);
  }
  return text;
}

// The words of a failed write: the code's, and the system's reason.
std::string WriteErrorText(const TResult& saved) {
  std::string text = saved.Describe(Language::Russian);
  if (text.empty()) text = texts::kNotCreated;
  if (!saved.detail.empty()) text += " (" + saved.detail + ")";
  return text;
}

// What the trace tells of a system for the information line: its focal
// length, and how much its spot grows where a conic was fitted.
std::string OpticsText(const TZmxSystem& s) {
  const TVerification v = VerifyModel(s, BuildLnz(s, "M", nullptr));
  std::string text;
  const double efl = v.design.paraxial.efl;
  // None where the design's surfaces could not even be set up for the trace.
  if (v.design.paraxial.lastFace > 0 && std::isfinite(efl))
    text += texts::kFocalLength + FormatF(efl, 0, 2) + texts::kMillimetres;
  if (!v.design.fitted.empty() && std::isfinite(v.spotChange))
    text += texts::kSpotWithConic + std::string(v.spotChange > 0 ? "+" : "") + FormatF(v.spotChange, 0, 1) +
            texts::kMicrometres;
  return text;
}

}  // namespace

std::string FromLens(const std::string& bytes) {
  std::string s = Cp1251ToUtf8(bytes);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::string DropReasonText(const TDropReason& d, bool withWords) {
  std::string text = texts::kDesign + Number(d.design);
  if (!d.name.empty()) text += " «" + FromLens(d.name) + "»";
  if (d.line > 0) text += std::string(", ") + texts::kLine + Number(d.line);
  text += ": " + FromLens(d.TextIn(Language::Russian));
  const char* words = Describe(ResultSource::Lens, d.code, Language::Russian);
  if (withWords && *words && d.code < 0) text += std::string(" (") + words + ")";
  return text;
}

TWindowState::TWindowState() { Label5 = texts::kDesignCaption; }

TWindowState::~TWindowState() { ClearDrawList(); }

void TWindowState::Refresh(bool input) {
  if (Pump) Pump(input);
}

// --- start-up ------------------------------------------------------------------

void TWindowState::LoadCatalogs(const std::string& folder, const std::string& coefficients) {
  // The systems point at the catalogs' materials: they go first.
  FSelSystem = nullptr;
  ClearDrawList();
  Items.clear();
  ComboVisible = false;
  FListBusy = true;
  dropped_.clear();
  FreeProcessChains();
  FGlassCatDir = folder;
  LoadCatalogFolder(FGlassCatDir);
  const size_t n = CountMaterials(CatalogMaterials);
  Label5 = n == 0 ? std::string(texts::kNoCatalogs) : texts::kCatalogsLoaded + Number(long(n)) + texts::kMaterials;
  ApplyModelCoefficients(coefficients);
}

// --- browsing and selection ----------------------------------------------------

void TWindowState::FileListBox1Click(const std::string& file) {
  FListBusy = true;
  Label1 = file;
  ComboVisible = false;
  Items.clear();
  ItemIndex = -1;
  Label2 = texts::kLoading;
  Button3Enabled = false;
  Button2Enabled = false;
  ClearDrawList();
  // The status and the empty view are shown before the file is read; the
  // user's input waits, so no other file is read meanwhile.
  Refresh();
  FSavedModel.clear();
  dropped_.clear();
  if (file.empty()) {
    Label2.clear();
    Label3.clear();
    Label4.clear();
    return;
  }
  FSelSystem = nullptr;
  ReleaseSystems();
  const TResult read = ReadLensInput(file, FolderCatalogs(FGlassCatDir), &dropped_);
  if (read.Failed()) {
    Label4.clear();
    Label2 = ReadErrorText(read);
    // A container's whole refusal is longer than the bold line: the notes'
    // place shows it wrapped, as it does a design's reasons.
    Label3 = read.FromContainer() ? NamedResultText(read, Language::Russian) : ReasonsText(dropped_);
    return;
  }
  if (!ZmxSystems) {
    Label4.clear();
    Label2 = texts::kNoModel;
    Label3 = ReasonsText(dropped_);
    return;
  }
  Label2.clear();
  Refresh();
  Label3.clear();
  Label4.clear();
  ListSystems();
  FListBusy = false;
  ComboBox1Change(ItemIndex);
}

void TWindowState::ListSystems() {
  // The designs in their places in the file: those kept, numbered as the
  // file has them, and between them those dropped.
  std::set<int> droppedPlaces;
  for (const TDropReason& d : dropped_)
    if (d.design >= 1) droppedPlaces.insert(d.design);
  auto itemText = [](int number, const std::string& name) {
    return name.empty() ? texts::kSystemNo + Number(number) : Number(number) + ": " + FromLens(name);
  };
  std::vector<std::pair<int, TListItem>> placed;
  int place = 0;
  for (TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    do ++place;
    while (droppedPlaces.count(place));
    placed.push_back({place, {itemText(place, s->FName), s, -1}});
  }
  for (size_t k = 0; k < dropped_.size(); ++k) {
    const int at = dropped_[k].design;
    // A design of no known place comes last.
    placed.push_back({at >= 1 ? at : INT_MAX, {itemText(at, dropped_[k].name) + texts::kDroppedItem, nullptr, int(k)}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& p : placed) Items.push_back(std::move(p.second));
  // The first system kept is chosen.
  ItemIndex = 0;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].system) {
      ItemIndex = int(i);
      break;
    }
  ComboVisible = true;
}

void TWindowState::ComboBox1Change(int index) {
  FSelSystem = nullptr;
  Button3Enabled = false;
  if (FListBusy) return;
  ClearDrawList();
  ItemIndex = index;
  if (!ComboVisible || Items.empty() || index < 0 || index >= int(Items.size()) || !ZmxSystems) {
    Button2Enabled = false;
    BuildDrawList();
    return;
  }
  const TListItem& item = Items[size_t(index)];
  if (!item.system) {
    const TDropReason& d = dropped_[size_t(item.dropped)];
    const char* words = Describe(ResultSource::Lens, d.code, Language::Russian);
    Label4 = texts::kDesignDropped + std::string(*words ? words : texts::kNoModel);
    Label3 = DropReasonText(d, false);
    Button2Enabled = false;
    BuildDrawList();
    return;
  }
  TZmxSystem* s = item.system;
  if (Items.size() == 1 && !s->FNext && s == ZmxSystems) {
    // A single system is named in the bold label instead of the list.
    ComboVisible = false;
    Label2 = FromLens(s->FName);
  }
  const size_t n = CountBodies(*s);
  Label3 = FromLens(s->FNotes);
  // What the model's user should know of it goes under the notes.
  for (const TWords& w : s->FWarnings)
    Label3 += (Label3.empty() ? "" : "\n") + std::string(texts::kWarning) + w.In(Language::Russian);
  // So is each asphere written as the conic that fits it best.
  for (const TZmxSurf* p = s->FSurfaces; p; p = p->FNext)
    if (p->FBestConic.departure >= 0)
      Label3 += (Label3.empty() ? "" : "\n") + std::string(texts::kWarning) +
                FittedConicWords(p->FIndex, p->FBestConic, p->FShape).In(Language::Russian);
  if (n == 0) {
    Label4 = texts::kNoBodies;
    Button2Enabled = false;
    BuildDrawList();
    return;
  }
  double zmin = 0, zmax = 0, rmax = 0;
  const int count = GetExtents(*s, zmin, zmax, rmax);
  Label4 = InfoLine(n, count, zmin, zmax, rmax) + OpticsText(*s);
  Button2Enabled = true;
  FSelSystem = s;
  BuildDrawList();
}

TOpenAction TWindowState::FileListBox1DblClick(const std::string& file) const {
  TOpenAction a;
  if (file.empty()) return a;
  if (!ZemaxProgram.empty()) {
    a.kind = TOpenAction::Program;
    a.command = Sys().WindowsProgramCommand(ZemaxProgram, file);
    return a;
  }
  a.kind = TOpenAction::Desktop;
  a.file = file;
  return a;
}

// --- one system ------------------------------------------------------------------

bool TWindowState::Button2Proposal(const std::string& chosen, std::string& folder, std::string& name) const {
  if (!FSelSystem || chosen.empty()) return false;
  PathParts p = SplitPath(chosen);
  folder = p.drive + p.folder;
  if (!FStartDir.empty()) {
    folder = FStartDir;
    AddTrailingSeparator(folder, Sys().DriveRoot());
  }
  if (p.name.empty()) return false;
  const bool several = FSelSystem != ZmxSystems || ZmxSystems->FNext;
  name = DefaultModelName(p.name, *FSelSystem, several);
  return true;
}

void TWindowState::Button2Chosen(const std::string& target) {
  if (target.empty()) return;
  PathParts t = SplitPath(target);
  if (!t.name.empty()) {
    FStartDir = t.drive + t.folder;
    AddTrailingSeparator(FStartDir, Sys().DriveRoot());
  }
  const std::string path = JoinPath(t);
  // A dialog answered while a file was read may have left no system.
  TResult saved{ResultSource::Model, int(SaveResult::CannotWrite)};
  if (FSelSystem) saved = WriterForPath(path).Save(*FSelSystem, path);
  if (saved.Failed()) {
    Label4 = texts::kNotCreated + (saved.detail.empty() ? std::string() : "\n(" + saved.detail + ")");
  } else {
    Label4 = texts::kSaved;
    FSavedModel = path;
    Button3Enabled = true;
  }
  Button2Enabled = false;
}

// --- all files ---------------------------------------------------------------------

bool TWindowState::AllFilesBegin(const std::string& folder, const std::vector<std::string>& items) {
  runFolder_ = folder;
  AddTrailingSeparator(runFolder_, Sys().DriveRoot());
  runItems_ = items;
  FSelSystem = nullptr;
  ReleaseSystems();
  dropped_.clear();
  ComboVisible = false;
  Items.clear();
  ItemIndex = -1;
  Label1 = texts::kAllFiles;
  Label2.clear();
  Label3.clear();
  Label4.clear();
  ClearDrawList();
  Refresh();
  total_ = 0;
  filesDone_ = 0;
  problems_.clear();
  stopRequested_ = stopped_ = ran_ = false;
  outFolder_.clear();
  return !runItems_.empty() && !FStartDir.empty();
}

void TWindowState::AddProblem(const std::string& file, const std::string& target, const std::string& reason) {
  problems_.push_back({file, target, reason});
}

void TWindowState::AllFilesRun(const std::string& chosen) {
  std::string ext = SplitPath(FileNameOf(chosen)).ext;
  if (ext.empty()) ext = ".LNZ";
  outFolder_ = std::string(FolderOf(chosen));
  if (!chosen.empty()) AddTrailingSeparator(outFolder_, Sys().DriveRoot());

  // The command line's batch, in this process: the folder rid of what killed
  // runs left, no model of the run replacing another, the models committed in groups.
  std::vector<TBatchInput> inputs;
  for (const std::string& item : runItems_) {
    const std::string path = runFolder_ + item;
    if (!item.empty() && FileExists(path)) inputs.push_back({path, path, outFolder_});
  }
  TBatchOptions o;
  o.convert.catalogs = FolderCatalogs(FGlassCatDir);
  o.convert.writer = EqualsNoCase(ext, ".VSG") ? FindWriter("vsg") : FindWriter("lnz");
  o.convert.ext = ext;
  o.jobs = 1;
  const size_t count = runItems_.size();
  std::vector<size_t> place(inputs.size());  // each input's place among the items, from 1
  for (size_t i = 0, k = 0; i < runItems_.size() && k < inputs.size(); ++i)
    if (runFolder_ + runItems_[i] == inputs[k].file) place[k++] = i + 1;
  std::map<size_t, int> here;  // models written of each input
  o.before = [&](size_t i) {
    if (stopRequested_) {
      stopped_ = true;
      return false;
    }
    filesDone_ = int(place[i]);
    Label1 = texts::kFile + Number(long(place[i])) + texts::kOf + Number(long(count)) + ": " + inputs[i].file;
    Label2 = texts::kLoading;
    Refresh(true);  // a stop asked for meanwhile ends the run after this file
    return true;
  };
  auto render = [&](const TBatchInput& in, const TConvertEvent& e, TBatchReport&) {
    const std::string& path = in.file;
    if (e.kind == TConvertEvent::FileRead) {
      const int n = e.result.status;
      if (n <= 0 || !ZmxSystems) {
        std::string reason = e.result.Failed() ? ReadErrorText(e.result) : std::string(texts::kNoModel);
        const std::string why = ReasonsText(e.dropped);
        AddProblem(path, "", why.empty() ? reason : reason + "\n" + why);
        Label3 = texts::kPreviousFile + path + texts::kNotLoaded;
      } else {
        for (const TDropReason& d : e.dropped) AddProblem(path, "", DropReasonText(d));
        Label2 = texts::kLoadedThere + Number(n) + texts::kModels;
        Label3 = texts::kPreviousFile + path + texts::kThereWere + Number(n) + texts::kModels;
        Label4.clear();
      }
      Refresh(true);
      return;
    }
    if (e.kind != TConvertEvent::SystemSaved) return;
    if (e.result.status > 0) {
      ++total_;
      ++here[e.tag];
    } else if (!e.skipped) {
      AddProblem(path, e.target, WriteErrorText(e.result));
    }
    Label4 = texts::kSavedTotal + Number(total_) + texts::kHere + Number(here[e.tag]);
    Refresh(true);
  };
  converting_ = true;
  ran_ = true;
  RunBatch(inputs, o, render, nullptr, [](size_t, TBatchReport&&) {});
  Label1.clear();
  Label2.clear();
  Refresh(true);
  ReleaseSystems();
  converting_ = false;
}

void TWindowState::AllFilesEnd() {
  converting_ = false;
  Label1.clear();
  Label2.clear();
  Label3.clear();
  Label4.clear();
  Button2Enabled = false;
  Button3Enabled = false;
  FSelSystem = nullptr;
  Refresh();
}

void TWindowState::AllFilesDone() { Label4 = ConvertedText(total_); }

std::string TWindowState::SummaryHeadline() const {
  if (!ran_ || (problems_.empty() && !stopped_)) return {};
  int files = 0, models = 0;
  for (const TBatchProblem& p : problems_) (p.target.empty() ? files : models) += 1;
  std::string text = ConvertedText(total_);
  if (files) text += std::string("\n") + texts::kNotConvertedFiles + Number(files);
  if (models) text += std::string("\n") + texts::kNotWrittenModels + Number(models);
  if (stopped_)
    text += std::string("\n") + texts::kStoppedAfter + Number(filesDone_) + texts::kOf + Number(long(runItems_.size()));
  return text;
}

std::string TWindowState::SummaryText() const {
  const std::string head = SummaryHeadline();
  if (head.empty()) return {};
  std::string text = head + "\n";
  for (const TBatchProblem& p : problems_) {
    text += "\n" + p.file + ": ";
    if (!p.target.empty()) text += texts::kModelNotWritten + p.target + ": ";
    std::string reason = p.reason;
    for (size_t k = reason.find('\n'); k != std::string::npos; k = reason.find('\n', k + 3)) reason.replace(k, 1, "\n  ");
    text += reason;
  }
  return text + "\n";
}

std::string TWindowState::ReportPath() const { return outFolder_ + texts::kReportName; }

bool TWindowState::SaveReport() {
  const std::string path = ReportPath();
  std::string bytes = SummaryText();
  // Windows' editors read it as the Windows line ends they expect.
  std::string crlf;
  for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const TResult replaced = ReplaceTarget(path, crlf);
  if (replaced.Failed()) {
    const std::string& why = replaced.detail;
    Label4 = texts::kReportNotSaved + path + (why.empty() ? std::string() : " (" + why + ")");
    return false;
  }
  Label4 = texts::kReportSaved + path;
  return true;
}

// --- failures ---------------------------------------------------------------------

void TWindowState::Recover(const std::string& message) {
  FSelSystem = nullptr;
  ClearDrawList();
  ReleaseSystems();
  dropped_.clear();
  Items.clear();
  ItemIndex = -1;
  ComboVisible = false;
  FListBusy = true;
  converting_ = false;
  Button2Enabled = Button3Enabled = false;
  Label2 = texts::kError + message;
  Label3.clear();
  Label4.clear();
}

// --- the profile ---------------------------------------------------------------------

void TWindowState::ClearDrawList() {
  zmx::ClearDrawList(FDrawList);
  FRayPaths.clear();
  ++DrawGeneration;
}

void TWindowState::BuildDrawList() {
  zmx::BuildDrawList(FDrawList, FSelSystem, FView);
  FRayPaths = RaysChecked ? BuildRayPaths(FSelSystem, FView) : std::vector<TRayPath>();
  ++DrawGeneration;
}

void TWindowState::CheckBox1Click(bool checked) {
  RaysChecked = checked;
  BuildDrawList();
}

}  // namespace zmx
