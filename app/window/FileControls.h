// The browsing controls of the window where Qt has no equivalent: a drive
// list, a folder list, a file list with a mask of several patterns, a filter
// list driving that mask, and the save dialog. Each behaves as the window's
// handlers expect of them; file names are UTF-8, as the file system has them.
#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QString>

#include <string>
#include <vector>

#include "app/window/BrowseLists.h"

namespace zmx {

// The converter's UTF-8 strings and Qt's strings.
inline QString QUtf8(const std::string& utf8) { return QString::fromUtf8(utf8.data(), int(utf8.size())); }
inline std::string Utf8(const QString& q) { return q.toUtf8().toStdString(); }

// The mounted volumes: the root, then every mount point of a device
// (/dev/...), in the order the system lists them.
std::vector<std::string> MountedVolumes();

class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent);
  // Shows the volume that holds path.
  void SetDrive(const std::string& path);

 signals:
  void DriveChosen(const std::string& root);  // by the user
};

class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent);
  // Shows folder (the path from the root down to it, then its subfolders)
  // and makes it the process's current folder; false when it cannot be
  // entered, and nothing changes.
  bool SetDirectory(const std::string& folder);
  const std::string& Directory() const { return dir_; }

 signals:
  void DirectoryChanged(const std::string& folder);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Open(QListWidgetItem* item);
  std::string dir_;
};

class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileListBox(QWidget* parent);
  void SetMask(const std::string& mask);
  const std::string& Mask() const { return mask_; }
  void SetDirectory(const std::string& folder);
  const std::string& Directory() const { return dir_; }
  // Lists the folder again.
  void Update();
  // Full path of the current file; empty when none is chosen.
  std::string FileName() const;
  // Makes the file of that name (no folder) current; false when not listed.
  bool SelectFile(const std::string& name);
  // The name of item i (no folder).
  std::string Item(int i) const;

 signals:
  void Click();
  void DblClick();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::string dir_, mask_ = "*.zmx";
};

class TFilterComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TFilterComboBox(QWidget* parent);
  void SetFilter(const QString& filter);
  std::string Mask() const;
  // Chooses the first filter whose mask matches name; false when none does.
  bool ChooseFor(const std::string& name);

 signals:
  void MaskChanged(const std::string& mask);

 private:
  std::vector<TFilterItem> items_;
};

// The save dialog: Qt's own (not the desktop's) so that it behaves alike
// everywhere and tests can answer it. It accepts a name that does not exist
// yet and never asks before an existing file is replaced.
class TSaveDialog {
 public:
  QString Title, DefaultExt = "LNZ", Filter, InitialDir, FileName;
  // Shows the dialog; true with FileName set to the chosen full path.
  bool Execute(QWidget* parent);
};

}  // namespace zmx
