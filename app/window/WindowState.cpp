#include "app/window/WindowState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <new>
#include <set>

#include "app/window/BrowseLists.h"
#include "app/window/WindowTexts.h"
#include "base/CText.h"
#include "base/Format.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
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
  // Tested first, because a container's refusal carries more than its code; a plain failure falls
  // through to the words for its code.
  if (r.FromContainer()) return texts::kError + NamedResultText(r, Language::Russian);
  const char* words = r.Describe(Language::Russian);
  // Failure codes are negative, so the sign is turned for display: status -7 without known words
  // shows as 7.
  return *words ? std::string(texts::kError) + words : std::string(texts::kOpenError) + Number(-r.status);
}

bool IsMissingGlass(const TDropReason& d);
std::string GlassOf(const TDropReason& d);
std::string NameList(const std::vector<std::string>& names, size_t most);

// A glass no catalog holds, as the all-files run tells it: the glass, and
// the catalogs its file named that the folder lacks.
std::string MissingGlassReason(const TDropReason& d, const std::vector<std::string>& missingCatalogs, CodePage page) {
  std::string text = texts::kDesign + Number(d.design);
  if (!d.name.empty()) text += " «" + FromLens(d.name, page) + "»";
  if (d.line > 0) text += std::string(", ") + texts::kLine + Number(d.line);
  text += ": " + std::string(texts::kGlassNowhere) + GlassOf(d) + texts::kGlassNowhereEnd;
  if (missingCatalogs.empty()) return text;
  std::vector<std::string> names;
  for (const std::string& c : missingCatalogs) names.push_back(FromLens(c, page));
  text.pop_back();  // the point: the catalogs follow
  return text + texts::kNotInCatalogFolder + NameList(names, 6) + ".";
}

// Every dropped design, one a line.
std::string ReasonsText(const std::vector<TDropReason>& dropped, CodePage page,
                        const std::vector<std::string>& missingCatalogs = {}) {
  std::string text;
  for (const TDropReason& d : dropped) {
    if (!text.empty()) text += "\n";
    // With the code's words, as zmxconv gives them: the bold error line
    // above may be too short for them.
    text += IsMissingGlass(d) ? MissingGlassReason(d, missingCatalogs, page) : DropReasonText(d, true, page);
  }
  return text;
}

// The code page of a file's text: its systems', else what its dropped
// designs' names and lines tell.
CodePage PageOf(const TZmxSystem* systems, const std::vector<TDropReason>& dropped) {
  if (systems) return systems->FCodePage;
  std::string text;
  for (const TDropReason& d : dropped) text += d.name + " " + (d.textRu.empty() ? d.text : std::string()) + "\n";
  return GuessCodePage(text);
}

// A design refused for a glass that no catalog holds: the reader names the
// glass's GLAS line.
bool IsMissingGlass(const TDropReason& d) {
  return d.code == int(ZmxResult::NoBody) && StartsWithNoCase(d.text, "GLAS ");
}

// The glass a missing-glass refusal names.
std::string GlassOf(const TDropReason& d) {
  std::string_view t(d.text);
  size_t p = SkipSet(t, 5, " \t");
  return FromLens(std::string(t.substr(p, FindSet(t, p, " \t") - p)));
}

// The Russian noun for a count: 1 стекло, 2 стекла, 5 стёкол.
const char* Plural(long n, const char* one, const char* few, const char* many) {
  const long a = n < 0 ? -n : n;
  if (a % 10 == 1 && a % 100 != 11) return one;
  if (a % 10 >= 2 && a % 10 <= 4 && (a % 100 < 12 || a % 100 > 14)) return few;
  return many;
}

// Names one after another, the first few of many and how many more.
std::string NameList(const std::vector<std::string>& names, size_t most) {
  std::string list;
  for (size_t i = 0; i < names.size() && i < most; ++i) list += (i ? ", " : "") + names[i];
  if (names.size() > most) list += texts::kAndMore + Number(long(names.size() - most));
  return list;
}

