// What the window decides, apart from its widgets: the system list and the
// selection, every label's text, which buttons may be pressed, the catalog
// folder, the all-files run with its counts and its refusals, and what a
// double click runs. TForm1 forwards its events here and renders what this
// holds; no toolkit is involved, so it is tested with plain tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/profile/Profile.h"
#include "app/window/SettingStore.h"
#include "zmxwrk/Result.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

// One entry of the system list: a system that was kept, or a design of the
// file that was dropped (shown greyed, with its reason when chosen).
struct TListItem {
  std::string text;
  TZmxSystem* system = nullptr;  // null for a dropped design
  int dropped = -1;              // index into Dropped() for a dropped design
};

// What a double click on a lens file does.
struct TOpenAction {
  enum Kind { Nothing, Program, Desktop } kind = Nothing;
  std::vector<std::string> command;  // Program: the program and its arguments
  std::string file;                  // Desktop: the file to hand to the desktop
};

// What the window offers for a refused design, one click away: its even
// aspheres written as their best conics (the tolerance set to the one the
// refusal names), or a glass no catalog holds taken from the nd and vd of
// its GLAS line.
struct TRemedy {
  enum Kind { None, BestConic, ModelGlass } kind = None;
  double tolerance = -1;  // BestConic: the tolerance that writes the design, millimetres
  std::string toleranceText;  // as the control shows it
  int design = 0;         // the design's place in its file
};

// A file or model the all-files run could not convert, with the reason.
struct TBatchProblem {
  std::string file;    // the lens file
  std::string target;  // the model not written; empty when the file (or a design) was refused
  std::string reason;  // in Russian, as the window shows it
};

class TWindowState {
 public:
  TWindowState();
  ~TWindowState();
  TWindowState(const TWindowState&) = delete;
  TWindowState& operator=(const TWindowState&) = delete;

  // The labels' whole texts (the form fits them to their places).
  std::string Label1, Label2, Label3, Label4, Label5;
  // ComboBox1 shows Items; when it is hidden Label2 shows instead.
  bool ComboVisible = false;
  std::vector<TListItem> Items;
  int ItemIndex = -1;
  bool Button2Enabled = false, Button3Enabled = false;

  bool FListBusy = true;
  TViewRect FView{332, 200, 254, 336};
  std::string FGlassCatDir, FStartDir, FSavedModel;
  TZmxSystem* FSelSystem = nullptr;  // points into ZmxSystems, not owned
  TDrTelo* FDrawList = nullptr;      // owned
  int DrawGeneration = 0;            // changes whenever the drawing list is cleared or built
  // The profile's fan of traced rays (CheckBox1): built with the drawing
  // list while RaysChecked, and drawn over it (PaintRayPaths).
  bool RaysChecked = false;
  std::vector<TRayPath> FRayPaths;

  // What the window remembers between runs (the folder of the models, the
  // recent folders, the asphere tolerance); set by TWindowStart; null
  // remembers nothing.
  TSettingStore* Settings = nullptr;

  // The asphere tolerance control beside the notes, in millimetres: what it
  // shows (empty: none, every even asphere beyond its base conic refused).
  std::string ToleranceText;
  // The remedy button (Button6) for the design chosen or the file refused.
  TRemedy Remedy;

  // Called where the window lets pending events run: after a status text
  // changed and before a long step. input: whether the user's input may be
  // handled meanwhile (during the all-files run, for its stop control).
  std::function<void(bool input)> Pump;

  // --- start-up ---
  // The ZEMAX program found at start-up (a Windows path, as the registry
  // gives it), or empty: a double click runs it.
  std::string ZemaxProgram;
  // Loads every catalog of folder (ending in a separator) afresh, releasing
  // what the previous folder's catalogs gave, and decides the model
  // coefficients from the coefficient file at coefficients (empty: none).
  void LoadCatalogs(const std::string& folder, const std::string& coefficients);

  // The tolerance at start: the one /ASPHERE_TOLERANCE= gave, else the one
  // remembered.
  void StartTolerance();
  // The control's text confirmed (Enter, or the focus leaving it): a number
  // of millimetres from 0 to 1000000 (a decimal comma too), or nothing.
  // Taken, it is the run's tolerance, remembered, and the file shown is read
  // again; refused, Label4 says why and the control shows the tolerance in
  // force. False when refused.
  bool ToleranceEdited(const std::string& text);
  // The remedy of the design chosen: the file read again so that the design
  // is kept, and chosen; true when it now is (the form then offers to save it).
  bool ApplyRemedy();
  // The caption of the remedy button, and its tooltip; what it does, for
  // the line above the view.
  static std::string RemedyCaption(const TRemedy& r);
  std::string RemedyTip() const;
  std::string RemedyHint() const;

  // --- browsing and selection ---
  // A click in the file list: file is the full name of the chosen file,
  // empty when none is.
  void FileListBox1Click(const std::string& file);
  // Another folder is shown: the right pane no longer shows the file of the
  // one before.
  void FolderChanged();
  // The file shown read again (other catalogs, another tolerance), the same
  // design chosen where it is still there.
  void RereadFile();
  const std::string& FileShown() const { return file_; }
  // The folders lens files were read from, latest first, those still there.
  std::vector<std::string> RecentFolders() const;
  // A system chosen in the list (the index of Items).
  void ComboBox1Change(int index);
  const std::vector<TDropReason>& Dropped() const { return dropped_; }
  // What a double click on file does: the ZEMAX program on the file, the
  // desktop's program without ZEMAX, nothing without a file.
  TOpenAction FileListBox1DblClick(const std::string& file) const;

