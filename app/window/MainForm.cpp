#include "app/window/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <filesystem>

#include "base/CText.h"
#include "base/PathUtil.h"
#include "base/RunSettings.h"
#include "base/SysServices.h"
#include "zmxwrk/Words.h"
#include "app/window/WindowTexts.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/SafeFile.h"
#include "zmxwrk/Startup.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/materials/Material.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/OutputName.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx {

namespace {

constexpr int kClientWidth = 590, kClientHeight = 393;
// The outer 598 x 420 less Windows' borders (8) and title bar (27).
constexpr int kMinClientWidth = 598 - 8, kMinClientHeight = 420 - 27;


// Text from a lens file, shown as the Windows-1251 it is; its CR LF line ends as lines.
std::string FromLens(const std::string& bytes) {
  std::string s = Cp1251ToUtf8(bytes);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::string WithoutCr(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p)
    if (*p != '\r') s += *p;
  return s;
}

}  // namespace

TForm1::TForm1(QWidget* owner) : QWidget(owner) {
  setWindowTitle(texts::kCaption);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(QRgb(clBtnFace)));
  setPalette(pal);
  setAutoFillBackground(true);
  QFont font("MS Sans Serif");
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
  Place(FilterComboBox1, 0, 370, 329, 21, true, false, false, true);
  Label1 = new QLabel(this);
  Place(Label1, 336, 0, 0, 0, true, true, false, false);
  Button1 = new QPushButton(texts::kClose, this);
  Place(Button1, 536, 373, 53, 19, false, false, true, true);
  Label2 = new QLabel(this);
  QFont bold("MS Sans Serif");
  bold.setPixelSize(13);
  bold.setBold(true);
  Label2->setFont(bold);
  Place(Label2, 336, 28, 0, 0, true, true, false, false);
  Label3 = new QLabel(this);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(Label3, 332, 52, 257, 113, true, true, true, false);
  Label4 = new QLabel(this);
  Place(Label4, 332, 176, 0, 0, true, true, false, false);
  Label5 = new QLabel(this);
  Place(Label5, 0, 0, 318, 13, true, true, false, false);
  Button2 = new QPushButton(texts::kForVestra, this);
  Place(Button2, 332, 372, 61, 21, true, false, false, true);
  Button3 = new QPushButton(texts::kOpen, this);
  Place(Button3, 396, 372, 49, 21, true, false, false, true);
  Button4 = new QPushButton(texts::kAll, this);
  Place(Button4, 448, 372, 29, 21, true, false, false, true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(false);
  Place(ComboBox1, 332, 24, 257, 21, true, true, true, false);
  ComboBox1->hide();
  Button2->setEnabled(false);
  Button3->setEnabled(false);
  // The buttons keep the window's small sizes: a caption wider than its
  // face gets a smaller font rather than being cut.
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) {
    QFont f = b->font();
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(b->text()) > b->width() - 6)
      f.setPixelSize(f.pixelSize() - 1);
    b->setFont(f);
  }
  // Names from files are shown as they are, never read as markup.
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5}) l->setTextFormat(Qt::PlainText);
  SetText(Label5, texts::kDesignCaption);

  QWidget* order[] = {DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1, Button1,
                      Button2,        Button3,           Button4,      ComboBox1};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(DriveComboBox1, &TDriveComboBox::DriveChosen, this,
          [this](const std::string& root) { DirectoryListBox1->SetDirectory(root); });
  connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, [this](const std::string& dir) {
    DriveComboBox1->SetDrive(dir);
    FileListBox1->SetDirectory(dir);
  });
  connect(FilterComboBox1, &TFilterComboBox::MaskChanged, this,
          [this](const std::string& mask) { FileListBox1->SetMask(mask); });
  connect(FileListBox1, &TFileListBox::Click, this, &TForm1::FileListBox1Click);
  connect(FileListBox1, &TFileListBox::DblClick, this, &TForm1::FileListBox1DblClick);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });

  FilterComboBox1->SetFilter(texts::kBrowseFilter);
  DirectoryListBox1->SetDirectory(Sys().CurrentFolder());

  resize(kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));

  SaveDialog1.DefaultExt = ".LNZ";
  SaveDialog1.Filter = texts::kSaveFilter;
  SaveDialog1.Title = texts::kSaveTitle;
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::Place(QWidget* w, int x, int y, int width, int height, bool left, bool top, bool right, bool bottom) {
  if (width > 0) w->setGeometry(x, y, width, height);
  else w->move(x, y);
  anchored_.push_back({w, QRect(x, y, width, height), left, top, right, bottom});
}

void TForm1::SetText(QLabel* label, const std::string& utf8) {
  label->setText(QUtf8(utf8));
  if (label != Label3) label->adjustSize();  // the others size themselves to their text
}

void TForm1::ProcessMessages() { QCoreApplication::processEvents(); }

