/*
 * Shows the main window and ties its controls to a state object that holds what they display. User
 * actions arrive as Qt signals, keys or drops, are passed to State or Start inside Guarded, and
 * end in Render, which copies the state back into the widgets. During the all-files run State
 * calls back through Pump to keep the window alive, so handlers that must not interfere test
 * State.Converting() first. The lens profile is drawn into a cached image, rebuilt when the
 * drawing's generation or the window's pixel size changes, and paintEvent copies the view's part
 * of it to the screen. The layout is fixed at a design size, and resizeEvent derives later
 * positions from that.
 */
#include "app/window/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QTranslator>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <new>

#include "app/window/Manual.h"
#include "app/window/TextFit.h"
#include "app/window/WindowTexts.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/Startup.h"
#include "zmxwrk/State.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/materials/CoefFile.h"

namespace zmx {

namespace {

// The size at which the coordinates given to Place hold; resizeEvent measures growth from it.
constexpr int kClientWidth = 590, kClientHeight = 393;
// The outer 598 x 420 less Windows' borders (8) and title bar (27).
constexpr int kMinClientWidth = 598 - 8, kMinClientHeight = 420 - 27;

// Copies up to the terminating zero, so text must not be null. "a\r\nb" becomes "a\nb", which
// leaves one line break where the text has a Windows one.
std::string WithoutCr(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p)
    if (*p != '\r') s += *p;
  return s;
}

// text laid out in lines of width at most, broken between words only, at
// most maxLines of them, the last one elided when more would be needed;
// *cut tells whether it was. A single line without breaks is elided as mode says.
QString FitLines(const QString& text, const QFont& font, int width, int maxLines, Qt::TextElideMode mode, bool* cut) {
  // The measure lambda below refers to fm, so fm has to outlive the FitText call.
  const QFontMetrics fm(font);
  *cut = false;
  if (maxLines <= 1 && !text.contains('\n')) {
    const QString e = fm.elidedText(text, mode, width);
    *cut = e != text;
    return e;
  }
  const TMeasure measure = [&fm](const std::string& s) { return fm.horizontalAdvance(QUtf8(s)); };
  return QUtf8(FitText(Utf8(text), width, maxLines, measure, cut));
}

// The first element is the program and the rest are its arguments, passed on as separate items, so
// spaces in a path need no quoting. The result tells whether the program started, not how it
// ended.
bool StartDetached(const std::vector<std::string>& command) {
  if (command.empty()) return false;
  QStringList args;
  for (size_t i = 1; i < command.size(); ++i) args << QUtf8(command[i]);
  return QProcess::startDetached(QUtf8(command[0]), args);
}

// Whether the desktop's program for file is this one (zmx2vestra is the
// handler of lens files once its package is installed).
bool DesktopHandlerIsUs(const std::string& file) {
  // Runs xdg-mime and gives its trimmed output. The window waits up to 3 seconds per question, and
  // up to 1 more after a kill. A program that cannot be started also yields the empty string,
  // because waitForFinished then reports false.
  auto ask = [](const QStringList& args) {
    QProcess p;
    p.start("xdg-mime", args);
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(1000);
      return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  const QString type = ask({"query", "filetype", QUtf8(file)});
  // Without a file type there is nothing to ask a handler for. An empty handler ends as false too,
  // since it does not contain the name.
  if (type.isEmpty()) return false;
  const QString handler = ask({"query", "default", type});
  return handler.contains("zmx2vestra", Qt::CaseInsensitive);
}

}  // namespace

// A name that was not stored gives an empty string, so a caller cannot tell it from an empty
// value; SetValue relies on this.
std::string TQtSettings::Value(const std::string& name) { return Utf8(QSettings().value(QUtf8(name)).toString()); }

void TQtSettings::SetValue(const std::string& name, const std::string& value) {
  // An empty value removes the entry instead of storing it, and Value reads both back alike.
  if (value.empty()) QSettings().remove(QUtf8(name));
  else QSettings().setValue(QUtf8(name), QUtf8(value));
}

void InstallRussianQtTexts(QApplication& app) {
  // The names are tried in order and the first that loads wins, so at most one translator is
  // installed. The application owns that one; one that did not load is deleted at once.
  for (const char* name : {"qtbase_ru", "qt_ru"}) {
    auto* t = new QTranslator(&app);
    if (t->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      app.installTranslator(t);
      break;
    }
    delete t;
  }
}

TForm1::TForm1(QWidget* owner, std::string catalogFolder)
    : QWidget(owner), Start(State, Settings, std::move(catalogFolder)) {
  setWindowTitle(texts::kCaption);
  QPalette pal = palette();
  // PaintCanvas fills its canvas with the same clBtnFace, so the view has no visible edge against
  // the window.
  pal.setColor(QPalette::Window, QColor(QRgb(clBtnFace)));
  setPalette(pal);
  setAutoFillBackground(true);
  QFont font("MS Sans Serif");
  // Sized in pixels, not points, because the controls below stand at fixed pixel positions.
  font.setPixelSize(11);
  setFont(font);
  setAcceptDrops(true);

  DriveComboBox1 = new TDriveComboBox(this);
  Place(DriveComboBox1, 0, 12, 329, 19, true, true, false, false);
  DirectoryListBox1 = new TDirectoryListBox(this);
  Place(DirectoryListBox1, 0, 32, 329, 141, true, true, false, true);
  FileListBox1 = new TFileListBox(this);
  Place(FileListBox1, 0, 172, 329, 199, true, false, false, true);
  FilterComboBox1 = new TFilterComboBox(this);
  Place(FilterComboBox1, 0, 370, 269, 21, true, false, false, true);
  // The labels keep the places they have always had, as wide as the window
  // lets them be: a text that does not fit is elided, whole in its tooltip.
  Label1 = new QLabel(this);
  Place(Label1, 336, 0, 253, 13, true, true, true, false);
  Button1 = new QPushButton(texts::kCloseKey, this);
  Place(Button1, 536, 373, 53, 19, false, false, true, true);
  Label2 = new QLabel(this);
  QFont bold("MS Sans Serif");
  bold.setPixelSize(13);
  bold.setBold(true);
  Label2->setFont(bold);
  Place(Label2, 336, 28, 253, 17, true, true, true, false);
  Label3 = new QLabel(this);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(Label3, 332, 52, 257, 92, true, true, true, false);
  // Beside the notes: the asphere tolerance, and the remedy of a refused design.
  // Its caption as wide as its words in the window's font, the edit after
  // it, the button taking the rest of the row.
  Label6 = new QLabel(texts::kToleranceLabel, this);
  // The ampersand only marks the shortcut letter and is not drawn, so it is removed before
  // measuring; 2 pixels are added as slack.
  const int captionWidth = QFontMetrics(font).horizontalAdvance(QString(texts::kToleranceLabel).remove('&')) + 2;
  Place(Label6, 332, 150, captionWidth, 13, true, true, false, false);
  Edit1 = new QLineEdit(this);
  Edit1->setToolTip(texts::kToleranceTip);
  Edit1->setPlaceholderText(texts::kToleranceUnit);
  Label6->setBuddy(Edit1);
  Label6->setToolTip(texts::kToleranceTip);
  const int editLeft = 332 + captionWidth + 2;
  Place(Edit1, editLeft, 147, 52, 19, true, true, false, false);
  Button6 = new QPushButton(texts::kBestConicButton, this);
  // The edit is 52 wide with a gap of 4, hence 56. The width is what remains up to x = 589, so a
  // longer caption in Label6 makes this button narrower.
  Place(Button6, editLeft + 56, 146, 589 - (editLeft + 56), 21, false, true, true, false);
  Label4 = new QLabel(this);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Two lines above the view, so that the information line is always whole.
  const int twoLines = 2 * QFontMetrics(font).lineSpacing();
  // The view begins at y = 200. With a line spacing of 13 two lines need 26, so the label starts
  // at 174; with 12 they need 24 and it starts at 176, the lowest place allowed.
  Place(Label4, 332, std::min(176, 200 - twoLines), 257, twoLines, true, true, true, false);
  Label5 = new QLabel(this);
  Place(Label5, 0, 0, 329, 13, true, true, false, false);
  Button2 = new QPushButton(texts::kForVestraKey, this);
  Place(Button2, 332, 372, 61, 21, true, false, false, true);
  Button3 = new QPushButton(texts::kOpenKey, this);
  Place(Button3, 396, 372, 49, 21, true, false, false, true);
  Button4 = new QPushButton(texts::kAllKey, this);
  Place(Button4, 448, 372, 29, 21, true, false, false, true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(false);
  Place(ComboBox1, 332, 24, 257, 21, true, true, true, false);
  // Shares its place with Label2; Render shows one or the other.
  ComboBox1->hide();
  Button5 = new QPushButton(texts::kCatalogsKey, this);
  Button5->setToolTip(texts::kChooseCatalogs);
  Place(Button5, 480, 372, 53, 21, true, false, false, true);
  // The rays' toggle, on the buttons' row beside the filter, off the view
  // (which shows exactly what the profile draws).
  CheckBox1 = new QCheckBox(texts::kRaysKey, this);
  CheckBox1->setToolTip(texts::kRaysTip);
  Place(CheckBox1, 273, 372, 56, 19, true, false, false, true);
  Button2->setEnabled(false);
  Button2->setToolTip(texts::kForVestraTip);
  Button1->setToolTip(texts::kCloseTip);
  Button3->setEnabled(false);
  Button6->setEnabled(false);
  // The buttons keep the window's small sizes: a caption wider than its
  // face gets a smaller font rather than being cut.
  for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6}) {
    QFont f = b->font();
    // Every caption the button can show is measured, since the font is not fitted again when
    // Render changes the text. The loop below leaves 6 pixels for the frame and stops at 8 pixels,
    // even if the caption is still too wide.
    QStringList captions{QString(b->text()).remove('&')};
    if (b == Button4) captions << QString(texts::kStop);  // what it shows during the all-files run
    if (b == Button6) captions << QString(texts::kModelGlassButton).remove('&');
    for (const QString& caption : captions)
      while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(caption) > b->width() - 6)
        f.setPixelSize(f.pixelSize() - 1);
    b->setFont(f);
  }
  // Names from files are shown as they are, never read as markup.
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5}) l->setTextFormat(Qt::PlainText);

  // The catalog line's menu and the folder list's: the catalogs, the recent
  // folders, the folder read again, the help.
  for (QWidget* w : std::initializer_list<QWidget*>{Label5, DirectoryListBox1}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the coordinates of the widget clicked, so that widget is passed along
    // for ShowMenu to convert it.
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) { ShowMenu(w, at); });
  }
  // The window's keys.
  auto key = [this](const QKeySequence& k, std::function<void()> act) {
    auto* s = new QShortcut(k, this);
    // Works while the window is active, whichever of its controls has the focus.
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, std::move(act));
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    // A shortcut does not pass through the button, so the button's enabled state is tested here;
    // Render keeps it off during a run and when there is nothing to save.
    if (Button2->isEnabled()) Button2Click();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  key(QKeySequence(Qt::Key_F5), [this] { ReadFolderAgain(); });
  key(QKeySequence(Qt::Key_F1), [this] { ShowHelp(); });

  QWidget* order[] = {DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1, Button1,  Button2, Button3,
                      Button4,        Button5,           ComboBox1,    Edit1,           Button6,  CheckBox1};
  // Qt takes the tab order as pairs, so each control is linked to the next one in the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // A chosen drive goes to the folder list alone. The folder list then announces its new folder,
  // and that signal brings the drive box and the file list into line, so all ways of changing
  // folder share one path.
  connect(DriveComboBox1, &TDriveComboBox::DriveChosen, this,
          [this](const std::string& root) { DirectoryListBox1->SetDirectory(root); });
  connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, [this](const std::string& dir) {
    DriveComboBox1->SetDrive(dir);
    FileListBox1->SetDirectory(dir);
    // The lens of the folder before is no longer shown.
    if (shown_ && !State.FileShown().empty()) {
      // The state must let go of the old lens before Render, or its labels and drawing would stay
      // beside the new folder.
      Guarded([this] { State.FolderChanged(); });
      Render();
    }
  });
  connect(FilterComboBox1, &TFilterComboBox::MaskChanged, this,
          [this](const std::string& mask) { FileListBox1->SetMask(mask); });
  connect(FileListBox1, &TFileListBox::Click, this, &TForm1::FileListBox1Click);
  connect(FileListBox1, &TFileListBox::DblClick, this, &TForm1::FileListBox1DblClick);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  // Emitted for changes made by the program too, so Render's setChecked comes back here;
  // CheckBox1Click ends that round by comparing with the state.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool) { CheckBox1Click(); });
  // Qt emits this both on Enter and when the edit loses the focus, so one edit can arrive twice;
  // Edit1Exit ignores a text equal to the state's.
  connect(Edit1, &QLineEdit::editingFinished, this, &TForm1::Edit1Exit);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  // The activated signal comes from the user's choice only, so Render can set the current index
  // without starting a new selection.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });

  // Kept as replaceable functions that FileListBox1DblClick hands to OpenLensFile, not called
  // there by name.
  StartProgram = StartDetached;
  DesktopOpensWithThisProgram = DesktopHandlerIsUs;
  State.Pump = [this](bool input) { Pump(input); };

  // The filter and the folder are set after the connections, so that signals they raise reach the
  // file list.
  FilterComboBox1->SetFilter(texts::kBrowseFilter);
  DirectoryListBox1->SetDirectory(Sys().CurrentFolder());

  resize(kClientWidth, kClientHeight);
  // There may be no screen, and then the window system chooses the position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));

  // One dialog object serves both the single save and the all-files save. The extension stays;
  // filter, folder and name are set again before each use.
  SaveDialog1.DefaultExt = ".LNZ";
  SaveDialog1.Filter = texts::kSaveFilter;
  SaveDialog1.Title = texts::kSaveTitle;
  Render();
}

