// The converter's window: browse to a lens file, pick one of its systems,
// see its notes, size and side view, and convert it or a whole folder.
// The controls and handlers keep the names the program has always had, so
// that the handlers can be read against what each control does.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "app/profile/Profile.h"
#include "app/window/FileControls.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* owner = nullptr);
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

  bool FListBusy = true;
  int FViewLeft = 332, FViewTop = 200, FViewWidth = 254, FViewHeight = 336;
  std::string FGlassCatDir, FStartDir, FSavedModel;
  TZmxSystem* FSelSystem = nullptr;  // points into ZmxSystems, not owned
  TDrTelo* FDrawList = nullptr;      // owned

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

  void ClearDrawList();
  void BuildDrawList();

  // Opens a dropped or named lens file or folder: a folder becomes current;
  // a file's folder becomes current and the file is chosen and read.
  bool OpenPath(const std::string& path);

  // True once start-up was answered "quit": the window closed before it ran.
  bool QuitAtStart() const { return quitAtStart_; }
  // Whether the all-files conversion is running.
  bool Converting() const { return converting_; }
  TViewRect View() const { return {FViewLeft, FViewTop, FViewWidth, FViewHeight}; }

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  struct TAnchored {
    QWidget* control;
    QRect design;
    bool left, top, right, bottom;
  };
  void Place(QWidget* w, int x, int y, int width, int height, bool left, bool top, bool right, bool bottom);
  void SetText(QLabel* label, const std::string& utf8);
  void ShowBrowseFolder(const std::string& folder);
  void ProcessMessages();
  void SetBrowsingEnabled(bool on);
  void PaintCanvas();

  std::vector<TAnchored> anchored_;
  QImage painted_;  // the drawing list painted on a canvas of the client area
  bool shown_ = false, quitAtStart_ = false, converting_ = false, closeAfterConverting_ = false;
  bool destroyed_ = false;
};

}  // namespace zmx