// --- start-up ----------------------------------------------------------------

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shown_) return;
  shown_ = true;
  FormShow();
  if (!quitAtStart_) FormActivate();
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm1::ShowBrowseFolder(const std::string& folder) {
  // A browse folder that is not there (ZEMAX without its Samples) opens its
  // nearest existing parent, so that start-up goes on to load the catalogs.
  std::filesystem::path p(folder);
  while (!DirectoryListBox1->SetDirectory(p.string())) {
    if (!p.has_relative_path() || p.parent_path() == p) {
      DirectoryListBox1->SetDirectory(Sys().CurrentFolder());
      return;
    }
    p = p.parent_path();
  }
}

void TForm1::FormShow() {
  FStartDir = Sys().CurrentFolder();
  AddTrailingSeparator(FStartDir, Sys().DriveRoot());
  FGlassCatDir.clear();
  FSavedModel.clear();
  Button3->setEnabled(false);

  TStartFolders f = FindStartFolders(FStartDir);
  if (!f.zemaxFound) {
    if (!RunSettings.IgnoreNoMaterial) {
      QMessageBox box(QMessageBox::Critical, texts::kStartErrorCaption, QUtf8(WithoutCr(texts::kNoZemax)),
                      QMessageBox::Yes | QMessageBox::No);
      box.setWindowModality(Qt::ApplicationModal);
      if (box.exec() == QMessageBox::Yes) {
        quitAtStart_ = true;
        close();
        return;
      }
    }
    RunSettings.IgnoreNoMaterial = true;
  }
  FGlassCatDir = f.glassCatDir;
  ShowBrowseFolder(f.browseDir);

  LoadCatalogFolder(FGlassCatDir);
  // Beside the executable when its folder may be written, else in the
  // user's data folder: an installed program may not write its own folder.
  const std::string coefficients = DefaultCoefficientPath(UserDataFolder());
  if (!coefficients.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(std::string(FolderOf(coefficients)), ec);
  }
  const size_t n = CountMaterials(CatalogMaterials);
  SetText(Label5, n == 0 ? std::string(texts::kNoCatalogs)
                         : texts::kCatalogsLoaded + std::to_string(n) + texts::kMaterials);
  ApplyModelCoefficients(coefficients);
}

void TForm1::FormActivate() {
  FViewWidth = width() - 336;
  FViewHeight = height() - 225;
  FViewLeft = 332;
  FViewTop = 200;
}

// --- browsing and selection --------------------------------------------------

void TForm1::FileListBox1Click() {
  if (converting_) return;
  FListBusy = true;
  const std::string file = FileListBox1->FileName();
  SetText(Label1, file);
  ComboBox1->hide();
  ComboBox1->clear();
  Label2->show();
  SetText(Label2, texts::kLoading);
  Button3->setEnabled(false);
  Button2->setEnabled(false);
  ClearDrawList();
  repaint();
  // Paints the status and the empty view before the file is read; the
  // user's input waits, so no other file is read meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  FSavedModel.clear();
  if (file.empty()) {
    SetText(Label2, "");
    SetText(Label3, "");
    SetText(Label4, "");
    return;
  }
  FSelSystem = nullptr;
  ReleaseSystems();
  std::vector<TDropReason> dropped;
  const TResult read = ReadLensInput(file, FolderCatalogs(FGlassCatDir), &dropped);
  if (read.Failed()) {
    SetText(Label4, "");
    // Why the last design was dropped, in the reader's words, as zmxconv gives them.
    Label3->setWordWrap(true);
    SetText(Label3, dropped.empty() ? std::string()
                                    : texts::kLine + std::to_string(dropped.back().line) + ": " +
                                          FromLens(dropped.back().text));
    const char* message = read.Describe(Language::Russian);
    SetText(Label2, *message ? std::string(texts::kError) + message
                             : std::string(texts::kOpenError) + std::to_string(-read.status));
    return;
  }
  if (!ZmxSystems) {
    ComboBox1->hide();
    Label2->show();
    SetText(Label4, "");
    SetText(Label3, "");
    SetText(Label2, texts::kNoModel);
    return;
  }
  SetText(Label2, "");
  Label2->hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  SetText(Label3, "");
  SetText(Label4, "");
  int number = 1;
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext, ++number)
    ComboBox1->addItem(QUtf8(s->FName.empty() ? texts::kSystemNo + std::to_string(number)
                                          : std::to_string(number) + ": " + FromLens(s->FName)));
  ComboBox1->setCurrentIndex(0);
  ComboBox1->show();
  FListBusy = false;
  ComboBox1Change();
}