TForm1::~TForm1() { FormDestroy(); }

// Puts a control at its design position and records that rectangle with its anchors for
// resizeEvent. A width of 0 or less means that the control keeps its own size and is only moved.
// The coordinates must be those of the 590 x 393 layout, whatever size the window has.
void TForm1::Place(QWidget* w, int x, int y, int width, int height, bool left, bool top, bool right, bool bottom) {
  if (width > 0) w->setGeometry(x, y, width, height);
  else w->move(x, y);
  anchored_.push_back({w, QRect(x, y, width, height), left, top, right, bottom});
}

// Runs work and hands the message of a failure to the state, which Render then shows. Callers go
// on after it as usual, so results set inside work need a harmless value beforehand, as kept has
// in Button6Click. Calls may nest: a failure dealt with by an inner call is not seen by the outer
// one.
void TForm1::Guarded(const std::function<void()>& work) {
  const std::string message = FailureOf(work);
  if (message.empty()) return;
  try {
    State.Recover(message);
    Render();
    update();
  } catch (...) {
    // Not even the message could be shown: the state was put right as far as it went.
  }
}

// Called by the state in the midst of long work, when the normal event loop is not running. Hence
// repaint, which draws at once, and not update. With input true, clicks and keys are handled here,
// so handlers can run inside the work; with false they wait in the queue.
void TForm1::Pump(bool input) {
  Render();
  repaint();
  QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void TForm1::FitLabel(QLabel* label, const std::string& text, int lines, Qt::TextElideMode mode) {
  const QString full = QUtf8(text);
  bool cut = false;
  const QString shown = FitLines(full, label->font(), label->width(), lines, mode, &cut);
  // Set only on a change, as Render runs often and each setText would cause another layout and
  // paint.
  if (label->text() != shown) label->setText(shown);
  label->setToolTip(cut ? full : QString());
}

// Carries the state into the widgets, in that direction only, and may be called at any time and
// repeatedly. Widgets whose signals lead back to the state are compared first or have handlers
// that recognise an unchanged value.
void TForm1::Render() {
  const TWindowState& s = State;
  const int lineHeight = QFontMetrics(font()).lineSpacing();
  FitLabel(Label1, s.Label1, 1, Qt::ElideMiddle);
  FitLabel(Label2, s.Label2, 1, Qt::ElideRight);
  // As many lines as fit whole: a height of 92 with a line height of 13 gives 7. At least one is
  // asked for, even if the label were lower than a line.
  FitLabel(Label3, s.Label3, std::max(1, Label3->height() / lineHeight), Qt::ElideRight);
  FitLabel(Label4, s.Label4, 2, Qt::ElideRight);
  FitLabel(Label5, s.Label5, 1, Qt::ElideRight);
  // Comes after FitLabel, which sets or clears the tooltip, and so replaces what it left.
  if (!s.FGlassCatDir.empty()) Label5->setToolTip(QUtf8(s.Label5 + "\n" + texts::kCatalogFolderTip + s.FGlassCatDir));

  std::vector<std::string> items;
  for (const TListItem& i : s.Items) items.push_back(i.text);
  // The list is refilled only when its texts differ from those last put in, as clearing it at
  // every Render would disturb an open list.
  if (items != shownItems_) {
    ComboBox1->clear();
    for (const TListItem& i : s.Items) {
      ComboBox1->addItem(QUtf8(i.text));
      if (!i.system)  // a dropped design: greyed, still chosen to see why
        ComboBox1->setItemData(ComboBox1->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    shownItems_ = std::move(items);
  }
  if (ComboBox1->currentIndex() != s.ItemIndex) ComboBox1->setCurrentIndex(s.ItemIndex);
  ComboBox1->setVisible(s.ComboVisible);
  Label2->setVisible(!s.ComboVisible);

  const bool converting = s.Converting();
  for (QWidget* w : std::initializer_list<QWidget*>{DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1,
                                                    ComboBox1, Button5, Label6})
    w->setEnabled(!converting);
  Button2->setEnabled(s.Button2Enabled && !converting);
  Button3->setEnabled(s.Button3Enabled && !converting);
  Button4->setText(converting ? texts::kStopKey : texts::kAllKey);
  Button4->setToolTip(converting ? texts::kStopTip : "");
  // Stays usable during the run as the stop control, until a stop has been asked for; a second
  // request would add nothing.
  Button4->setEnabled(!converting || !s.StopRequested());
  CheckBox1->setChecked(s.RaysChecked);
  CheckBox1->setEnabled(s.FSelSystem != nullptr && !converting);
  // The tolerance as the state holds it, unless it is being typed.
  if (s.ToleranceText != shownTolerance_ || !Edit1->hasFocus()) {
    // Compared first because setText moves the cursor to the end.
    if (Edit1->text() != QUtf8(s.ToleranceText)) Edit1->setText(QUtf8(s.ToleranceText));
    shownTolerance_ = s.ToleranceText;
  }
  Edit1->setEnabled(!converting);
  Button6->setText(QUtf8(TWindowState::RemedyCaption(s.Remedy)));
  Button6->setToolTip(QUtf8(s.RemedyTip()));
  Button6->setEnabled(s.Remedy.kind != TRemedy::None && !converting);
  // Asks for a paint only if the drawing changed since the last one; paintEvent records the
  // generation it has shown.
  if (s.DrawGeneration != paintedGeneration_) update();
}

// Gives one line per control: name, tab, 1 or 0 for enabled, tab, text. A hidden control keeps its
// line with an empty text, so the number and order of lines do not depend on the state.
std::string TForm1::ControlsText() const {
  std::string out;
  auto line = [&](const char* name, const QWidget* w, const QString& text) {
    QString shown = w->isVisible() ? text : QString();
    // Line breaks become a visible backslash and n, and tabs become spaces, so that a text cannot
    // split its line or add a field.
    shown.replace('\n', "\\n").replace('\t', ' ');
    out += std::string(name) + "\t" + (w->isEnabled() ? "1" : "0") + "\t" + Utf8(shown) + "\n";
  };
  auto current = [](const QListWidget* l) { return l->currentItem() ? l->currentItem()->text() : QString(); };
  line("DriveComboBox1", DriveComboBox1, DriveComboBox1->currentText());
  line("DirectoryListBox1", DirectoryListBox1, current(DirectoryListBox1).trimmed());
  line("FileListBox1", FileListBox1, current(FileListBox1));
  line("FilterComboBox1", FilterComboBox1, FilterComboBox1->currentText());
  for (const auto& [name, label] : {std::pair<const char*, QLabel*>{"Label1", Label1}, {"Label2", Label2},
                                    {"Label3", Label3}, {"Label4", Label4}, {"Label5", Label5}, {"Label6", Label6}})
    line(name, label, label->text());
  for (const auto& [name, button] :
       {std::pair<const char*, QPushButton*>{"Button1", Button1}, {"Button2", Button2}, {"Button3", Button3},
        {"Button4", Button4}, {"Button5", Button5}, {"Button6", Button6}})
    line(name, button, button->text());
  line("ComboBox1", ComboBox1, ComboBox1->currentText());
  line("CheckBox1", CheckBox1, (CheckBox1->isChecked() ? "[x] " : "[ ] ") + CheckBox1->text());
  line("Edit1", Edit1, Edit1->text());
  return out;
}

// --- start-up ----------------------------------------------------------------

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shown_) return;
  // Set before FormShow, whose message box runs its own event loop, and so that showing the window
  // again does not repeat the start-up.
  shown_ = true;
  Guarded([this] { FormShow(); });
  // FormShow may have closed the window at the user's wish; then there is no view to prepare.
  if (!quitAtStart_) FormActivate();
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm1::ShowBrowseFolder(const std::string& folder) {
  // A browse folder that is not there (ZEMAX without its Samples) opens its
  // nearest existing parent, so that start-up goes on to load the catalogs.
  if (!DirectoryListBox1->SetDirectory(folder)) DirectoryListBox1->SetDirectory(Sys().CurrentFolder());
}

// The order matters: Begin reports whether the question must be asked, Decide settles the folders,
// and the browse folder is opened before the catalogs are loaded. An answer of Yes leaves before
// any of the later steps.
void TForm1::FormShow() {
  if (Start.Begin()) {
    QMessageBox box(QMessageBox::Critical, texts::kStartErrorCaption, QUtf8(WithoutCr(texts::kNoZemax)),
                    QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(texts::kYes);
    box.button(QMessageBox::No)->setText(texts::kNo);
    // Going on without ZEMAX is what a key press gives, never quitting.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    if (box.exec() == QMessageBox::Yes) {
      // Set before close, so that showEvent knows of it when this method returns.
      quitAtStart_ = true;
      close();
      return;
    }
  }
  Start.Decide();
  ShowBrowseFolder(Start.BrowseFolder());
  Start.LoadCatalogs();
  Render();
}

void TForm1::FormActivate() {
  // The view starts at (332, 200) and leaves a margin at the right and bottom. At 590 x 393 it is
  // 254 x 168. FormResize uses the same 336 and 225, so the two must be changed together.
  State.FView = {332, 200, width() - 336, height() - 225};
}

// --- the catalog folder --------------------------------------------------------

void TForm1::CheckBox1Click() {
  // Also reached when Render itself sets the box; the values are equal then, and returning here
  // prevents an endless round.
  if (CheckBox1->isChecked() == State.RaysChecked) return;
  Guarded([this] { State.CheckBox1Click(CheckBox1->isChecked()); });
  Render();
}

void TForm1::Edit1Exit() {
  if (State.Converting() || Utf8(Edit1->text()) == State.ToleranceText) return;
  const std::string typed = Utf8(Edit1->text());
  Guarded([&] { State.ToleranceEdited(typed); });
  // Forgotten, so that Render puts a non-empty tolerance of the state back into the edit even
  // while it has the focus, as it has after Enter.
  shownTolerance_.clear();
  Render();
}

void TForm1::Button6Click() {
  if (State.Converting()) return;
  bool kept = false;
  Guarded([&] { kept = State.ApplyRemedy(); });
  Render();
  // The design is kept now: it is saved as "Для VESTRA" saves it.
  if (kept) Button2Click();
}

void TForm1::ReadFolderAgain() {
  if (State.Converting()) return;
  // Taken before the folder is read, because reading it again may drop the selection. If the file
  // has gone meanwhile, SelectFile fails and no lens is opened.
  const std::string chosen = FileListBox1->FileName();
  const std::string name = chosen.empty() ? std::string() : std::string(FileNameOf(chosen));
  DirectoryListBox1->SetDirectory(DirectoryListBox1->Directory());
  if (!name.empty() && FileListBox1->SelectFile(name)) FileListBox1Click();
  Render();
}

void TForm1::ShowHelp() {
  // The dialog lives on the stack and owns its layout, text and buttons, so all of them go when
  // this method returns.
  QDialog d(this);
  d.setWindowTitle(texts::kHelpCaption);
  auto* layout = new QVBoxLayout(&d);
  auto* text = new QPlainTextEdit(&d);
  text->setReadOnly(true);
  text->setPlainText(QUtf8(WindowManualText()));
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(&d);
  buttons->addButton(texts::kCloseButton, QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  d.setSizeGripEnabled(true);
  d.resize(560, 460);
  d.exec();
}

void TForm1::ShowMenu(QWidget* over, const QPoint& at) {
  if (State.Converting()) return;
  QMenu menu(this);
  menu.addAction(texts::kChooseCatalogs, this, [this] { Button5Click(); });
  menu.addAction(texts::kFoundCatalogs, this, [this] { Guarded([this] { UseFoundCatalogs(); }); });
  menu.addSeparator();
  QMenu* recent = menu.addMenu(texts::kRecentFolders);
  const std::vector<std::string> folders = State.RecentFolders();
  for (const std::string& f : folders)
    recent->addAction(QUtf8(f), this, [this, f] { Guarded([&] { OpenPath(f); }); });
  recent->setEnabled(!folders.empty());
  menu.addSeparator();
  // The text carries its key after a tab. Only the part before the tab is used, as the key is
  // given separately and would otherwise appear twice.
  menu.addAction(QString(texts::kReadFolderAgain).section('\t', 0, 0), QKeySequence(Qt::Key_F5), this,
                 [this] { ReadFolderAgain(); });
  menu.addAction(QString(texts::kHelp).section('\t', 0, 0), QKeySequence(Qt::Key_F1), this, [this] { ShowHelp(); });
  menu.exec(over->mapToGlobal(at));
}

void TForm1::Button5Click() {
  if (State.Converting()) return;
  QFileDialog d(this, texts::kCatalogDialogTitle, QUtf8(State.FGlassCatDir));
  // Qt's own dialog can list files while a folder is being chosen, which native folder dialogs
  // need not do.
  d.setOption(QFileDialog::DontUseNativeDialog);
  // A folder is chosen; its catalogs are shown, so that one sees which it holds.
  d.setFileMode(QFileDialog::Directory);
  d.setNameFilter(texts::kCatalogFilter);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
  const std::string folder = Utf8(d.selectedFiles().front());
  Guarded([&] { UseCatalogFolder(folder, true); });
}

// Does not guard itself, so callers wrap it in Guarded. If taking the folder fails, the chosen
// file is not read again.
void TForm1::UseCatalogFolder(const std::string& folder, bool remember) {
  if (State.Converting()) return;
  Start.UseCatalogFolder(folder, remember);
  RereadChosenFile();
}

void TForm1::UseFoundCatalogs() {
  if (State.Converting()) return;
  Start.UseFoundCatalogs();
  RereadChosenFile();
}

void TForm1::RereadChosenFile() {
  // The chosen file again, with the glasses of these catalogs, its design
  // still chosen.
  const std::string chosen = FileListBox1->FileName();
  // Three cases: the chosen file is the one shown and is reread, keeping its design; another file
  // is chosen and is opened as by a click; or none is chosen, and the empty name tells the state
  // so.
  if (!chosen.empty() && chosen == State.FileShown()) Guarded([this] { State.RereadFile(); });
  else if (!chosen.empty()) FileListBox1Click();
  else State.FileListBox1Click("");
  Render();
}

// --- browsing and selection --------------------------------------------------

void TForm1::FileListBox1Click() {
  if (State.Converting()) return;
  const std::string file = FileListBox1->FileName();
  // The list is not touched on a failure: Guarded lets the state take the message, and the Render
  // below shows whichever result came out.
  Guarded([&] { State.FileListBox1Click(file); });
  Render();
}

void TForm1::ComboBox1Change() {
  const int index = ComboBox1->currentIndex();
  // If the state does not take the choice, the following Render sets the box back to the state's
  // own index.
  Guarded([&] { State.ComboBox1Change(index); });
  Render();
}

void TForm1::FileListBox1DblClick() {
  const std::string file = FileListBox1->FileName();
  Guarded([&] {
    // Gets its three ways of acting as functions: starting a program, asking whether the desktop
    // would only start this program again, and letting the desktop open the file.
    OpenLensFile(State, file,
                 {StartProgram, DesktopOpensWithThisProgram, [](const std::string& f) {
                    return QDesktopServices::openUrl(QUrl::fromLocalFile(QUtf8(f)));
                  }});
  });
  Render();
}

void TForm1::Button3Click() {
  Guarded([&] {
    if (!State.FSavedModel.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QUtf8(State.FSavedModel)));
    // The button works once per saved model and stays off until the state enables it again.
    State.Button3Enabled = false;
  });
  Render();
}

void TForm1::Button1Click() { close(); }

void TForm1::FormDestroy() {
  // Makes a second call harmless, since the destructor calls this whether or not it has run
  // before.
  if (destroyed_) return;
  destroyed_ = true;
  State.FListBusy = true;
  // The drawing and the selected system are let go before the chains are freed, so that neither is
  // left in use afterwards.
  State.ClearDrawList();
  State.FSelSystem = nullptr;
  FreeProcessChains();
}

void TForm1::keyPressEvent(QKeyEvent* e) {
  // Escape stops the all-files run, as its button does.
  if (e->key() == Qt::Key_Escape && State.Converting()) {
    // Keys reach this point during a run only through Pump with input allowed. Outside a run
    // Escape goes on to the base class.
    State.RequestStop();
    Render();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (State.Converting()) {
    // The conversion stops after the file it is writing; then the window closes.
    closeAfterConverting_ = true;
    State.RequestStop();
    // Closing now would take the window away beneath the running Button4Click, which is still on
    // the stack. The event is refused, and Button4Click closes the window once the run has ended.
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

// --- conversion --------------------------------------------------------------

void TForm1::Button2Click() {
  if (State.Converting()) return;
  Guarded([&] {
    std::string folder, name;
    // False means there is nothing to save; folder and name are then not used.
    if (!State.Button2Proposal(FileListBox1->FileName(), folder, name)) return;
    SaveDialog1.Filter = texts::kSaveFilter;
    SaveDialog1.InitialDir = QUtf8(folder);
    // Joined without a separator, so the folder has to end in one: "/lenses/" and "a.lnz" give
    // "/lenses/a.lnz".
    SaveDialog1.FileName = QUtf8(folder + name);
    if (!SaveDialog1.Execute(this)) return;
    State.Button2Chosen(Utf8(SaveDialog1.FileName));
  });
  Render();
}

// Runs the whole conversion inside this one call. Clicks handled by Pump meanwhile enter it a
// second time, and that inner call takes the stop branch and returns to the run.
void TForm1::Button4Click() {
  if (State.Converting()) {
    // The button is the stop control while the run goes on.
    State.RequestStop();
    Render();
    return;
  }
  Guarded([&] {
    if (State.AllFilesBegin(FileListBox1->Directory())) {
      TSaveDialog& d = SaveDialog1;
      d.Filter = texts::kSaveAllFilter;
      // Where the last run wrote, else beside the lenses; the name a full
      // path there, so that Enter confirms it in that folder.
      d.InitialDir = QUtf8(State.AllFilesFolder());
      d.FileName = QUtf8(State.AllFilesProposal());
      if (d.Execute(this)) State.AllFilesRun(Utf8(d.FileName));
    }
    // Reached also when AllFilesBegin declines or the dialog is cancelled, so that the state
    // leaves the run in those cases too.
    State.AllFilesEnd();
    if (closeAfterConverting_) {
      // Only after AllFilesEnd, since closeEvent refuses while the state is still converting. The
      // summary is skipped, as the user has already asked to leave.
      close();
      return;
    }
    State.AllFilesDone(FileListBox1->FileName());
    Render();
    // Called inside Guarded, so a failure to save the report is shown like other failures.
    ShowSummary();
  });
  Render();
}

void TForm1::ShowSummary() {
  const std::string head = State.SummaryHeadline();
  // An empty headline means there is nothing to report, and no dialog appears.
  if (head.empty()) return;
  // The headline, every file refused and model not written in a list that
  // grows with the dialog, and the report to save.
  QDialog d(this);
  d.setObjectName("Summary");
  d.setWindowTitle(texts::kSummaryCaption);
  auto* layout = new QVBoxLayout(&d);
  auto* headline = new QLabel(QUtf8(head), &d);
  headline->setTextFormat(Qt::PlainText);
  layout->addWidget(headline);
  auto* list = new QListWidget(&d);
  for (const std::string& e : State.SummaryEntries()) list->addItem(QUtf8(e));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The stretch of 1 gives the list all the extra height when the dialog is enlarged.
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(&d);
  QPushButton* save = buttons->addButton(texts::kSaveReport, QDialogButtonBox::AcceptRole);
  buttons->addButton(texts::kCloseButton, QDialogButtonBox::RejectRole);
  save->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  d.setSizeGripEnabled(true);
  d.resize(620, 360);
  if (d.exec() == QDialog::Accepted) State.SaveReport();
}

// --- the profile ---------------------------------------------------------------

void TForm1::PaintCanvas() {
  // The canvas in device pixels, so that a line of the drawing is one pixel
  // of the screen at any scale; once per drawing list: every paint then
  // only blits it.
  const qreal ratio = devicePixelRatioF();
  // Rounded to whole pixels: at a ratio of 1.5 the 590 x 393 window gives 885 x 590, since 589.5
  // rounds up. paintEvent must compute the size in the same way, or it would rebuild the image at
  // every paint.
  const int w = int(std::lround(width() * ratio)), h = int(std::lround(height() * ratio));
  TRasterCanvas canvas(w, h, clBtnFace);
  if (ratio == 1) {
    // At ratio 1 the state's own list already has the right coordinates and is used as it is.
    PaintDrawList(canvas, State.FDrawList, View());
    if (State.RaysChecked) PaintRayPaths(canvas, State.FRayPaths, View());
  } else {
    const TViewRect v = View();
    const TViewRect device{int(std::lround(v.FViewLeft * ratio)), int(std::lround(v.FViewTop * ratio)),
                           int(std::lround(v.FViewWidth * ratio)), int(std::lround(v.FViewHeight * ratio))};
    TDrawList list;
    // A list built for the window's coordinates cannot serve at another scale, so one is built for
    // the device rectangle. At 1.5 a view of 254 x 168 at (332, 200) becomes 381 x 252 at (498,
    // 300). The state's list is left unchanged.
    BuildDrawList(list.Head(), State.DrawnSystem(), device, &State.Marked());
    PaintDrawList(canvas, list.Head(), device);
    if (State.RaysChecked) PaintRayPaths(canvas, BuildRayPaths(State.FSelSystem, device), device);
  }
  painted_ = QImage(w, h, QImage::Format_RGB32);
  const std::vector<TColor>& px = canvas.Pixels();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(painted_.scanLine(y));
    // The canvas holds its rows one after another, w pixels each. Format_RGB32 expects the top
    // byte to be FF, hence the OR. The index is computed in size_t so that a large canvas cannot
    // overflow an int.
    for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | px[size_t(y) * size_t(w) + size_t(x)];
  }
  painted_.setDevicePixelRatio(ratio);
  // From here on paintEvent reuses the image and Render asks for no further paint until the
  // generation changes.
  paintedGeneration_ = State.DrawGeneration;
}

void TForm1::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  // Qt does not support exceptions that leave an event handler, so they all end here.
  try {
    if (!State.FDrawList) {
      painted_ = QImage();
      // Recorded although nothing was drawn; otherwise each Render would ask for a paint again.
      paintedGeneration_ = State.DrawGeneration;
      return;
    }
    const qreal ratio = devicePixelRatioF();
    // Moving or uncovering the window changes none of these, so the old image is copied again
    // without drawing.
    if (painted_.isNull() || paintedGeneration_ != State.DrawGeneration ||
        painted_.size() != QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio))))
      PaintCanvas();
    // Only the view: the view shows what the PNG shows.
    QPainter painter(this);
    const TViewRect v = View();
    const QRect view(v.FViewLeft, v.FViewTop, v.FViewWidth, v.FViewHeight);
    // The source is counted in image pixels and the target in window units: at a ratio of 2 the
    // view (332, 200, 254, 168) is taken from (664, 400, 508, 336).
    const QRectF source(view.left() * ratio, view.top() * ratio, view.width() * ratio, view.height() * ratio);
    painter.drawImage(QRectF(view), painted_, source);
  } catch (...) {
    // Out of memory for the canvas: the view stays empty this time.
    painted_ = QImage();
  }
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int dx = width() - kClientWidth, dy = height() - kClientHeight;
  for (const TAnchored& a : anchored_) {
    // Starts from the design rectangle and not the present one, so errors do not add up over many
    // resizes.
    QRect r = a.design;
    if (r.width() <= 0) {
      if (!a.left && a.right) r.moveLeft(r.left() + dx);
      if (!a.top && a.bottom) r.moveTop(r.top() + dy);
      a.control->move(r.topLeft());
      continue;
    }
    // Anchored on both sides a control stretches; on the far side alone it moves. With the window
    // 100 wider and higher, Label1 grows from 253 to 353 wide, while Button1 moves from (536, 373)
    // to (636, 473). A control anchored only left and top stays put.
    if (a.right) (a.left ? r.setWidth(r.width() + dx) : r.moveLeft(r.left() + dx));
    if (a.bottom) (a.top ? r.setHeight(r.height() + dy) : r.moveTop(r.top() + dy));
    a.control->setGeometry(r);
  }
  FormResize();
}

