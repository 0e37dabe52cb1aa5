/*
 * Fills the window's drive, folder, file and filter lists and runs its save dialog. The lists do
 * not call each other: each one reports a change by signal, and whoever owns them passes the new
 * folder or mask on. Folder and file contents come from FolderListItems and ListedFiles, and are
 * read again whenever a folder is set. Names cross between Qt and the rest as UTF-8 through QUtf8
 * and Utf8.
 */
#include "app/window/FileControls.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/CText.h"
#include "base/SysServices.h"

namespace zmx {

namespace fs = std::filesystem;

namespace {

// The item's text is indented and holds just the last name, so the full path is kept under this
// role.
constexpr int kPathRole = Qt::UserRole;


// /proc/mounts writes blanks and tabs in paths as octal escapes.
std::string UnescapeMount(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Three more characters must follow the backslash, and a first digit up to 3 keeps an octal
    // value within a byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> MountedVolumes() {
  // The root is there from the start, so the list is never empty, even when the mounts cannot be
  // read, and the root's own mount line adds no second entry.
  std::vector<std::string> v{"/"};
  std::ifstream f("/proc/self/mounts");
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::string dev, point;
    if (!(in >> dev >> point) || dev.rfind("/dev/", 0) != 0) continue;
    point = UnescapeMount(point);
    if (std::find(v.begin(), v.end(), point) == v.end()) v.push_back(point);
  }
  return v;
}

// --- drives ----------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  for (const std::string& m : MountedVolumes()) addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), QUtf8(m));
  // The activated signal comes from the user's choice alone, so SetDrive can change the index
  // without emitting DriveChosen.
  connect(this, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { emit DriveChosen(Utf8(itemText(i))); });
}

void TDriveComboBox::SetDrive(const std::string& path) {
  int best = 0;
  size_t bestLen = 0;
  for (int i = 0; i < count(); ++i) {
    std::string m = Utf8(itemText(i));
    // The character after the mount point must be a slash, or "/mnt/a" would claim "/mnt/ab". The
    // longest match wins: "/mnt/a/x" goes to "/mnt/a" rather than "/". Without a match the first
    // entry, the root, is shown.
    bool holds = path == m || (path.rfind(m, 0) == 0 && (m == "/" || path[m.size()] == '/'));
    if (holds && m.size() >= bestLen) best = i, bestLen = m.size();
  }
  setCurrentIndex(best);
}

// --- folders ---------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::Open);
}

bool TDirectoryListBox::SetDirectory(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folder.empty() ? "." : folder), ec).lexically_normal();
  std::string path = p.string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  // The checks run before the list or dir_ is touched, and changing the process's folder comes
  // last among them, so a failure leaves everything as it was.
  if (ec || !fs::is_directory(p, ec) || !QDir::setCurrent(QUtf8(path))) return false;
  dir_ = path;
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  int current = 0;
  for (const TFolderItem& f : FolderListItems(path)) {
    auto* item = new QListWidgetItem(f.open ? open : closed, QString(f.depth * 2, ' ') + QUtf8(f.name));
    item->setData(kPathRole, QUtf8(f.path));
    addItem(item);
    // Open folders come first, from the root down, so the last one seen is the folder itself and
    // becomes the current row.
    if (f.open) current = count() - 1;
  }
  setCurrentRow(current);
  // Emitted after the list is complete, so a receiver sees the new folder and its rows.
  emit DirectoryChanged(dir_);
  return true;
}

void TDirectoryListBox::Open(QListWidgetItem* item) {
  // The path is copied out of the item before the call, because SetDirectory clears the list and
  // thereby deletes the item.
  if (item) SetDirectory(Utf8(item->data(kPathRole).toString()));
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Open(currentItem());
    // The base class is not called for Enter, as it could activate the item a second time, by then
    // in the new list.
    return;
  }
  QListWidget::keyPressEvent(e);
}

// --- files -----------------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) { setSelectionMode(SingleSelection); }

void TFileListBox::SetMask(const std::string& mask) {
  mask_ = mask;
  Update();
}

void TFileListBox::SetDirectory(const std::string& folder) {
  dir_ = folder;
  Update();
}

void TFileListBox::Update() {
  // Clearing drops the selection too, so a caller that wants to keep a file chosen must call
  // SelectFile afterwards.
  clear();
  for (const std::string& name : ListedFiles(dir_, mask_)) addItem(QUtf8(name));
}

std::string TFileListBox::FileName() const {
  QListWidgetItem* item = currentItem();
  // Being current is not enough: an item can have the focus without being selected, and then
  // counts as no choice.
  if (!item || !item->isSelected() || dir_.empty()) return {};
  return (dir_ == "/" ? dir_ : dir_ + "/") + Utf8(item->text());
}

