// The converter's window: browse to a lens file, pick one of its systems,
// see its notes, size and side view, and convert it or a whole folder.
// What the window decides lives in TWindowState; the form forwards its
// events there, asks the user what only a dialog can ask, and renders the
// state into its widgets. The controls and handlers keep the names the
// program has always had, so that the handlers read against what each
// control does.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/profile/Profile.h"
#include "app/window/FileControls.h"
#include "app/window/WindowStart.h"
#include "app/window/WindowState.h"

class QApplication;

namespace zmx {

// The remembered settings in QSettings (~/.config/zmx2vestra/zmx2vestra.conf).
class TQtSettings final : public TSettingStore {
 public:
  std::string Value(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // catalogFolder: the catalog folder named on the command line (-g), which
  // wins over the one chosen earlier and the one start-up finds.
  explicit TForm1(QWidget* owner = nullptr, std::string catalogFolder = "");
  ~TForm1() override;

  // The controls, in the order the window declares them.
  TDriveComboBox* DriveComboBox1;
  TDirectoryListBox* DirectoryListBox1;
  TFileListBox* FileListBox1;
  TFilterComboBox* FilterComboBox1;
  QLabel* Label1;
  QPushButton* Button1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QPushButton* Button2;
  TSaveDialog SaveDialog1;
  QPushButton* Button3;
  QPushButton* Button4;
  QComboBox* ComboBox1;
  QPushButton* Button5;  // beside the catalog line: choose the catalog folder
  QCheckBox* CheckBox1;  // above the view: the traced rays over the profile
  QLabel* Label6;        // the asphere tolerance's caption
  QLineEdit* Edit1;      // the asphere tolerance, millimetres
  QPushButton* Button6;  // the remedy of the refused design chosen

  TQtSettings Settings;
  TWindowState State;
  TWindowStart Start;  // start-up, the catalog folder, opening files

  // Start-up (when first shown), activation, resize and painting.
  void FormShow();
  void FormActivate();
  void FormResize();
  void FormDestroy();
  // Browsing and selection.
  void FileListBox1Click();
  void ComboBox1Change();
  void FileListBox1DblClick();
  void Button3Click();
  void Button1Click();
  // Conversion.
  void Button2Click();
  void Button4Click();
  // The rays over the profile, or not.
  void CheckBox1Click();
  // The asphere tolerance confirmed, and the remedy of a refused design.
  void Edit1Exit();
  void Button6Click();
  // The keys of the window: the folder read again (F5), the manual's part
  // of the window (F1).
  void ReadFolderAgain();
  void ShowHelp();
  // The menu of the catalog line and of the folder list: the catalogs, the
  // recent folders, the folder read again, the help.
  void ShowMenu(QWidget* over, const QPoint& at);
  // The catalog folder: chosen in a dialog (remembered for the next runs),
  // or the one start-up found.
  void Button5Click();
  void UseCatalogFolder(const std::string& folder, bool remember);
  void UseFoundCatalogs();

  // Opens a dropped or named lens file or folder: a folder becomes current;
  // a file's folder becomes current and the file is chosen and read.
  bool OpenPath(const std::string& path);

  // True once start-up was answered "quit": the window closed before it ran.
  bool QuitAtStart() const { return quitAtStart_; }
  // Whether the all-files conversion is running.
  bool Converting() const { return State.Converting(); }
  TViewRect View() const { return State.FView; }
  // The canvas the view shows, in device pixels.
  const QImage& PaintedView() const { return painted_; }
  // Every control as it shows, one a line: its name, 1 or 0 for enabled,
  // and its visible text (empty when it is hidden; line ends as \n), tab
  // separated; for scripts/screenshot.
  std::string ControlsText() const;

  // How a program is started (a double click's command) and whether the
  // desktop would open a file with this very program; tests replace them.
  std::function<bool(const std::vector<std::string>&)> StartProgram;
  std::function<bool(const std::string&)> DesktopOpensWithThisProgram;

  // Where the chosen catalog folder is remembered between runs.
  static constexpr const char* kCatalogSetting = zmx::kCatalogSetting;

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  struct TAnchored {
    QWidget* control;
    QRect design;
    bool left, top, right, bottom;
  };
  void Place(QWidget* w, int x, int y, int width, int height, bool left, bool top, bool right, bool bottom);
  void ShowBrowseFolder(const std::string& folder);
  void RereadChosenFile();
  // Copies the state into the widgets.
  void Render();
  void Pump(bool input);
  void FitLabel(QLabel* label, const std::string& text, int lines, Qt::TextElideMode mode);
  void PaintCanvas();
  void ShowSummary();
  // Runs a handler's work; a failure (out of memory, anything thrown) ends
  // in a message and a sane state instead of crossing Qt's event loop.
  void Guarded(const std::function<void()>& work);

  std::vector<TAnchored> anchored_;
  QImage painted_;  // the drawing list painted on a canvas of the client area, in device pixels
  const TDrTelo* paintedList_ = nullptr;
  int paintedGeneration_ = -1;
  std::vector<std::string> shownItems_;
  std::string shownTolerance_;
  bool shown_ = false, quitAtStart_ = false, closeAfterConverting_ = false;
  bool destroyed_ = false;
};

// Qt's own dialogs and buttons in Russian, as the window's texts are.
void InstallRussianQtTexts(QApplication& app);

}  // namespace zmx