  // --- one system ---
  // The folder and the name proposed for the selected system of the chosen
  // file; false when there is nothing to save.
  bool Button2Proposal(const std::string& chosenFile, std::string& folder, std::string& name) const;
  // Writes the selected system to the name the user confirmed.
  void Button2Chosen(const std::string& target);

  // --- all files ---
  // Starts the run over every lens file of folder (*.zmx, *.zmf, *.zar,
  // whatever the filter shows): releases the file's systems and empties the
  // labels. False when there is nothing to convert.
  bool AllFilesBegin(const std::string& folder);
  // Where the save dialog of the run opens: the folder the last run wrote
  // to, while it is there, else the folder of the lenses; and the name it
  // proposes there, a full path.
  std::string AllFilesFolder() const;
  std::string AllFilesProposal() const;
  const std::vector<std::string>& AllFilesItems() const { return runItems_; }
  // Converts every item into the folder and with the extension of the name
  // chosen in the save dialog, until the last item or a stop.
  void AllFilesRun(const std::string& chosenName);
  // Ends the run: the labels empty, nothing selected. Then, unless the
  // window closes, AllFilesDone reads the file chosen in the list again
  // (none: "") and tells what the run did.
  void AllFilesEnd();
  void AllFilesDone(const std::string& chosenFile);
  // Stops the run after the file it is converting.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }
  bool Converting() const { return converting_; }
  int Total() const { return total_; }
  const std::vector<TBatchProblem>& Problems() const { return problems_; }
  // The summary of the last run: what was written, then every file refused
  // and every model not written with its reason, one a line; empty when
  // everything converted.
  std::string SummaryHeadline() const;
  std::string SummaryText() const;
  // The summary's list: every file refused and every model not written, one
  // an entry, its reason's lines indented under it.
  std::vector<std::string> SummaryEntries() const;
  // Where the report of the last run is saved: its output folder.
  std::string ReportPath() const;
  // Writes SummaryText to ReportPath (UTF-8); tells the outcome in Label4.
  bool SaveReport();

  // --- failures ---
  // What a failure that reached a handler leaves: the systems released,
  // nothing selected, the message in Label2.
  void Recover(const std::string& message);

  // --- the profile ---
  void ClearDrawList();
  void BuildDrawList();
  // What the view draws: the selected system, or a refused design as its
  // remedy would read it, with the faces the refusal names marked.
  const TZmxSystem* DrawnSystem() const { return FSelSystem ? FSelSystem : previewSystem_; }
  const TMarkedFaces& Marked() const { return marked_; }
  // The rays shown over the profile, or not.
  void CheckBox1Click(bool checked);

 private:
  void Refresh(bool input = false);
  void ListSystems();
  void ReadFile(const std::string& file);
  void Preview(const TDropReason& d);
  void ReleasePreview();
  void Remember(const std::string& folder);
  std::string MissingGlassText(const TDropReason& d) const;
  void AddProblem(const std::string& file, const std::string& target, const std::string& reason);

  std::vector<TDropReason> dropped_;
  CodePage page_ = CodePage::Unknown;  // of the file read
  std::string file_;                   // the file shown
  int shownDesign_ = 0;                // the place in it of the design chosen last
  // The catalogs the file's GCAT lines named, each once, and whether the
  // catalog folder holds them.
  std::vector<std::pair<std::string, bool>> catalogsNamed_;
  // The file whose glasses no catalog holds are taken from their GLAS lines
  // (the ModelGlass remedy), until another file is chosen.
  std::string modelGlassFile_;
  // The refused design drawn: its systems as the remedy reads them (owned,
  // apart from ZmxSystems), with the tables their input brought.
  TZmxSystem* preview_ = nullptr;
  TMatTabList* previewTables_ = nullptr;
  const TZmxSystem* previewSystem_ = nullptr;
  TMarkedFaces marked_;
  // The all-files run.
  std::string runFolder_, outFolder_;
  std::vector<std::string> runItems_;
  std::vector<TBatchProblem> problems_;
  int total_ = 0, filesDone_ = 0;
  bool converting_ = false, stopRequested_ = false, stopped_ = false, ran_ = false;
};

// Runs a handler's work; what escapes it comes back as the words the window
// shows for it (out of memory in the window's words, else the exception's
// own), empty when the work ended well. Both renderers guard each handler
// with it and then show the words through Recover.
std::string FailureOf(const std::function<void()>& work);

// A dropped design in the window's words: "Дизайн 2 «name», строка 20: why",
// and the words of its code in brackets unless words is false (where they
// are shown already).
// page: the code page of the file's own text (its name, a line quoted).
// What the reason says of the command line's options is left out: the
// window offers its own remedies.
std::string DropReasonText(const TDropReason& d, bool words = true, CodePage page = CodePage::Unknown);
// The text of a lens file (its code page, CR LF) as the window shows it:
// UTF-8 lines.
std::string FromLens(const std::string& bytes, CodePage page = CodePage::Unknown);
// text without what it says of the command line's options: a clause
// "преобразуйте с --option ..." and a bracket naming one.
std::string WithoutOptions(const std::string& text);
// A system's notes as text: the words of its NOTE lines, without ZEMAX's
// note numbers, the pieces of one note joined, empty notes left out.
std::string NotesText(const std::string& notes, CodePage page = CodePage::Unknown);

}  // namespace zmx