void TForm1::ComboBox1Change() {
  FSelSystem = nullptr;
  Button3->setEnabled(false);
  if (FListBusy) return;
  ClearDrawList();
  const int i = ComboBox1->currentIndex();
  if (ComboBox1->isHidden() || ComboBox1->count() == 0 || i < 0 || i >= ComboBox1->count() || !ZmxSystems) {
    Button2->setEnabled(false);
    BuildDrawList();
    return;
  }
  TZmxSystem* s = ZmxSystems;
  int steps = 0;
  if (i == 0 && ComboBox1->count() == 1 && !s->FNext) {
    // A single system is named in the bold label instead of the list.
    ComboBox1->hide();
    Label2->show();
    SetText(Label2, FromLens(s->FName));
  } else {
    while (steps < i && s) s = s->FNext, ++steps;
  }
  if (!s || steps < i) {
    SetText(Label4, texts::kNoSuchSystem);
    Button2->setEnabled(false);
    BuildDrawList();
    return;
  }
  const size_t n = CountBodies(*s);
  Label3->setWordWrap(false);
  SetText(Label3, FromLens(s->FNotes));
  if (n == 0) {
    SetText(Label4, texts::kNoBodies);
    Button2->setEnabled(false);
    BuildDrawList();
    return;
  }
  double zmin = 0, zmax = 0, rmax = 0;
  const int count = GetExtents(*s, zmin, zmax, rmax);
  SetText(Label4, InfoLine(n, count, zmin, zmax, rmax));
  Button2->setEnabled(true);
  FSelSystem = s;
  BuildDrawList();
}

void TForm1::FileListBox1DblClick() {
  const std::string file = FileListBox1->FileName();
  if (!file.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QUtf8(file)));
}

void TForm1::Button3Click() {
  if (!FSavedModel.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QUtf8(FSavedModel)));
  Button3->setEnabled(false);
}

void TForm1::Button1Click() { close(); }

void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  FListBusy = true;
  ClearDrawList();
  FSelSystem = nullptr;
  FreeProcessChains();
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (converting_) {
    // The conversion stops after the file it is writing; then the window closes.
    closeAfterConverting_ = true;
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

// --- conversion --------------------------------------------------------------

void TForm1::Button2Click() {
  if (!FSelSystem) return;
  const std::string chosen = FileListBox1->FileName();
  if (chosen.empty()) return;
  PathParts p = SplitPath(chosen);
  std::string folder = p.drive + p.folder;
  if (!FStartDir.empty()) {
    folder = FStartDir;
    AddTrailingSeparator(folder, Sys().DriveRoot());
  }
  if (p.name.empty()) return;
  const bool several = FSelSystem != ZmxSystems || ZmxSystems->FNext;
  SaveDialog1.Filter = texts::kSaveFilter;
  SaveDialog1.InitialDir = QUtf8(folder);
  SaveDialog1.FileName = QUtf8(folder + DefaultModelName(p.name, *FSelSystem, several));
  if (!SaveDialog1.Execute(this)) return;
  const std::string target = Utf8(SaveDialog1.FileName);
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
    const std::string& why = saved.detail;
    SetText(Label4, std::string(texts::kNotCreated) + (why.empty() ? "" : "\n(" + why + ")"));
  } else {
    SetText(Label4, texts::kSaved);
    FSavedModel = path;
    Button3->setEnabled(true);
  }
  Button2->setEnabled(false);
}

void TForm1::SetBrowsingEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{DriveComboBox1, DirectoryListBox1, FileListBox1, FilterComboBox1,
                                                    ComboBox1, Button2, Button3, Button4})
    w->setEnabled(on);
}