void TForm1::FormResize() {
  // The smallest outer size of 598 x 420 kept as the client size it gives
  // with Windows' borders, so that the layout is the same on every desktop.
  if (width() < kMinClientWidth || height() < kMinClientHeight) {
    resize(std::max(width(), kMinClientWidth), std::max(height(), kMinClientHeight));
    return;  // the resize comes back here at the size kept
  }
  // The drawing list depends on the view's size, so the size is stored before the list is built
  // again.
  State.FView.FViewWidth = width() - 336;
  State.FView.FViewHeight = height() - 225;
  Guarded([this] { State.BuildDrawList(); });
  Render();
}

// --- dropped files ---------------------------------------------------------------

bool TForm1::OpenPath(const std::string& path) {
  if (State.Converting()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return DirectoryListBox1->SetDirectory(path);
  if (!FileExists(path)) return false;
  // Made absolute so that a bare file name also has a parent folder to open.
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (!DirectoryListBox1->SetDirectory(p.parent_path().string())) return false;
  const std::string name = p.filename().string();
  // The filter comes before the selection, since a file that the present mask hides is not in the
  // list to be selected.
  FilterComboBox1->ChooseFor(name);
  if (!FileListBox1->SelectFile(name)) return false;
  FileListBox1Click();
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  // Without acceptance here Qt delivers no drop. Only the first of several dropped items decides,
  // as it is the only one opened.
  if (!State.Converting() && e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
      e->mimeData()->urls().front().isLocalFile())
    e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  if (State.Converting() || !e->mimeData()->hasUrls() || e->mimeData()->urls().isEmpty()) return;
  const QUrl url = e->mimeData()->urls().front();
  // The drop is accepted only if the path was really opened, so the source of the drag learns of a
  // refusal.
  if (url.isLocalFile() && OpenPath(Utf8(url.toLocalFile()))) e->acceptProposedAction();
}

}  // namespace zmx