// Restores the process-wide chains and settings a preview read replaced.
struct TPreviewRead {
  TZmxSystem* systems = ZmxSystems;
  TMatTabList* tables = BundledTables;
  TRunSettings settings = RunSettings;
  TPreviewRead() {
    ZmxSystems = nullptr;
    BundledTables = nullptr;
  }
  ~TPreviewRead() {
    delete ZmxSystems;
    FreeCatalogTables(BundledTables, false);
    ZmxSystems = systems;
    BundledTables = tables;
    RunSettings = settings;
  }
  TPreviewRead(const TPreviewRead&) = delete;
  TPreviewRead& operator=(const TPreviewRead&) = delete;
};

// The detail of a result in the window's one language: the core's Russian
// words, the system's reason as the table words it, or the system's own
// words where they are not English (a Russian Windows words its errors);
// nothing where only English is known.
std::string RussianDetail(const TResult& r) {
  if (!r.detailRu.empty()) return r.detailRu;
  const std::string ru = SystemReasonWords(r.detail, Language::Russian);
  if (ru != r.detail) return ru;
  for (char c : r.detail)
    if (static_cast<unsigned char>(c) >= 0x80) return r.detail;
  return {};
}

// The words of a failed write: the code's, and the system's reason.
std::string WriteErrorText(const TResult& saved) {
  std::string text = saved.Describe(Language::Russian);
  if (text.empty()) text = texts::kNotCreated;
  const std::string why = RussianDetail(saved);
  if (!why.empty()) text += " (" + why + ")";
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

std::string FromLens(const std::string& bytes, CodePage page) {
  std::string s = LensTextToUtf8(bytes, page);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::string NotesText(const std::string& notes, CodePage page) {
  // Each NOTE line is a number and a text: ZEMAX's note 0 is the notes'
  // text, in pieces of 200 characters that go on in the next NOTE 0 line
  // (a word may be cut between them); other numbers carry no words of
  // their own. ZEMAX's placeholder of empty notes says nothing either.
  constexpr size_t kPiece = 200;
  std::vector<std::string> paragraphs;
  bool goesOn = false;
  size_t from = 0;
  while (from <= notes.size()) {
    size_t end = notes.find_first_of("\r\n", from);
    if (end == std::string::npos) end = notes.size();
    std::string_view line(notes.data() + from, end - from);
    from = end + 1;
    if (line.empty()) continue;
    size_t p = 0;
    while (p < line.size() && (line[p] >= '0' && line[p] <= '9')) ++p;
    const bool numbered = p > 0 && (p == line.size() || line[p] == ' ' || line[p] == '\t');
    std::string_view number = line.substr(0, numbered ? p : 0);
    std::string_view text = line.substr(numbered ? p : 0);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const bool piece = text.size() >= kPiece;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (numbered && number != "0") {
      goesOn = false;
      if (text.empty()) continue;
    }
    if (text.empty() || text == "Notes...") {
      goesOn = false;
      continue;
    }
    if (goesOn && !paragraphs.empty()) paragraphs.back() += std::string(text);
    else paragraphs.emplace_back(text);
    goesOn = piece;
  }
  std::string out;
  for (const std::string& t : paragraphs) out += (out.empty() ? "" : "\n") + FromLens(t, page);
  return out;
}

std::string WithoutOptions(const std::string& text) {
  std::string t = text;
  // "...: преобразуйте с --option X (/OPTION=X), чтобы ..." to the end of
  // its sentence: the window has its own remedies.
  for (size_t at; (at = t.find("преобразуйте с --")) != std::string::npos;) {
    size_t from = at;
    while (from > 0 && (t[from - 1] == ' ' || t[from - 1] == ':' || t[from - 1] == ';' || t[from - 1] == ',')) --from;
    size_t to = t.find_first_of(";\n", at);
    if (to == std::string::npos) to = t.size();
    t.erase(from, to - from);
  }
  // A bracket that names an option: "(--leave-out PARAXIAL)", "(/LEAVE_OUT=X)".
  for (size_t at = 0; (at = t.find('(', at)) != std::string::npos;) {
    const size_t close = t.find(')', at);
    const bool option = at + 2 < t.size() && ((t[at + 1] == '-' && t[at + 2] == '-') ||
                                              (t[at + 1] == '/' && t[at + 2] >= 'A' && t[at + 2] <= 'Z'));
    if (!option || close == std::string::npos) {
      ++at;
      continue;
    }
    size_t from = at;
    while (from > 0 && t[from - 1] == ' ') --from;
    t.erase(from, close + 1 - from);
    at = from;
  }
  return t;
}

std::string DropReasonText(const TDropReason& d, bool withWords, CodePage page) {
  std::string text = texts::kDesign + Number(d.design);
  if (!d.name.empty()) text += " «" + FromLens(d.name, page) + "»";
  if (d.line > 0) text += std::string(", ") + texts::kLine + Number(d.line);
  // Words of ours are Windows-1251; a line of the file is in the file's page.
  text += ": " + WithoutOptions(d.textRu.empty() ? FromLens(d.text, page) : FromLens(d.textRu));
  const char* words = Describe(ResultSource::Lens, d.code, Language::Russian);
  if (withWords && *words && d.code < 0) text += std::string(" (") + words + ")";
  return text;
}

TWindowState::TWindowState() { Label5 = texts::kDesignCaption; }

TWindowState::~TWindowState() {
  ClearDrawList();
  ReleasePreview();
}

void TWindowState::Refresh(bool input) {
  // Pump is optional: calling an empty std::function would throw, so without one the state simply
  // changes with nothing shown in between.
  if (Pump) Pump(input);
}

// --- start-up ------------------------------------------------------------------

void TWindowState::LoadCatalogs(const std::string& folder, const std::string& coefficients) {
  // The systems point at the catalogs' materials: they go first.
  FSelSystem = nullptr;
  ClearDrawList();
  ReleasePreview();
  Remedy = {};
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
  // The glasses of another file are looked for in the catalogs again.
  if (file != file_) modelGlassFile_.clear();
  ReadFile(file);
}

void TWindowState::FolderChanged() {
  if (converting_) return;
  modelGlassFile_.clear();
  ReadFile("");
  FSelSystem = nullptr;
  ReleaseSystems();
}

void TWindowState::RereadFile() {
  if (converting_) return;
  // The design chosen, by its place in the file, is chosen again (also
  // after other catalogs released the list).
  const int design = shownDesign_;
  ReadFile(file_);
  if (design <= 0 || !ComboVisible) return;
  for (size_t k = 0; k < Items.size(); ++k) {
    const TListItem& i = Items[k];
    const int at = i.system ? i.system->FDesign : dropped_[size_t(i.dropped)].design;
    if (at == design && int(k) != ItemIndex) return ComboBox1Change(int(k));
  }
}

void TWindowState::ReadFile(const std::string& file) {
  FListBusy = true;
  Label1 = file;
  ComboVisible = false;
  Items.clear();
  ItemIndex = -1;
  Label2 = texts::kLoading;
  Button3Enabled = false;
  Button2Enabled = false;
  ReleasePreview();
  Remedy = {};
  ClearDrawList();
  // The status and the empty view are shown before the file is read; the
  // user's input waits, so no other file is read meanwhile.
  Refresh();
  FSavedModel.clear();
  dropped_.clear();
  catalogsNamed_.clear();
  if (file != file_) shownDesign_ = 0;
  file_ = file;
  if (file.empty()) {
    Label2.clear();
    Label3.clear();
    Label4.clear();
    return;
  }
  FSelSystem = nullptr;
  ReleaseSystems();
  Remember(std::string(FolderOf(file)));
  // The catalogs the file names, as the hint of a missing glass tells them.
  const CatalogResolver folder = FolderCatalogs(FGlassCatDir);
  const CatalogResolver watched = [this, folder](TMatTabList** list, const std::string& name) {
    TMatTabList** tail = list;
    while (*tail) tail = &(*tail)->FNext;
    folder(tail, name);
    for (const auto& c : catalogsNamed_)
      if (EqualsNoCase(c.first, name)) return;
    catalogsNamed_.push_back({name, *tail != nullptr});
  };
  const bool ignoring = RunSettings.IgnoreNoMaterial;
  if (!modelGlassFile_.empty() && modelGlassFile_ == file) RunSettings.IgnoreNoMaterial = true;
  TResult read;
  try {
    read = ReadLensInput(file, watched, &dropped_);
  } catch (...) {
    RunSettings.IgnoreNoMaterial = ignoring;
    throw;
  }
  RunSettings.IgnoreNoMaterial = ignoring;
  page_ = PageOf(ZmxSystems, dropped_);
  if (read.Failed() || !ZmxSystems) {
    Label4.clear();
    Label2 = read.Failed() ? ReadErrorText(read) : std::string(texts::kNoModel);
    // A container's whole refusal is longer than the bold line: the notes'
    // place shows it wrapped, as it does a design's reasons.
    if (read.FromContainer()) {
      Label3 = NamedResultText(read, Language::Russian);
      return;
    }
    // The first design a remedy writes is drawn, and offered.
    const TDropReason* offered = nullptr;
    for (const TDropReason& d : dropped_) {
      if (!IsMissingGlass(d) && d.bestConic.departure < 0) continue;
      Preview(d);
      offered = &d;
      break;
    }
    if (offered && IsMissingGlass(*offered) && dropped_.size() == 1)
      Label2 = texts::kError + std::string(texts::kNoGlass) + GlassOf(*offered);
    Label3.clear();
    // One design's code is in the bold line already: its reason goes
    // without the code's words.
    const bool words = !(read.Failed() && dropped_.size() == 1);
    for (const TDropReason& d : dropped_)
      Label3 += (Label3.empty() ? "" : "\n") + (IsMissingGlass(d) ? MissingGlassText(d) : DropReasonText(d, words, page_));
    // The remedy on the line above the view, beside its button.
    Label4 = RemedyHint();
    BuildDrawList();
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

// What the remedy button does, for the line above the view: the
// tolerance it sets, or the glass it takes from its GLAS line.
std::string TWindowState::RemedyHint() const {
  if (Remedy.kind == TRemedy::BestConic) return texts::kBestConicHint + Remedy.toleranceText + texts::kBestConicHintEnd;
  if (Remedy.kind == TRemedy::ModelGlass) return texts::kGlassRemedy;
  return {};
}

void TWindowState::ListSystems() {
  // The designs in their places in the file: those kept, numbered as the
  // file has them, and between them those dropped.
  std::set<int> droppedPlaces;
  for (const TDropReason& d : dropped_)
    if (d.design >= 1) droppedPlaces.insert(d.design);
  auto itemText = [this](int number, const std::string& name) {
    return name.empty() ? texts::kSystemNo + Number(number) : Number(number) + ": " + FromLens(name, page_);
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
  ReleasePreview();
  Remedy = {};
  if (!ComboVisible || Items.empty() || index < 0 || index >= int(Items.size()) || !ZmxSystems) {
    Button2Enabled = false;
    BuildDrawList();
    return;
  }
  const TListItem& item = Items[size_t(index)];
  shownDesign_ = item.system ? item.system->FDesign : dropped_[size_t(item.dropped)].design;
  if (!item.system) {
    const TDropReason& d = dropped_[size_t(item.dropped)];
    const char* words = Describe(ResultSource::Lens, d.code, Language::Russian);
    Label4 = texts::kDesignDropped + (IsMissingGlass(d) ? texts::kNoGlass + GlassOf(d) : std::string(*words ? words : texts::kNoModel));
    Label3 = IsMissingGlass(d) ? MissingGlassText(d) : DropReasonText(d, false, page_);
    // Where a remedy writes it, the line above the view says what it does.
    Preview(d);
    if (Remedy.kind != TRemedy::None) Label4 = RemedyHint();
    Button2Enabled = false;
    BuildDrawList();
    return;
  }
  TZmxSystem* s = item.system;
  if (Items.size() == 1 && !s->FNext && s == ZmxSystems) {
    // A single system is named in the bold label instead of the list.
    ComboVisible = false;
    Label2 = FromLens(s->FName, s->FCodePage);
  }
  const size_t n = CountBodies(*s);
  Label3 = NotesText(s->FNotes, s->FCodePage);
  // What the model's user should know of it goes under the notes.
  for (const TWords& w : s->FWarnings)
    Label3 += (Label3.empty() ? "" : "\n") + std::string(texts::kWarning) + WithoutOptions(w.In(Language::Russian));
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

// --- refusals and their remedies ------------------------------------------------

std::string TWindowState::MissingGlassText(const TDropReason& d) const {
  // The design by its place alone (the list or the bold line names it),
  // the catalogs named and loaded; the remedies are told above the view.
  std::string text = texts::kDesign + Number(d.design);
  if (d.line > 0) text += std::string(", ") + texts::kLine + Number(d.line);
  text += ": " + std::string(texts::kGlassNowhere) + GlassOf(d) + texts::kGlassNowhereEnd;
  if (!catalogsNamed_.empty()) {
    std::vector<std::string> named, missing;
    for (const auto& [name, found] : catalogsNamed_) {
      named.push_back(FromLens(name, page_));
      if (!found) missing.push_back(named.back());
    }
    text += (named.size() == 1 ? texts::kFileNamesCatalog : texts::kFileNamesCatalogs) + NameList(named, 6);
    if (missing.size() == named.size()) text += named.size() == 1 ? texts::kItIsNotInFolder : texts::kNoneIsInFolder;
    else if (!missing.empty()) text += texts::kNotInFolder + NameList(missing, 6);
    text += ".";
  }
  std::vector<std::string> loaded;
  for (const TMaterial* m = CatalogMaterials; m; m = m->FNext) {
    const std::string c = FromLens(m->FCatalog);
    if (std::find(loaded.begin(), loaded.end(), c) == loaded.end()) loaded.push_back(c);
  }
  const long glasses = long(CountMaterials(CatalogMaterials)), catalogs = long(loaded.size());
  if (loaded.empty()) return text + texts::kNoCatalogLoaded + FGlassCatDir + "»).";
  text += texts::kLoadedGlasses + Number(glasses) + " " + Plural(glasses, "стекло", "стекла", "стёкол") + " из ";
  if (catalogs == 1) text += "каталога " + loaded.front();
  else text += Number(catalogs) + " " + Plural(catalogs, "каталога", "каталогов", "каталогов") + " (" + NameList(loaded, 6) + ")";
  return text + texts::kOfFolder + FGlassCatDir + "».";
}

void TWindowState::Preview(const TDropReason& d) {
  ReleasePreview();
  Remedy = {};
  const bool glass = IsMissingGlass(d), asphere = d.bestConic.departure >= 0;
  if ((!glass && !asphere) || file_.empty() || converting_) return;
  // The file read again as the remedy would read it, apart from the systems
  // shown: every even asphere as its best conic, or every glass no catalog
  // holds from its GLAS line.
  const double tolerance = RunSettings.AsphereTolerance;
  {
    TPreviewRead read;
    if (asphere) RunSettings.AsphereTolerance = kMaxAsphereTolerance;
    if (glass || modelGlassFile_ == file_) RunSettings.IgnoreNoMaterial = true;
    std::vector<TDropReason> again;
    ReadLensInput(file_, FolderCatalogs(FGlassCatDir), &again);
    preview_ = ZmxSystems;
    previewTables_ = BundledTables;
    ZmxSystems = nullptr;
    BundledTables = nullptr;
  }
  for (const TZmxSystem* p = preview_; p && !previewSystem_; p = p->FNext)
    if (p->FDesign == d.design) previewSystem_ = p;
  // A design the remedy does not keep either (refused for more than this)
  // is neither drawn nor offered.
  if (!previewSystem_) return ReleasePreview();
  Remedy.design = d.design;
  if (glass) {
    Remedy.kind = TRemedy::ModelGlass;
    for (const TZmxSurf* f = previewSystem_->FSurfaces; f; f = f->FNext)
      if (f->FGlassLine == d.line) marked_.bodies.push_back(f->FIndex);
    return;
  }
  // The tolerance that writes every asphere of the design, as the refusal
  // names it; the faces beyond the tolerance in force are marked.
  double worst = 0;
  for (const TZmxSurf* f = previewSystem_->FSurfaces; f; f = f->FNext) {
    const double by = f->FBestConic.departure;
    if (by < 0) continue;
    worst = std::max(worst, by);
    if (!(tolerance >= 0 && by <= tolerance)) marked_.surfaces.push_back(f->FIndex);
  }
  Remedy.kind = TRemedy::BestConic;
  Remedy.toleranceText = zmx::ToleranceText(worst);
  ReadDouble(Remedy.toleranceText, 0, Remedy.tolerance);
}

void TWindowState::ReleasePreview() {
  previewSystem_ = nullptr;
  marked_ = {};
  delete preview_;
  preview_ = nullptr;
  FreeCatalogTables(previewTables_, false);
  previewTables_ = nullptr;
}

std::string TWindowState::RemedyCaption(const TRemedy& r) {
  return r.kind == TRemedy::ModelGlass ? texts::kModelGlassButton : texts::kBestConicButton;
}

std::string TWindowState::RemedyTip() const {
  if (Remedy.kind == TRemedy::BestConic) return texts::kBestConicTip + Remedy.toleranceText + texts::kBestConicTipEnd;
  if (Remedy.kind == TRemedy::ModelGlass) return texts::kModelGlassTip;
  return {};
}

bool TWindowState::ApplyRemedy() {
  const TRemedy r = Remedy;
  if (r.kind == TRemedy::None || converting_ || file_.empty()) return false;
  if (r.kind == TRemedy::BestConic) {
    if (!ToleranceEdited(r.toleranceText)) return false;
  } else {
    modelGlassFile_ = file_;
    RereadFile();
  }
  for (size_t k = 0; k < Items.size(); ++k)
    if (Items[k].system && Items[k].system->FDesign == r.design) {
      if (int(k) != ItemIndex || !FSelSystem) ComboBox1Change(int(k));
      break;
    }
  return FSelSystem && FSelSystem->FDesign == r.design;
}

// --- the asphere tolerance ------------------------------------------------------

namespace {

// A tolerance as typed: millimetres from 0 to the largest, a decimal comma
// read as a point; empty: none (-1). False when it is no such number.
bool ParseTolerance(const std::string& typed, double& value, std::string& shown) {
  std::string t = typed;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  size_t b = 0;
  while (b < t.size() && (t[b] == ' ' || t[b] == '\t')) ++b;
  t.erase(0, b);
  std::replace(t.begin(), t.end(), ',', '.');
  shown = t;
  if (t.empty()) {
    value = -1;
    return true;
  }
  double v = 0;
  if (ReadDouble(t, 0, v) != t.size() || !(v >= 0) || v > kMaxAsphereTolerance) return false;
  value = v + 0.0;  // -0 is 0
  return true;
}

}  // namespace

void TWindowState::StartTolerance() {
  if (RunSettings.AsphereTolerance >= 0) {
    ToleranceText = TrimmedText(RunSettings.AsphereTolerance, 9);
    return;
  }
  ToleranceText.clear();
  if (!Settings) return;
  double v;
  std::string shown;
  if (ParseTolerance(Settings->Value(kToleranceSetting), v, shown)) {
    RunSettings.AsphereTolerance = v;
    ToleranceText = shown;
  }
}

bool TWindowState::ToleranceEdited(const std::string& text) {
  if (converting_) return false;
  double v;
  std::string shown;
  if (!ParseTolerance(text, v, shown)) {
    const double now = RunSettings.AsphereTolerance;
    Label4 = texts::kToleranceInvalid + (now >= 0 ? ToleranceText + texts::kMillimetres : std::string(texts::kNoTolerance));
    return false;
  }
  const bool changed = v != RunSettings.AsphereTolerance;
  RunSettings.AsphereTolerance = v;
  ToleranceText = shown;
  if (Settings) Settings->SetValue(kToleranceSetting, shown);
  if (changed && !file_.empty()) RereadFile();
  return true;
}

// --- recent folders -------------------------------------------------------------

namespace {
constexpr size_t kRecentMost = 8;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (end > from) v.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return v;
}

bool IsFolder(const std::string& path) {
  std::optional<uint32_t> a = path.empty() ? std::nullopt : Sys().FileAttributes(path);
  return a && (*a & kAttrFolder);
}

// A folder without its trailing separator, a root keeping its own.
std::string Trimmed(std::string f) {
  while (f.size() > 1 && IsPathSeparator(f.back()) && !(f.size() == 3 && f[1] == ':')) f.pop_back();
  return f;
}
}  // namespace

void TWindowState::Remember(const std::string& folder) {
  if (!Settings || folder.empty()) return;
  const std::string f = Trimmed(folder);
  std::vector<std::string> recent{f};
  for (const std::string& r : Lines(Settings->Value(kRecentSetting)))
    if (r != f && recent.size() < kRecentMost) recent.push_back(r);
  std::string joined;
  for (const std::string& r : recent) joined += (joined.empty() ? "" : "\n") + r;
  Settings->SetValue(kRecentSetting, joined);
}

std::vector<std::string> TWindowState::RecentFolders() const {
  std::vector<std::string> v;
  if (!Settings) return v;
  for (const std::string& r : Lines(Settings->Value(kRecentSetting)))
    if (IsFolder(r)) v.push_back(r);
  return v;
}

// Only decides what should happen and starts nothing; the caller acts on the returned kind. An
// empty file name leaves it at Nothing.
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
  // The folder of the last confirmed save wins over the lens file's own folder.
  if (!FStartDir.empty()) {
    folder = FStartDir;
    AddTrailingSeparator(folder, Sys().DriveRoot());
  }
  if (p.name.empty()) return false;
  // True when the chain holds more than one system: either the selected one is not its head, or
  // the head has a successor. The proposed name can then tell the systems apart.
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
    const std::string why = RussianDetail(saved);
    Label4 = texts::kNotCreated + (why.empty() ? std::string() : "\n(" + why + ")");
  } else {
    Label4 = texts::kSaved;
    FSavedModel = path;
    Button3Enabled = true;
  }
  Button2Enabled = false;
}

// --- all files ---------------------------------------------------------------------

bool TWindowState::AllFilesBegin(const std::string& folder) {
  runFolder_ = folder;
  AddTrailingSeparator(runFolder_, Sys().DriveRoot());
  // Every lens file of the folder, as zmxconv converts a folder, whatever
  // the filter lets the list show.
  runItems_ = ListedFiles(folder, kLensFileMask);
  FSelSystem = nullptr;
  ReleasePreview();
  Remedy = {};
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
  return !runItems_.empty();
}

std::string TWindowState::AllFilesFolder() const {
  // Never the folder the program was started in: the last run's, else the lenses'.
  std::string f = Settings ? Settings->Value(kModelFolderSetting) : std::string();
  if (!IsFolder(f)) f = runFolder_;
  AddTrailingSeparator(f, Sys().DriveRoot());
  return f;
}

std::string TWindowState::AllFilesProposal() const { return AllFilesFolder() + texts::kAllFilesName; }

void TWindowState::AddProblem(const std::string& file, const std::string& target, const std::string& reason) {
  problems_.push_back({file, target, reason});
}

void TWindowState::AllFilesRun(const std::string& chosen) {
  std::string ext = SplitPath(FileNameOf(chosen)).ext;
  if (ext.empty()) ext = ".LNZ";
  outFolder_ = std::string(FolderOf(chosen));
  if (!chosen.empty()) AddTrailingSeparator(outFolder_, Sys().DriveRoot());
  if (Settings && !outFolder_.empty()) Settings->SetValue(kModelFolderSetting, outFolder_);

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
        const std::string why = ReasonsText(e.dropped, PageOf(ZmxSystems, e.dropped), e.missingCatalogs);
        AddProblem(path, "", why.empty() ? reason : reason + "\n" + why);
        Label3 = texts::kPreviousFile + path + texts::kNotLoaded;
      } else {
        for (const TDropReason& d : e.dropped)
          AddProblem(path, "", ReasonsText({d}, PageOf(ZmxSystems, e.dropped), e.missingCatalogs));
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

void TWindowState::AllFilesDone(const std::string& chosenFile) {
  if (!chosenFile.empty()) FileListBox1Click(chosenFile);
  if (ran_) Label4 = ConvertedText(total_);
  else Label4 = runItems_.empty() ? texts::kNoLensFiles : texts::kNotStarted;
}

std::string TWindowState::SummaryHeadline() const {
  // Nothing to tell before a run or after a complete one without problems; SummaryText takes the
  // empty headline as its sign to return nothing.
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

std::vector<std::string> TWindowState::SummaryEntries() const {
  std::vector<std::string> entries;
  if (SummaryHeadline().empty()) return entries;
  for (const TBatchProblem& p : problems_) {
    std::string text = p.file + ": ";
    if (!p.target.empty()) text += texts::kModelNotWritten + p.target + ": ";
    std::string reason = p.reason;
    for (size_t k = reason.find('\n'); k != std::string::npos; k = reason.find('\n', k + 3)) reason.replace(k, 1, "\n  ");
    entries.push_back(text + reason);
  }
  return entries;
}

std::string TWindowState::SummaryText() const {
  const std::string head = SummaryHeadline();
  if (head.empty()) return {};
  std::string text = head + "\n";
  for (const std::string& e : SummaryEntries()) text += "\n" + e;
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
    // The code's words, and the system's reason where it can be told in Russian.
    std::string why = replaced.Describe(Language::Russian);
    const std::string detail = RussianDetail(replaced);
    if (!detail.empty()) why += why.empty() ? detail : ": " + detail;
    Label4 = texts::kReportNotSaved + path + (why.empty() ? std::string() : " (" + why + ")");
    return false;
  }
  Label4 = texts::kReportSaved + path;
  return true;
}

// --- failures ---------------------------------------------------------------------

std::string FailureOf(const std::function<void()>& work) {
  try {
    work();
    return {};
  } catch (const std::bad_alloc&) {
    return OutOfMemoryText(Language::Russian);
  } catch (const std::exception& e) {
    return *e.what() ? e.what() : "?";
  } catch (...) {
    return "?";
  }
}

void TWindowState::Recover(const std::string& message) {
  FSelSystem = nullptr;
  ClearDrawList();
  ReleasePreview();
  Remedy = {};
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
  zmx::BuildDrawList(FDrawList, DrawnSystem(), FView, &marked_);
  FRayPaths = RaysChecked ? BuildRayPaths(FSelSystem, FView) : std::vector<TRayPath>();
  ++DrawGeneration;
}

void TWindowState::CheckBox1Click(bool checked) {
  RaysChecked = checked;
  BuildDrawList();
}

}  // namespace zmx