void TForm1::Button4Click() {
  if (converting_) return;
  std::string folder = FileListBox1->Directory();
  AddTrailingSeparator(folder, Sys().DriveRoot());
  FSelSystem = nullptr;
  ReleaseSystems();
  ComboBox1->hide();
  ComboBox1->clear();
  Label2->show();
  SetText(Label1, texts::kAllFiles);
  SetText(Label2, "");
  SetText(Label3, "");
  SetText(Label4, "");
  ClearDrawList();
  repaint();
  ProcessMessages();
  int total = 0;
  if (FileListBox1->count() > 0 && !FStartDir.empty()) {
    TSaveDialog& d = SaveDialog1;
    d.Filter = texts::kSaveAllFilter;
    d.InitialDir = QUtf8(FStartDir);
    d.FileName = texts::kAllFilesName;
    if (d.Execute(this)) {
      const std::string chosen = Utf8(d.FileName);
      std::string ext = SplitPath(FileNameOf(chosen)).ext;
      if (ext.empty()) ext = ".LNZ";
      std::string out(FolderOf(chosen));
      if (!chosen.empty()) AddTrailingSeparator(out, Sys().DriveRoot());
      RemoveStaleTemporaries(out);  // what a run killed while writing there left

      TConvertOptions o;
      o.catalogs = FolderCatalogs(FGlassCatDir);
      o.outFolder = out;
      o.writer = EqualsNoCase(ext, ".VSG") ? FindWriter("vsg") : FindWriter("lnz");
      o.ext = ext;
      TWrittenNames written;  // no model of the run replaces another
      o.written = &written;
      converting_ = true;
      SetBrowsingEnabled(false);
      for (int i = 0; i < FileListBox1->count() && !closeAfterConverting_; ++i) {
        const std::string item = FileListBox1->Item(i);
        const std::string path = folder + item;
        if (item.empty() || !FileExists(path)) continue;
        SetText(Label1, path);
        SetText(Label2, texts::kLoading);
        ProcessMessages();
        int n = 0, here = 0;
        bool loaded = false;
        ConvertLensFile(path, o, [&](const TConvertEvent& e) {
          if (e.kind == TConvertEvent::FileRead) {
            n = e.result.status;
            loaded = n > 0 && ZmxSystems;
            if (!loaded) return;
            SetText(Label2, texts::kLoadedThere + std::to_string(n) + texts::kModels);
            SetText(Label3, "");
            SetText(Label4, "");
            ProcessMessages();
            return;
          }
          if (e.result.status > 0) ++total, ++here;
          SetText(Label4, texts::kSavedTotal + std::to_string(total) + texts::kHere + std::to_string(here));
          ProcessMessages();
        });
        SetText(Label1, "");
        SetText(Label2, "");
        SetText(Label3, texts::kPreviousFile + path +
                            (loaded ? texts::kThereWere + std::to_string(n) + texts::kModels : texts::kNotLoaded));
        ProcessMessages();
        ReleaseSystems();
      }
      converting_ = false;
      SetBrowsingEnabled(true);
    }
  }
  SetText(Label1, "");
  SetText(Label2, "");
  SetText(Label3, "");
  SetText(Label4, "");
  Button2->setEnabled(false);
  Button3->setEnabled(false);
  FSelSystem = nullptr;
  ProcessMessages();
  if (closeAfterConverting_) {
    close();
    return;
  }
  if (!FileListBox1->FileName().empty()) FileListBox1Click();
  SetText(Label4, ConvertedText(total));
}

// --- the profile ---------------------------------------------------------------

void TForm1::ClearDrawList() {
  zmx::ClearDrawList(FDrawList);
  painted_ = QImage();
}

void TForm1::BuildDrawList() {
  zmx::BuildDrawList(FDrawList, FSelSystem, View());
  painted_ = QImage();
  update();
}

void TForm1::PaintCanvas() {
  // The canvas's own pixels, once per drawing list: every paint then only blits them.
  TRasterCanvas canvas(width(), height(), clBtnFace);
  PaintDrawList(canvas, FDrawList, View());
  painted_ = QImage(canvas.Width(), canvas.Height(), QImage::Format_RGB32);
  const std::vector<TColor>& px = canvas.Pixels();
  for (int y = 0; y < painted_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(painted_.scanLine(y));
    for (int x = 0; x < painted_.width(); ++x) line[x] = 0xFF000000u | px[size_t(y) * size_t(painted_.width()) + size_t(x)];
  }
}

void TForm1::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (!FDrawList) return;
  if (painted_.isNull() || painted_.size() != size()) PaintCanvas();
  // Only the view: the view shows what the PNG shows.
  QPainter painter(this);
  const QRect view(FViewLeft, FViewTop, FViewWidth, FViewHeight);
  painter.drawImage(view, painted_, view);
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int dx = width() - kClientWidth, dy = height() - kClientHeight;
  for (const TAnchored& a : anchored_) {
    QRect r = a.design;
    if (r.width() <= 0) {
      if (!a.left && a.right) r.moveLeft(r.left() + dx);
      if (!a.top && a.bottom) r.moveTop(r.top() + dy);
      a.control->move(r.topLeft());
      continue;
    }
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
  FViewWidth = width() - 336;
  FViewHeight = height() - 225;
  BuildDrawList();
}

// --- dropped files ---------------------------------------------------------------

bool TForm1::OpenPath(const std::string& path) {
  if (converting_) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return DirectoryListBox1->SetDirectory(path);
  if (!FileExists(path)) return false;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (!DirectoryListBox1->SetDirectory(p.parent_path().string())) return false;
  const std::string name = p.filename().string();
  FilterComboBox1->ChooseFor(name);
  if (!FileListBox1->SelectFile(name)) return false;
  FileListBox1Click();
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  if (!converting_ && e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
      e->mimeData()->urls().front().isLocalFile())
    e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  if (converting_ || !e->mimeData()->hasUrls() || e->mimeData()->urls().isEmpty()) return;
  const QUrl url = e->mimeData()->urls().front();
  if (url.isLocalFile() && OpenPath(Utf8(url.toLocalFile()))) e->acceptProposedAction();
}

}  // namespace zmx