// Compares names exactly, including letter case, and emits no Click.
bool TFileListBox::SelectFile(const std::string& name) {
  for (int i = 0; i < count(); ++i)
    if (Utf8(item(i)->text()) == name) {
      setCurrentRow(i);
      item(i)->setSelected(true);
      return true;
    }
  return false;
}

std::string TFileListBox::Item(int i) const { return i >= 0 && i < count() ? Utf8(item(i)->text()) : std::string(); }

void TFileListBox::mousePressEvent(QMouseEvent* e) {
  // The base class goes first so that the current item is already the new one when Click is
  // emitted. Click also comes for a press beside the names, where FileName then returns an empty
  // string.
  QListWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  if (!itemAt(e->position().toPoint())) {
    // A click beside the names: no file is current any more.
    clearSelection();
    setCurrentItem(nullptr);
  }
  emit Click();
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QListWidget::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint())) emit DblClick();
}

void TFileListBox::keyPressEvent(QKeyEvent* e) {
  // The row before the key tells a move from a confirmation: a changed row counts as a click,
  // Enter on an unchanged row as a double click.
  const int before = currentRow();
  QListWidget::keyPressEvent(e);
  if (currentItem()) currentItem()->setSelected(true);
  if (currentRow() != before) emit Click();
  else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) emit DblClick();
}

// --- filters ---------------------------------------------------------------

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { emit MaskChanged(Mask()); });
}

void TFilterComboBox::SetFilter(const QString& filter) {
  items_ = ParseFilter(Utf8(filter));
  // Clearing and refilling would emit MaskChanged for passing states. Signals stay blocked until
  // the first filter is chosen, then the mask is announced once, even if the index is the same as
  // before.
  QSignalBlocker block(this);
  clear();
  for (const TFilterItem& i : items_) addItem(QUtf8(i.description));
  setCurrentIndex(items_.empty() ? -1 : 0);
  block.unblock();
  emit MaskChanged(Mask());
}

std::string TFilterComboBox::Mask() const {
  int i = currentIndex();
  // With no filter chosen every file is let through.
  return i >= 0 && size_t(i) < items_.size() ? items_[size_t(i)].mask : std::string("*.*");
}

bool TFilterComboBox::ChooseFor(const std::string& name) {
  // The current filter is kept if it fits, even when an earlier one matches too.
  if (MatchesMask(name, Mask())) return true;
  for (size_t i = 0; i < items_.size(); ++i)
    if (MatchesMask(name, items_[i].mask)) {
      setCurrentIndex(int(i));
      return true;
    }
  return false;
}

// --- save dialog -----------------------------------------------------------

bool TSaveDialog::Execute(QWidget* parent) {
  QFileDialog d(parent, Title, InitialDir);
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setOption(QFileDialog::DontConfirmOverwrite);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  std::vector<TFilterItem> parsed = ParseFilter(Utf8(Filter));
  struct TQtFilter {
    QString description, mask;
  };
  std::vector<TQtFilter> filters;
  for (const TFilterItem& f : parsed) filters.push_back({QUtf8(f.description), QUtf8(f.mask)});
  QStringList names;
  // Qt reads the patterns from the parentheses at the end of a name filter. A description ending
  // in ')' is taken to have them already; "Lens" with "*.zmx" becomes "Lens (*.zmx)".
  for (const TQtFilter& f : filters)
    names << (f.description.endsWith(')') ? f.description : f.description + " (" + f.mask + ")");
  d.setNameFilters(names);
  QString ext = DefaultExt.startsWith('.') ? DefaultExt.mid(1) : DefaultExt;
  d.setDefaultSuffix(ext);
  // A name typed without extension gets the chosen filter's.
  QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d, &names, &filters, ext](const QString& chosen) {
    // The names were built in the order of filters, so an index in one is valid in the other.
    int i = int(names.indexOf(chosen));
    QString mask = i >= 0 ? filters[size_t(i)].mask : QString();
    // Just a mask of one plain extension gives a suffix: "*.zmx" gives "zmx", while "*.zmx;*.zmf"
    // and "*.*" fall back to the default extension.
    d.setDefaultSuffix(mask.startsWith("*.") && mask.count('*') == 1 && !mask.contains(';') ? mask.mid(2) : ext);
  });
  if (!InitialDir.isEmpty()) d.setDirectory(InitialDir);
  if (!FileName.isEmpty()) d.selectFile(FileName);
  // Cancelling leaves FileName as the caller set it.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  FileName = d.selectedFiles().front();
  return true;
}

}  // namespace zmx
