// The window driven through its handlers and real widgets on Qt's offscreen
// platform; the save dialog and the message box are answered by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "base/FakeServices.h"
#include "base/RunSettings.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "app/window/MainForm.h"
#include "app/window/WindowTexts.h"
#include "tests/TestUtil.h"
#include "tests/WinePrefix.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Acts on the next modal dialog of type T once it is shown; *seen tells
// whether one came within five seconds.
std::vector<QPointer<QTimer>> gWatchers;

// Ends the watching for dialogs that never came, so that none answers a later test's.
void StopWatching() {
  for (QPointer<QTimer>& t : gWatchers) delete t.data();
  gWatchers.clear();
}

template <class T>
void WhenModal(std::function<void(T*)> act, std::shared_ptr<bool> seen = nullptr, const char* name = "") {
  auto* timer = new QTimer;
  gWatchers.emplace_back(timer);
  auto started = std::make_shared<int>(0);
  const QString wanted = name;
  QObject::connect(timer, &QTimer::timeout, [timer, act, seen, started, wanted] {
    T* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w && (wanted.isEmpty() || w->objectName() == wanted)) {
      timer->stop();
      timer->deleteLater();
      if (seen) *seen = true;
      act(w);
    } else if (++*started > 1000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(5);
}

// Types path (a full path) into a file dialog as a user would. selectFile
// goes to its folder and clears the views' selection, but leaves the name
// field alone while that has the keyboard focus, which it has once the
// dialog's activation came before this: so the name is put there whatever
// the focus.
void TypePath(QFileDialog* d, const std::string& path) {
  const QString full = QUtf8(path);
  d->selectFile(full);
  if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QFileInfo(full).fileName());
}

// Answers the save dialog with name (a full path), or cancels it when name
// is empty; what the dialog proposed is kept in *proposed.
void AnswerSave(const std::string& name, std::shared_ptr<std::pair<std::string, std::string>> proposed = nullptr) {
  WhenModal<QFileDialog>([name, proposed](QFileDialog* d) {
    if (proposed) {
      auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
      *proposed = {Utf8(d->directory().absolutePath()), edit ? Utf8(edit->text()) : ""};
    }
    if (name.empty()) {
      d->reject();
      return;
    }
    TypePath(d, name);
    QMetaObject::invokeMethod(d, "accept");
  });
}

// Answers the summary of an all-files run: saves its report or closes it;
// what it said is kept.
struct TSummarySeen {
  bool shown = false, resizable = false;
  std::string text, details;  // the headline; the whole summary as its report has it
  int entries = 0;            // the list's
};
std::shared_ptr<TSummarySeen> AnswerSummary(bool save) {
  auto seen = std::make_shared<TSummarySeen>();
  WhenModal<QDialog>(
      [seen, save](QDialog* d) {
        seen->shown = true;
        seen->resizable = d->isSizeGripEnabled();
        if (auto* l = d->findChild<QLabel*>()) seen->text = Utf8(l->text());
        seen->details = seen->text + "\n";
        if (auto* list = d->findChild<QListWidget*>()) {
          seen->entries = list->count();
          for (int i = 0; i < list->count(); ++i) seen->details += "\n" + Utf8(list->item(i)->text());
        }
        seen->details += "\n";
        for (QPushButton* button : d->findChildren<QPushButton*>())
          if (Utf8(button->text()) == (save ? "Сохранить отчёт" : "Закрыть")) return button->click();
        d->reject();
      },
      nullptr, "Summary");
  return seen;
}

// Whether a label shows text whole: every line within its width and its
// height, and the lines together the text but for where they were broken
// (no tooltip needed).
bool ShowsWhole(QLabel* l, const std::string& text) {
  const QFontMetrics fm(l->font());
  const QStringList lines = l->text().split('\n');
  for (const QString& line : lines)
    if (fm.horizontalAdvance(line) > l->width()) return false;
  if (lines.size() * fm.lineSpacing() > l->height() + 2) return false;
  QString joined = lines.join(QString()), full = QString::fromStdString(text);
  joined.remove(' ');
  full.remove(' ').remove('\n');
  return joined == full && l->toolTip().isEmpty();
}

// Records what would be opened with the desktop's program.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> urls;
 public slots:
  void open(const QUrl& u) { urls.push_back(Utf8(u.toLocalFile())); }
};

const char* kPlates = R"(VERS 100
NAME Two plates
NOTE 0 first note
UNIT MM X W X CM MR CPMM
WAVL 0.5875618
SURF 0
  DISZ INFINITY
SURF 1
  DISZ 5
  GLAS N-BK7 0 0 1.5168 64.17
  DIAM 12.7
SURF 2
  DISZ 2
  DIAM 12.7
SURF 3
  DISZ 5
  GLAS N-BK7 0 0 1.5168 64.17
  DIAM 12.7
SURF 4
  DISZ 10
  DIAM 12.7
SURF 5
  DIAM 1
)";

std::string Design(const std::string& name) {
  return "VERS 100\n" + (name.empty() ? std::string() : "NAME " + name + "\n") +
         "UNIT MM X W X CM MR CPMM\nWAVL 0.5875618\nSURF 0\n  DISZ INFINITY\nSURF 1\n  CURV 0.02\n  DISZ 5\n"
         "  GLAS N-BK7 0 0 1.5168 64.17\n  DIAM 12.5\nSURF 2\n  CURV -0.02\n  DISZ 45\n  DIAM 12.5\nSURF 3\n  DIAM 1\n";
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    cwd_ = fs::current_path();
    // The user's data folder of the run: never the real one.
    const char* data = std::getenv("XDG_DATA_HOME");
    data_ = data ? std::optional<std::string>(data) : std::nullopt;
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "app");
    WriteBytes(dir / "app/zmx2vestra", "exe");
    fake.executablePath = dir / "app/zmx2vestra";
    fs::create_directories(work);
    fs::current_path(work);
    QSettings().clear();  // nothing remembered from an earlier test
  }
  void TearDown() override {
    StopWatching();
    form.reset();
    fs::current_path(cwd_);
    ResetProcessState();
    if (data_) setenv("XDG_DATA_HOME", data_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  // Starts the window; without ZEMAX the question is answered No.
  void Start() {
    if (!RunSettings.IgnoreNoMaterial)
      WhenModal<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::No)->click(); });
    form = std::make_unique<TForm1>();
    form->show();
  }
  // A work folder with the test catalog and lens files, the window started in it.
  void StartInWork() {
    WriteBytes(work + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
    RunSettings.IgnoreNoMaterial = true;
    Start();
  }
  void Click(const std::string& name) {
    if (name.empty()) {
      form->FileListBox1->clearSelection();
      form->FileListBox1->setCurrentItem(nullptr);
    } else {
      form->FileListBox1->Update();
      ASSERT_TRUE(form->FileListBox1->SelectFile(name)) << name;
    }
    form->FileListBox1Click();
  }
  std::string Text(QLabel* l) const { return Utf8(l->text()); }

  test::TempDir dir;
  test::WinePrefixDir wine;
  std::string work = dir / "work";
  FakeServices fake;
  ScopedServices scoped{fake};
  std::unique_ptr<TForm1> form;

 private:
  fs::path cwd_;
  std::optional<std::string> data_;
};

TEST_F(Window, AnInstalledWindowKeepsItsCoefficientsInTheUsersDataFolder) {
  // In a prefix's bin folder, which root may write: never beside itself.
  fs::create_directories(dir / "usr/bin");
  WriteBytes(dir / "usr/bin/zmx2vestra", "exe");
  fake.executablePath = dir / "usr/bin/zmx2vestra";
  StartInWork();
  EXPECT_TRUE(fs::is_regular_file(dir / "data/zmx2vestra/zmx2vestra.MMK"));
  EXPECT_FALSE(fs::exists(dir / "usr/bin/zmx2vestra.MMK"));
}

TEST_F(Window, StartsWithTheCatalogsOfZemaxInAWinePrefix) {
  wine.System(R"([Software\\Classes\\.zmx] 1
@="Zemax.Doc"
[Software\\Classes\\Zemax.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\Zemax\\zemax.exe\" \"%1\""
)");
  wine.File('c', "Program Files/Zemax/zemax.exe");
  const std::string glass = wine.Folder('c', "Program Files/Zemax/Glasscat");
  const std::string samples = wine.Folder('c', "Program Files/Zemax/Samples");
  WriteBytes(glass + "/A.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(glass + "/b.agf", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(glass + "/.x.agf", ReadBytes(test::DataPath("glass/MINI.AGF")));  // skipped
  WriteBytes(samples + "/Lens.zmx", Design("Lens"));
  auto asked = std::make_shared<bool>(false);
  WhenModal<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, asked);
  form = std::make_unique<TForm1>();
  form->show();
  EXPECT_FALSE(*asked);
  EXPECT_FALSE(RunSettings.IgnoreNoMaterial);
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 6 материалов");
  EXPECT_EQ(form->State.FGlassCatDir, glass + "/");
  EXPECT_EQ(form->State.FStartDir, fs::canonical(work).string() + "/");
  EXPECT_EQ(form->DirectoryListBox1->Directory(), samples);
  EXPECT_EQ(fs::current_path().string(), samples);
  ASSERT_EQ(form->FileListBox1->count(), 1);
  EXPECT_EQ(form->FileListBox1->Item(0), "Lens.zmx");
  EXPECT_EQ(form->View().FViewWidth, 254);
  EXPECT_EQ(form->View().FViewHeight, 168);
  // No coefficient file yet: fitted over the catalogs and written beside the executable.
  const std::string mmk = dir / "app/zmx2vestra.MMK";
  ASSERT_TRUE(fs::exists(mmk));
  const std::string written = ReadBytes(mmk);

  // Next start: a valid file is read, not written again.
  form.reset();
  ResetProcessState();
  fake.calls.clear();
  form = std::make_unique<TForm1>();
  form->show();
  for (const std::string& c : fake.calls) EXPECT_EQ(c.find("MMK"), c.rfind("ReadWholeFile", 0) == 0 ? c.find("MMK") : std::string::npos) << c;
  bool read = false;
  for (const std::string& c : fake.calls) read = read || (c.rfind("ReadWholeFile", 0) == 0 && c.find(".MMK") != std::string::npos);
  EXPECT_TRUE(read);

  // A damaged file: fitted and written anew.
  form.reset();
  ResetProcessState();
  WriteBytes(mmk, "Model: damaged\n");
  form = std::make_unique<TForm1>();
  form->show();
  EXPECT_EQ(ReadBytes(mmk), written);
}

TEST_F(Window, WithoutZemaxTheQuestionDecides) {
  WriteBytes(work + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  // Yes: the window closes before anything else happens.
  auto asked = std::make_shared<bool>(false);
  std::string caption, text;
  WhenModal<QMessageBox>(
      [&](QMessageBox* b) {
        caption = Utf8(b->windowTitle());
        text = Utf8(b->text());
        b->button(QMessageBox::Yes)->click();
      },
      asked);
  form = std::make_unique<TForm1>();
  form->show();
  EXPECT_TRUE(*asked);
  EXPECT_TRUE(form->QuitAtStart());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(caption, "Ошибка старта");
  // The text as written, its CR LF line ends shown as line breaks.
  EXPECT_EQ(text, std::string("Не установлена или не найдена программа ZeMAX!\n"
                              "Для корректной работы данной программы Земакс\n"
                              "должен быть корректно установлен и при этом он\n"
                              "регистрируется в системном реестре Windows.\n"
                              "Завершить на этом работу данной программы?\n"
                              "(продолжать её всё равно почти бесполезно\n"
                              " и в случае продолжения игнорируются стёкла)"));
  EXPECT_EQ(form->State.FGlassCatDir, "");
  EXPECT_EQ(form->State.Label5, texts::kDesignCaption);
  EXPECT_EQ(CountMaterials(CatalogMaterials), 0u);

  // No: the start folder gives the catalogs and is browsed.
  form.reset();
  ResetProcessState();
  Start();
  EXPECT_TRUE(RunSettings.IgnoreNoMaterial);
  EXPECT_EQ(form->State.FGlassCatDir, fs::canonical(work).string() + "/");
  EXPECT_EQ(form->DirectoryListBox1->Directory(), fs::canonical(work).string());
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");

  // The option set beforehand: no question at all; no catalog there.
  form.reset();
  ResetProcessState();
  fs::remove(work + "/MINI.AGF");
  RunSettings.IgnoreNoMaterial = true;
  auto askedAgain = std::make_shared<bool>(false);
  WhenModal<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, askedAgain);
  form = std::make_unique<TForm1>();
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(*askedAgain);
  EXPECT_EQ(form->State.Label5, "Каталоги материалов не загружены. Только модельные.");
}

TEST_F(Window, ChoosingFilesAndSystems) {
  WriteBytes(work + "/Three.zmf", Design("A") + Design("") + Design("C"));
  WriteBytes(work + "/Plates.zmx", kPlates);
  WriteBytes(work + "/Empty.zmx", "");
  WriteBytes(work + "/<b>Odd.zmx", Design("\xCB\xE8\xED\xE7\xE0"));  // "Линза" in Windows-1251
  WriteBytes(work + "/NoSeq.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  StartInWork();
  EXPECT_TRUE(form->State.FListBusy);
  EXPECT_TRUE(form->ComboBox1->isHidden());

  form->FilterComboBox1->setCurrentIndex(3);  // *.zmx;*.zmf;*.zar
  EXPECT_EQ(form->FileListBox1->count(), 5);
  form->FilterComboBox1->setCurrentIndex(1);  // *.zmf
  ASSERT_EQ(form->FileListBox1->count(), 1);
  Click("Three.zmf");
  ASSERT_EQ(form->ComboBox1->count(), 3);
  EXPECT_EQ(Utf8(form->ComboBox1->itemText(0)), "1: A");
  EXPECT_EQ(Utf8(form->ComboBox1->itemText(1)), "Система № 2");
  EXPECT_EQ(Utf8(form->ComboBox1->itemText(2)), "3: C");
  EXPECT_FALSE(form->ComboBox1->isHidden());
  EXPECT_TRUE(form->Label2->isHidden());
  EXPECT_EQ(form->State.FSelSystem, ZmxSystems);
  EXPECT_NE(form->State.FDrawList, nullptr);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(form->State.Label1, fs::canonical(work).string() + "/Three.zmf");
  form->ComboBox1->setCurrentIndex(2);
  form->ComboBox1Change();
  EXPECT_EQ(form->State.FSelSystem, ZmxSystems->FNext->FNext);

  form->FilterComboBox1->setCurrentIndex(0);  // *.zmx
  Click("Plates.zmx");
  EXPECT_TRUE(form->ComboBox1->isHidden());
  EXPECT_FALSE(form->Label2->isHidden());
  EXPECT_EQ(form->State.Label2, "Two plates");
  EXPECT_EQ(form->State.Label3, "first note");
  EXPECT_EQ(form->State.Label4, "В системе 2 модельных тел : диам: 25.4; длина 12.0");
  EXPECT_FALSE(form->State.FListBusy);

  Click("<b>Odd.zmx");
  EXPECT_EQ(form->State.Label2, "Линза");
  EXPECT_EQ(form->Label1->textFormat(), Qt::PlainText);

  Click("Empty.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Файл нулевой длины или длину не удаётся узнать");
  EXPECT_EQ(form->State.Label3, "");
  EXPECT_EQ(form->State.Label4, "");
  EXPECT_EQ(form->State.FSelSystem, nullptr);
  EXPECT_EQ(ZmxSystems, nullptr);
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_TRUE(form->State.FListBusy);

  Click("NoSeq.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Модель непоследовательная - не поддерживается");

  Click("Plates.zmx");
  Click("");  // beside the names: no file is current
  EXPECT_EQ(form->State.Label1, "");
  EXPECT_EQ(form->State.Label2, "");
  EXPECT_EQ(form->State.Label4, "");
  EXPECT_TRUE(form->ComboBox1->isHidden());
  EXPECT_EQ(form->State.FDrawList, nullptr);

  // Dropping a lens file of another type opens it with a filter that shows it.
  ASSERT_TRUE(form->OpenPath(work + "/Three.zmf"));
  EXPECT_EQ(form->FilterComboBox1->currentIndex(), 1);
  EXPECT_EQ(form->ComboBox1->count(), 3);
}

// The package opens archives in the window, as a file manager passes them.
TEST_F(Window, AnArchiveGivenToTheWindowOpensAsALensFile) {
  if (!test::HaveShared("corpus/zar/LA1024-Zemax.zar")) GTEST_SKIP() << "corpus not present";
  WriteBytes(work + "/LA1024.zar", ReadBytes(test::SharedPath("corpus/zar/LA1024-Zemax.zar")));
  StartInWork();
  ASSERT_TRUE(form->OpenPath(work + "/LA1024.zar"));
  EXPECT_EQ(form->FileListBox1->currentItem()->text().toStdString(), "LA1024.zar");
  EXPECT_NE(form->State.FDrawList, nullptr);  // its design read, with the archive's own catalog
  EXPECT_EQ(Text(form->Label4).rfind("В системе ", 0), 0u) << Text(form->Label4);
}

TEST_F(Window, ARefusedDesignShowsTheReaderWordsAndTheToleranceOfItsCommandLine) {
  WriteBytes(work + "/Asphere.zmx", ReadBytes(test::DataPath("Asphere.zmx")));
  WriteBytes(work + "/NoSeq.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  StartInWork();
  // The code's words in the bold line, below them the design, its line and
  // the reader's reason, without the command line's options, and the
  // window's own remedy, wrapped between words to the notes' place.
  Click("Asphere.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Встретилась поверхность нестандартного типа");
  const std::string reason =
      "Дизайн 1 «Aspheric singlet», строка 8: поверхность 1: чётная асферика отходит от своей базовой коники на "
      "0.1 мм, наилучшая коника - на 0.000855 мм";
  EXPECT_EQ(form->State.Label3, reason);
  EXPECT_TRUE(ShowsWhole(form->Label3, reason)) << Utf8(form->Label3->text());
  // The remedy on the line above the view, beside its button.
  EXPECT_EQ(form->State.Label4, "Кнопка «Записать коникой» задаст допуск 0.00086 мм и сохранит дизайн.");
  EXPECT_TRUE(ShowsWhole(form->Label4, form->State.Label4)) << Utf8(form->Label4->text());
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_TRUE(form->Button6->isEnabled());
  EXPECT_EQ(Utf8(form->Button6->text()), "За&писать коникой");
  Click("NoSeq.zmx");
  EXPECT_EQ(form->State.Label3, "Дизайн 1, строка 2: MODE NSC");  // the code's words are in the bold line
  EXPECT_FALSE(form->Button6->isEnabled());
  // The option as the window's command line gives it: the asphere is
  // written as its best conic, which the notes' place tells.
  ScanCommandLine("zmx2vestra /ASPHERE_TOLERANCE=0.00086");
  Click("Asphere.zmx");
  EXPECT_EQ(form->State.Label2, "Aspheric singlet");
  EXPECT_EQ(form->State.Label3,
            "Предупреждение: поверхность 1: чётная асферика записана наилучшей коникой (радиус 49.5622 мм, "
            "коническая постоянная 7.20872), которая отходит от неё на 0.000855 мм");
  EXPECT_TRUE(form->Button2->isEnabled());
  ASSERT_NE(form->State.FSelSystem, nullptr);
  EXPECT_NEAR(form->State.FSelSystem->FBodies->FCurv1, 0.0201766472626, 1e-11);
}

// The refused asphere drawn with its face apart, and written with one click:
// the tolerance the refusal names is set (and remembered), the file read
// again and the design saved where the dialog says; the tolerance control
// takes what is typed, or keeps the one in force.
TEST_F(Window, TheRemedyOfARefusedAsphereSetsTheToleranceAndSavesTheDesign) {
  WriteBytes(work + "/Asphere.zmx", ReadBytes(test::DataPath("Asphere.zmx")));
  StartInWork();
  const std::string out = dir / "out";
  fs::create_directories(out);
  EXPECT_EQ(Utf8(form->Edit1->text()), "");
  Click("Asphere.zmx");
  ASSERT_NE(form->State.FDrawList, nullptr);
  form->repaint();
  const QImage& view = form->PaintedView();
  int marked = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) marked += (view.pixel(x, y) & 0xFFFFFF) == kMarkedColour;
  EXPECT_GT(marked, 20);  // the refusing face in red dashes
  auto proposed = std::make_shared<std::pair<std::string, std::string>>();
  AnswerSave(out + "/Asphere.LNZ", proposed);
  form->Button6->click();
  EXPECT_EQ(proposed->second, "Asphere");
  EXPECT_TRUE(fs::exists(out + "/Asphere.LNZ"));
  EXPECT_EQ(form->State.Label4, "Модель успешно сохранена");
  EXPECT_EQ(Utf8(form->Edit1->text()), "0.00086");
  EXPECT_EQ(Utf8(QSettings().value(kToleranceSetting).toString()), "0.00086");
  EXPECT_EQ(form->State.Label2, "Aspheric singlet");
  EXPECT_FALSE(form->Button6->isEnabled());
  // Typed: a text that is no tolerance keeps the one in force; none refuses again.
  form->Edit1->setText("abc");
  form->Edit1Exit();
  EXPECT_EQ(Utf8(form->Edit1->text()), "0.00086");
  EXPECT_EQ(form->State.Label4.rfind("Допуск асферик: число миллиметров", 0), 0u) << form->State.Label4;
  form->Edit1->setText("");
  form->Edit1Exit();
  EXPECT_EQ(RunSettings.AsphereTolerance, -1);
  EXPECT_EQ(form->State.FSelSystem, nullptr);
  EXPECT_TRUE(form->Button6->isEnabled());
  form->Edit1->setText("0,001");
  form->Edit1Exit();
  EXPECT_EQ(Utf8(form->Edit1->text()), "0.001");
  EXPECT_NE(form->State.FSelSystem, nullptr);
}

TEST_F(Window, AModelBeyondTheRangeOfNumbersIsNeitherShownNorSaved) {
  WriteBytes(work + "/Wide.zmx", "VERS 1\nSURF 0\nDISZ 10\nSURF 1\nDISZ 5\nGLAS MODEL 1 0 1.5 50\nDIAM 1e308\nSURF 2\n"
                                 "DISZ 40\nDIAM 1e308\nSURF 3\nDIAM 1\n");
  StartInWork();
  Click("Wide.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Число за пределами допустимого диапазона");
  EXPECT_EQ(form->State.Label3, "Дизайн 1, строка 4: поверхность 1: у её тела диаметр передней грани выходит за "
                                "пределы чисел");
  EXPECT_EQ(form->State.Label4, "");  // no "диам: inf"
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_EQ(form->State.FSelSystem, nullptr);
}

TEST_F(Window, SavesOneSystemWhereTheUserSays) {
  WriteBytes(work + "/Lens.zmf", Design("Double Gauss f/2") + Design("Triplet"));
  StartInWork();
  const std::string out = dir / "out";
  fs::create_directories(out);
  form->FilterComboBox1->setCurrentIndex(1);
  Click("Lens.zmf");
  auto proposed = std::make_shared<std::pair<std::string, std::string>>();
  AnswerSave(out + "/First", proposed);  // no extension: the dialog's .LNZ
  form->Button2Click();
  EXPECT_EQ(proposed->first, fs::canonical(work).string());
  EXPECT_EQ(proposed->second, "Lens_Double");
  EXPECT_EQ(form->State.Label4, "Модель успешно сохранена");
  EXPECT_TRUE(fs::exists(out + "/First.LNZ"));
  EXPECT_EQ(form->State.FSavedModel, out + "/First.LNZ");
  EXPECT_TRUE(form->Button3->isEnabled());
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_EQ(form->State.FStartDir, out + "/");
  EXPECT_EQ(ReadBytes(out + "/First.LNZ").substr(0, 1), "(");

  // The next dialog opens where the last name went; .vsg writes a group.
  form->ComboBox1->setCurrentIndex(1);
  form->ComboBox1Change();
  AnswerSave(out + "/Second.vsg", proposed);
  form->Button2Click();
  EXPECT_EQ(proposed->first, out);
  EXPECT_EQ(proposed->second, "Lens_Triplet");
  ASSERT_TRUE(fs::exists(out + "/Second.vsg"));
  EXPECT_NE(ReadBytes(out + "/Second.vsg"), ReadBytes(out + "/First.LNZ"));

  // Opening the saved model goes to the desktop; the button is spent.
  UrlRecorder opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");
  form->Button3Click();
  form->FileListBox1DblClick();
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_FALSE(form->Button3->isEnabled());
  EXPECT_EQ(opener.urls, (std::vector<std::string>{out + "/Second.vsg", fs::canonical(work).string() + "/Lens.zmf"}));

  // Cancelled: nothing changes. A target that cannot be written says so.
  form->ComboBox1Change();
  AnswerSave("");
  form->Button2Click();
  // Design's focal length by the lensmaker's formula (n 1.5168): 49.21 mm.
  EXPECT_EQ(form->State.Label4, "В системе 1 модельных тел : диам: 25.0; длина 5.0; f′ = 49.21 мм");
  fake.failing.insert("WriteNewFile");  // as a full disk fails it
  AnswerSave(out + "/Full.LNZ");
  form->Button2Click();
  fake.failing.clear();
  EXPECT_EQ(form->State.Label4.substr(0, 41), "Ошибка - файл не создан") << form->State.FSavedModel;
}

TEST_F(Window, ConvertsAllFilesWithTheTextsAlongTheWay) {
  WriteBytes(work + "/Lens.zmx", Design("Double Gauss 50/2") + Design("Triplet, f 4"));
  WriteBytes(work + "/Bad.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  WriteBytes(work + "/Single.zmx", Design("S"));
  fs::create_directories(work + "/Folder.zmx");  // listed by no mask, skipped anyway
  StartInWork();
  Click("Single.zmx");
  const std::string out = dir / "all";
  fs::create_directories(out);

  // Every pass of the event loop records what the labels say.
  std::vector<std::string> seen;
  bool disabledMeanwhile = false;
  QTimer recorder;
  QObject::connect(&recorder, &QTimer::timeout, [&] {
    for (QLabel* l : {form->Label1, form->Label2, form->Label3, form->Label4})
      if (!l->text().isEmpty() && (seen.empty() || seen.back() != Utf8(l->text()))) seen.push_back(Utf8(l->text()));
    // Browsing waits; "все" is the stop control meanwhile.
    if (form->Converting() && !form->FileListBox1->isEnabled() && !form->Button2->isEnabled() &&
        form->Button4->isEnabled() && Utf8(form->Button4->text()) == "&Стоп")
      disabledMeanwhile = true;
  });
  recorder.start(0);
  auto proposed = std::make_shared<std::pair<std::string, std::string>>();
  AnswerSave(out + "/ignored name.LNZ", proposed);
  auto summary = AnswerSummary(false);
  form->Button4Click();
  recorder.stop();
  EXPECT_EQ(proposed->second, texts::kAllFilesName);
  EXPECT_TRUE(fs::exists(out + "/Lens~1~Double_Gauss_50.LNZ"));
  EXPECT_TRUE(fs::exists(out + "/Lens~2~Triplet__f_4.LNZ"));
  EXPECT_TRUE(fs::exists(out + "/Single.LNZ"));
  EXPECT_EQ(form->State.Label4, "Преобразовано и сохранено 3 моделей оптических систем");
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(form->FileListBox1->isEnabled());
  // The chosen file is read again and listed.
  EXPECT_EQ(form->State.Label2, "S");
  auto has = [&](const std::string& t) { return std::find(seen.begin(), seen.end(), t) != seen.end(); };
  const std::string w = fs::canonical(work).string() + "/";
  EXPECT_TRUE(has("...Все файлы..."));
  EXPECT_TRUE(has("Загрузился: там 2 моделей"));
  EXPECT_TRUE(has("Сохранено моделей всего: 1; здесь: 1"));
  EXPECT_TRUE(has("Сохранено моделей всего: 2; здесь: 2"));
  EXPECT_TRUE(has("Сохранено моделей всего: 3; здесь: 1"));
  EXPECT_TRUE(has("Прошлый файл\n" + w + "Lens.zmx\nтам было 2 моделей"));
  EXPECT_TRUE(has("Прошлый файл\n" + w + "Bad.zmx\nпочнму-то не загрузился"));

  // .vsg for every file; cancelled: nothing.
  AnswerSave(out + "/x.VSG");
  AnswerSummary(false);
  form->Button4Click();
  ASSERT_TRUE(fs::exists(out + "/Single.VSG"));
  EXPECT_NE(ReadBytes(out + "/Single.VSG"), ReadBytes(out + "/Single.LNZ"));  // a group, not a model
  AnswerSave("");
  form->Button4Click();
  EXPECT_EQ(form->State.Label4, "Преобразование не начато: папка для моделей не выбрана.");
  EXPECT_EQ(form->State.Label2, "S");
}

// The all-files conversion numbers a design by its place in the file, as
// zmxconv does: the first design failing leaves the second its own number.
TEST_F(Window, AllFilesNumberADesignByItsPlace) {
  WriteBytes(work + "/Lens.zmx", Design("Double Gauss 50/2") + Design("Triplet, f 4"));
  StartInWork();
  Click("Lens.zmx");
  const std::string out = dir / "all";
  fs::create_directories(out + "/Lens~1~Double_Gauss_50.LNZ");  // a folder: that model fails
  AnswerSave(out + "/x.LNZ");
  auto summary = AnswerSummary(false);
  form->Button4Click();
  EXPECT_TRUE(summary->shown);
  EXPECT_TRUE(fs::is_regular_file(out + "/Lens~2~Triplet__f_4.LNZ"));
  EXPECT_FALSE(fs::exists(out + "/Lens~1~Triplet__f_4.LNZ"));
  EXPECT_EQ(form->State.Label4, "Преобразовано и сохранено 1 моделей оптических систем");
}

TEST_F(Window, ResizeSnapsAndThePaintedViewIsTheProfileCanvas) {
  WriteBytes(work + "/Plates.zmx", kPlates);
  StartInWork();
  Click("Plates.zmx");
  ASSERT_NE(form->State.FDrawList, nullptr);

  // What the view shows, pixel for pixel, is the profile drawn on its own canvas.
  QImage shown = form->grab().toImage();
  TDrawList list;
  BuildDrawList(list.Head(), form->State.FSelSystem, form->View());
  TRasterCanvas canvas(form->width(), form->height(), clBtnFace);
  PaintDrawList(canvas, list.Head(), form->View());
  const TViewRect v = form->View();
  int differing = 0, ink = 0;
  for (int y = v.FViewTop; y < v.FViewTop + v.FViewHeight; ++y)
    for (int x = v.FViewLeft; x < v.FViewLeft + v.FViewWidth; ++x) {
      TColor c = canvas.Pixel(x, y);
      differing += (shown.pixel(x, y) & 0xFFFFFF) != c;
      ink += c == clBlack;
    }
  EXPECT_EQ(differing, 0);
  if (differing) {
    shown.save("/tmp/shown.png");
    QImage c(canvas.Width(), canvas.Height(), QImage::Format_RGB32);
    for (int y = 0; y < c.height(); ++y) for (int x = 0; x < c.width(); ++x) c.setPixel(x, y, 0xFF000000u | canvas.Pixel(x, y));
    c.save("/tmp/canvas.png");
  }
  EXPECT_GT(ink, 500);

  form->resize(300, 200);
  EXPECT_EQ(form->width(), 590);
  EXPECT_EQ(form->height(), 393);
  form->resize(800, 600);
  EXPECT_EQ(form->View().FViewWidth, 464);
  EXPECT_EQ(form->View().FViewHeight, 375);
  EXPECT_EQ(form->Button1->geometry(), QRect(746, 580, 53, 19));
  EXPECT_EQ(form->Label3->width(), 467);
  EXPECT_EQ(form->FileListBox1->geometry(), QRect(0, 379, 329, 199));  // held to the bottom
  EXPECT_EQ(form->DirectoryListBox1->geometry(), QRect(0, 32, 329, 348));  // held to both
  ASSERT_NE(form->State.FDrawList, nullptr);
  // Rescaled: a wider view gives the same plates larger.
  EXPECT_GT(form->State.FDrawList->FLeftH, 82);
}

TEST_F(Window, AListedFileReplacedByAFifoIsRefusedWithoutWaiting) {
  test::HangGuard guard;
  WriteBytes(work + "/Lens.zmx", Design("L"));
  StartInWork();
  form->FileListBox1->Update();
  ASSERT_TRUE(form->FileListBox1->SelectFile("Lens.zmx"));
  fs::remove(work + "/Lens.zmx");
  test::MakeFifo(work + "/Lens.zmx");
  form->FileListBox1Click();
  EXPECT_EQ(form->State.Label2, "Ошибка: Файл не открывается на чтение (м/б блокирован)");
  EXPECT_EQ(ZmxSystems, nullptr);
}

TEST_F(Window, AllFilesRemovesStaleTemporariesFromItsOutputFolder) {
  WriteBytes(work + "/Single.zmx", Design("S"));
  StartInWork();
  const std::string out = dir / "all";
  fs::create_directories(out);
  WriteBytes(out + "/.zmxtmp-1073741823-0", "left by a killed run");
  WriteBytes(out + "/.zmxtmp-1073741823-1", "being written by another run");
  fs::last_write_time(out + "/.zmxtmp-1073741823-0", fs::file_time_type::clock::now() - std::chrono::minutes(5));
  AnswerSave(out + "/x.LNZ");
  form->Button4Click();
  EXPECT_TRUE(fs::exists(out + "/Single.LNZ"));
  EXPECT_FALSE(fs::exists(out + "/.zmxtmp-1073741823-0"));
  EXPECT_TRUE(fs::exists(out + "/.zmxtmp-1073741823-1"));
}

TEST_F(Window, TheStartQuestionIsRussianAndGoesOnWithAKeyPress) {
  WriteBytes(work + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  std::string yes, no;
  bool noIsDefault = false;
  WhenModal<QMessageBox>([&](QMessageBox* b) {
    yes = Utf8(b->button(QMessageBox::Yes)->text());
    no = Utf8(b->button(QMessageBox::No)->text());
    noIsDefault = b->defaultButton() == b->button(QMessageBox::No);
    QTest::keyClick(b, Qt::Key_Return);
  });
  form = std::make_unique<TForm1>();
  form->show();
  EXPECT_EQ(yes, "Да");
  EXPECT_EQ(no, "Нет");
  EXPECT_TRUE(noIsDefault);
  EXPECT_FALSE(form->QuitAtStart());  // Enter went on without ZEMAX
  EXPECT_TRUE(RunSettings.IgnoreNoMaterial);
  // Qt's own buttons speak Russian too.
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(Utf8(box.button(QDialogButtonBox::Cancel)->text()).find("Отмена"), 0u);
  // Archives are listed beside designs and catalogs.
  EXPECT_EQ(Utf8(form->FilterComboBox1->itemText(2)), "ZEMAX archive (*.zar)");
  EXPECT_EQ(form->FilterComboBox1->Mask(), "*.zmx");
  form->FilterComboBox1->setCurrentIndex(3);
  EXPECT_EQ(form->FileListBox1->Mask(), "*.zmx;*.zmf;*.zar");
}

TEST_F(Window, TheCatalogFolderIsChosenRememberedAndGivenOnTheCommandLine) {
  const std::string glass = dir / "glass", other = dir / "other";
  fs::create_directories(glass);
  fs::create_directories(other);
  WriteBytes(glass + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(work + "/Lens.zmx", Design("L"));
  RunSettings.IgnoreNoMaterial = true;
  Start();
  EXPECT_EQ(form->State.Label5, "Каталоги материалов не загружены. Только модельные.");
  Click("Lens.zmx");
  // Chosen in the folder dialog of the button beside the catalog line.
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypePath(d, glass);
    QMetaObject::invokeMethod(d, "accept");
  });
  form->Button5->click();
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");
  EXPECT_EQ(form->State.FGlassCatDir, glass + "/");
  EXPECT_NE(Utf8(form->Label5->toolTip()).find("Папка каталогов стёкол: " + glass + "/"), std::string::npos);
  EXPECT_EQ(Utf8(QSettings().value(TForm1::kCatalogSetting).toString()), glass + "/");
  EXPECT_EQ(form->State.Label2, "L");  // the chosen file read again with them
  // The next start takes it again; -g wins over it; back to the found ones forgets it.
  form.reset();
  ResetProcessState();
  RunSettings.IgnoreNoMaterial = true;
  Start();
  EXPECT_EQ(form->State.FGlassCatDir, glass + "/");
  form.reset();
  ResetProcessState();
  RunSettings.IgnoreNoMaterial = true;
  form = std::make_unique<TForm1>(nullptr, other);
  form->show();
  EXPECT_EQ(form->State.FGlassCatDir, other + "/");
  EXPECT_EQ(form->State.Label5, "Каталоги материалов не загружены. Только модельные.");
  form->UseFoundCatalogs();
  EXPECT_EQ(form->State.FGlassCatDir, fs::canonical(work).string() + "/");
  EXPECT_FALSE(QSettings().contains(TForm1::kCatalogSetting));
  // A remembered folder that is gone is passed over.
  form->UseCatalogFolder(glass, true);
  form.reset();
  ResetProcessState();
  fs::remove_all(glass);
  RunSettings.IgnoreNoMaterial = true;
  Start();
  EXPECT_EQ(form->State.FGlassCatDir, fs::canonical(work).string() + "/");
}

TEST_F(Window, AnOpticStudioPrefixLoadsItsCatalogsAndADoubleClickRunsItThroughWine) {
  wine.System(R"([Software\\Classes\\.zmx] 1
@="Zemax.Doc"
[Software\\Classes\\Zemax.Doc\\Shell\\Open\\Command] 1
@="\"C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe\" \"%1\""
)");
  wine.User("[Software\\\\Zemax] 1\n\"ZemaxRoot\"=\"C:\\\\users\\\\me\\\\Documents\\\\Zemax\"\n");
  wine.File('c', "Program Files/Zemax OpticStudio/OpticStudio.exe");
  const std::string glass = wine.Folder('c', "users/me/Documents/Zemax/Glasscat");
  const std::string samples = wine.Folder('c', "users/me/Documents/Zemax/Samples");
  WriteBytes(glass + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(samples + "/Lens.zmx", Design("Lens"));
  form = std::make_unique<TForm1>();
  std::vector<std::vector<std::string>> started;
  form->StartProgram = [&](const std::vector<std::string>& c) {
    started.push_back(c);
    return true;
  };
  form->show();
  EXPECT_EQ(form->State.Label5, "Загружен(ы) каталог(и) всего на 3 материалов");
  EXPECT_EQ(form->DirectoryListBox1->Directory(), samples);
  Click("Lens.zmx");
  UrlRecorder opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");
  form->FileListBox1DblClick();
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(opener.urls.empty());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"wine", "C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe",
                                                  "C:\\users\\me\\Documents\\Zemax\\Samples\\Lens.zmx"}));
  // A program that does not start says so.
  form->StartProgram = [](const std::vector<std::string>&) { return false; };
  form->FileListBox1DblClick();
  EXPECT_EQ(form->State.Label4,
            "ZEMAX не запустился: не удалось выполнить wine C:\\Program Files\\Zemax OpticStudio\\OpticStudio.exe");
}

TEST_F(Window, WithoutZemaxADoubleClickGoesToTheDesktopButNeverToThisProgram) {
  WriteBytes(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  bool us = true;
  form->DesktopOpensWithThisProgram = [&](const std::string&) { return us; };
  form->StartProgram = [](const std::vector<std::string>&) -> bool { ADD_FAILURE() << "no ZEMAX to start"; return false; };
  UrlRecorder opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");
  form->FileListBox1DblClick();
  EXPECT_TRUE(opener.urls.empty());
  EXPECT_EQ(form->State.Label4, "ZEMAX не найден, а файлы ZEMAX открывает эта же программа: открыть нечем");
  us = false;
  form->FileListBox1DblClick();
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(opener.urls, (std::vector<std::string>{fs::canonical(work).string() + "/Lens.zmx"}));
  EXPECT_EQ(form->State.Label4, "ZEMAX не найден: файл открыт программой, назначенной ему в системе");
}

TEST_F(Window, ADroppedDesignIsListedGreyedAndTellsWhyWhenChosen) {
  WriteBytes(work + "/Three.zmf", Design("A") + ReadBytes(test::DataPath("Asphere.zmx")) + Design("C"));
  StartInWork();
  form->FilterComboBox1->setCurrentIndex(1);
  Click("Three.zmf");
  ASSERT_EQ(form->ComboBox1->count(), 3);
  EXPECT_EQ(Utf8(form->ComboBox1->itemText(1)), "2: Aspheric singlet (не преобразуется)");
  EXPECT_EQ(form->ComboBox1->itemData(1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
  EXPECT_FALSE(form->ComboBox1->itemData(0, Qt::ForegroundRole).isValid());
  EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
  form->ComboBox1->setCurrentIndex(1);
  form->ComboBox1Change();
  EXPECT_EQ(form->State.Label4, "Кнопка «Записать коникой» задаст допуск 0.00086 мм и сохранит дизайн.");
  EXPECT_TRUE(ShowsWhole(form->Label4, form->State.Label4));
  EXPECT_EQ(form->State.Label3.rfind("Дизайн 2 «Aspheric singlet», строка ", 0), 0u);
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_NE(form->State.FDrawList, nullptr);  // drawn as its best conic would write it
  EXPECT_EQ(form->State.FSelSystem, nullptr);
  form->ComboBox1->setCurrentIndex(2);
  form->ComboBox1Change();
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(form->State.FSelSystem, ZmxSystems->FNext);
}

TEST_F(Window, AtTheDefaultSizeLabelsAreWholeOrElidedWithTheirTextInATooltip) {
  const std::string deep = work + "/" + std::string(30, 'd') + "/" + std::string(30, 'e');
  fs::create_directories(deep);
  WriteBytes(deep + "/Plates.zmx", kPlates);
  StartInWork();
  ASSERT_EQ(form->size(), QSize(590, 393));
  ASSERT_TRUE(form->OpenPath(deep + "/Plates.zmx"));
  const std::string path = fs::canonical(deep).string() + "/Plates.zmx";
  EXPECT_EQ(form->State.Label1, path);
  EXPECT_EQ(Utf8(form->Label1->toolTip()), path);
  const QString shown = form->Label1->text();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.endsWith("Plates.zmx"));  // the middle goes, the name stays
  EXPECT_LE(QFontMetrics(form->Label1->font()).horizontalAdvance(shown), form->Label1->width());
  EXPECT_LE(form->Label1->geometry().right(), form->width());
  EXPECT_TRUE(ShowsWhole(form->Label2, form->State.Label2));
  EXPECT_TRUE(ShowsWhole(form->Label4, form->State.Label4)) << Utf8(form->Label4->text());
  EXPECT_EQ(Utf8(form->Label5->text()), form->State.Label5);  // its tooltip names the catalog folder
  EXPECT_EQ(form->State.Label4, "В системе 2 модельных тел : диам: 25.4; длина 12.0");
  EXPECT_LE(form->Label4->geometry().bottom(), form->View().FViewTop);  // above the view
  // A wider window shows the whole path.
  form->resize(1400, 393);
  EXPECT_EQ(Utf8(form->Label1->text()), path);
  EXPECT_TRUE(form->Label1->toolTip().isEmpty());
}

TEST_F(Window, OutOfMemoryInAHandlerEndsInAMessageAndASaneState) {
  WriteBytes(work + "/Lens.zmx", Design("L"));
  WriteBytes(work + "/Big.zmx", Design("B"));
  StartInWork();
  Click("Lens.zmx");
  ASSERT_NE(form->State.FSelSystem, nullptr);
  fake.outOfMemory = {"ReadWholeFile"};
  fake.outOfMemoryOn = "Big.zmx";
  Click("Big.zmx");
  EXPECT_EQ(form->State.Label2, "Ошибка: Не хватило памяти");
  EXPECT_FALSE(form->Label2->isHidden());
  EXPECT_TRUE(form->ComboBox1->isHidden());
  EXPECT_EQ(form->State.FSelSystem, nullptr);
  EXPECT_EQ(ZmxSystems, nullptr);
  EXPECT_FALSE(form->Button2->isEnabled());
  // The window goes on: the next file reads.
  Click("Lens.zmx");
  EXPECT_EQ(form->State.Label2, "L");
  // In the middle of the all-files run: the run ends, browsing comes back.
  fake.outOfMemory = {"FileAttributes"};
  const std::string out = dir / "all";
  fs::create_directories(out);
  AnswerSave(out + "/x.LNZ");
  form->Button4Click();
  EXPECT_FALSE(form->Converting());
  EXPECT_EQ(form->State.Label2, "Ошибка: Не хватило памяти");
  EXPECT_TRUE(form->FileListBox1->isEnabled());
  EXPECT_EQ(Utf8(form->Button4->text()), "&все");
}

TEST_F(Window, TheAllFilesRunCountsStopsOnItsButtonAndReportsEveryRefusal) {
  WriteBytes(work + "/1.zmx", Design("1"));
  WriteBytes(work + "/2Bad.zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  WriteBytes(work + "/3Full.zmx", Design("3"));
  WriteBytes(work + "/4.zmx", Design("4"));
  StartInWork();
  const std::string out = dir / "all";
  fs::create_directories(out + "/3Full.LNZ");  // a folder where the model goes: its write fails
  std::vector<std::string> counts;
  bool stopShown = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const std::string l1 = form->State.Label1;
    if (l1.rfind("Файл ", 0) == 0 && (counts.empty() || counts.back() != l1.substr(0, l1.find(':')))) counts.push_back(l1.substr(0, l1.find(':')));
    stopShown = stopShown || (form->Converting() && Utf8(form->Button4->text()) == "&Стоп");
    if (l1.find("3Full.zmx") != std::string::npos && form->Button4->isEnabled()) form->Button4->click();
  });
  watcher.start(0);
  AnswerSave(out + "/x.LNZ");
  auto summary = AnswerSummary(true);
  form->Button4Click();
  watcher.stop();
  EXPECT_TRUE(stopShown);
  EXPECT_EQ(counts, (std::vector<std::string>{"Файл 1 из 4", "Файл 2 из 4", "Файл 3 из 4"}));
  EXPECT_TRUE(fs::exists(out + "/1.LNZ"));
  EXPECT_FALSE(fs::exists(out + "/4.LNZ"));  // stopped after the file being converted
  ASSERT_TRUE(summary->shown);
  EXPECT_EQ(summary->text,
            "Преобразовано и сохранено 1 моделей оптических систем\nНе преобразовано файлов: 1\nНе записано моделей: 1\n"
            "Остановлено после файла 3 из 4");
  const std::string w = fs::canonical(work).string() + "/";
  EXPECT_NE(summary->details.find(w + "2Bad.zmx: Ошибка: Модель непоследовательная - не поддерживается"), std::string::npos);
  EXPECT_NE(summary->details.find(w + "3Full.zmx: модель не записана " + out + "/3Full.LNZ: Ошибка - файл не создан"),
            std::string::npos);
  // Saved as the report in the output folder.
  EXPECT_EQ(form->State.Label4, "Отчёт сохранён: " + out + "/Отчёт zmx2vestra.txt");
  std::string report = ReadBytes(out + "/Отчёт zmx2vestra.txt");
  report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
  EXPECT_EQ(report, summary->details);
  EXPECT_TRUE(form->FileListBox1->isEnabled());
  EXPECT_EQ(Utf8(form->Button4->text()), "&все");

  // Escape stops it too; the window closed meanwhile closes once the file is done.
  fs::remove_all(out);
  fs::create_directories(out);
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    if (form->Converting() && form->State.Label1.find("1.zmx") != std::string::npos)
      QTest::keyClick(form.get(), Qt::Key_Escape);
  });
  escape.start(0);
  AnswerSave(out + "/x.LNZ");
  AnswerSummary(false);
  form->Button4Click();
  escape.stop();
  EXPECT_TRUE(fs::exists(out + "/1.LNZ"));
  EXPECT_FALSE(fs::exists(out + "/3Full.LNZ"));
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (form->Converting()) form->close();
  });
  closer.start(0);
  AnswerSave(out + "/y.VSG");
  form->Button4Click();
  closer.stop();
  EXPECT_TRUE(fs::exists(out + "/1.VSG"));
  EXPECT_FALSE(fs::exists(out + "/4.VSG"));
  EXPECT_FALSE(form->isVisible());
}

// The habits of desktop programs: Ctrl+S saves the chosen system, F5 reads
// the folder again, F1 shows the window's manual, Ctrl+Q closes; the
// buttons' letters are underlined.
TEST_F(Window, TheKeysOfTheWindowAndTheButtonsLetters) {
  WriteBytes(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  for (auto [button, caption] : {std::pair<QPushButton*, const char*>{form->Button1, "&Закрыть"},
                                 {form->Button2, "&Для VESTRA"},
                                 {form->Button3, "&Открыть"},
                                 {form->Button4, "&все"},
                                 {form->Button5, "&Каталоги"}})
    EXPECT_EQ(Utf8(button->text()), caption);
  EXPECT_EQ(Utf8(form->CheckBox1->text()), "&Лучи");
  EXPECT_EQ(form->Label6->buddy(), form->Edit1);

  // A key of the window, pressed while it is the active window.
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), key, mods);
  };
  auto asked = std::make_shared<bool>(false);
  WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); }, asked);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(*asked);  // the save dialog of the chosen system

  WriteBytes(work + "/New.zmx", Design("N"));
  EXPECT_EQ(form->FileListBox1->count(), 1);
  press(Qt::Key_F5);
  EXPECT_EQ(form->FileListBox1->count(), 2);
  EXPECT_EQ(form->State.Label2, "L");  // the chosen file still chosen, read again
  EXPECT_EQ(form->FileListBox1->FileName(), fs::canonical(work).string() + "/Lens.zmx");

  std::string help;
  WhenModal<QDialog>([&](QDialog* d) {
    if (auto* t = d->findChild<QPlainTextEdit*>()) help = Utf8(t->toPlainText());
    d->reject();
  });
  press(Qt::Key_F1);
  EXPECT_NE(help.find("THE WINDOW\n"), std::string::npos) << help;
  EXPECT_NE(help.find("Для VESTRA (For VESTRA)\n    Saves the chosen system"), std::string::npos);
  EXPECT_EQ(help.find("\\f"), std::string::npos);

  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible());
}

// Another folder: the right pane no longer shows the lens of the one before.
TEST_F(Window, AFolderChangeEmptiesTheRightPane) {
  WriteBytes(work + "/Lens.zmx", Design("L"));
  fs::create_directories(dir / "other");
  StartInWork();
  Click("Lens.zmx");
  ASSERT_NE(form->State.FSelSystem, nullptr);
  ASSERT_TRUE(form->DirectoryListBox1->SetDirectory(dir / "other"));
  EXPECT_EQ(form->State.Label1 + form->State.Label2 + form->State.Label3 + form->State.Label4, "");
  EXPECT_EQ(form->State.FDrawList, nullptr);
  EXPECT_TRUE(form->ComboBox1->isHidden());
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_EQ(Text(form->Label2), "");
}

// The chooser of the catalog folder shows the catalogs of the folder it is
// in; after a choice the lens shown is read with them.
TEST_F(Window, TheCatalogChooserShowsTheCatalogsAndTheLensIsReadWithThem) {
  const std::string glass = dir / "glass";
  fs::create_directories(glass);
  WriteBytes(glass + "/MINI.AGF", ReadBytes(test::DataPath("glass/MINI.AGF")));
  WriteBytes(work + "/Lens.zmx", Design("L"));
  RunSettings.IgnoreNoMaterial = true;
  Start();
  Click("Lens.zmx");
  ASSERT_NE(form->State.FSelSystem, nullptr);
  ASSERT_NE(form->State.FSelSystem->FBodies->FMaterial, nullptr);
  EXPECT_NE(form->State.FSelSystem->FBodies->FMaterial->FCatalog, "MINI");  // N-BK7 from its nd and vd
  bool showsFiles = false;
  QStringList filters;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    showsFiles = d->fileMode() == QFileDialog::Directory && !d->testOption(QFileDialog::ShowDirsOnly);
    filters = d->nameFilters();
    TypePath(d, glass);
    QMetaObject::invokeMethod(d, "accept");
  });
  form->Button5->click();
  EXPECT_TRUE(showsFiles);
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().contains("*.agf")) << Utf8(filters.front());
  ASSERT_NE(form->State.FSelSystem, nullptr);
  ASSERT_NE(form->State.FSelSystem->FBodies->FMaterial, nullptr);
  EXPECT_EQ(form->State.FSelSystem->FBodies->FMaterial->FCatalog, "MINI");  // the catalog's N-BK7 now
}

// The summary lists every refusal, in a list that grows with its dialog.
TEST_F(Window, TheSummaryListsEveryRefusalInAResizableList) {
  for (int i = 0; i < 30; ++i) WriteBytes(work + "/Bad" + std::to_string(i) + ".zmx", "VERS 100\nMODE NSC\nSURF 0\n");
  WriteBytes(work + "/Good.zmx", Design("G"));
  WriteBytes(work + "/Arch.zar", "not an archive");
  StartInWork();
  const std::string out = dir / "all";
  fs::create_directories(out);
  AnswerSave(out + "/x.LNZ");
  auto summary = AnswerSummary(false);
  form->Button4Click();
  ASSERT_TRUE(summary->shown);
  EXPECT_EQ(summary->entries, 31);  // the archive the filter does not show is converted too
  EXPECT_TRUE(summary->resizable);
  EXPECT_NE(summary->text.find("Не преобразовано файлов: 31"), std::string::npos);
}

// The menu of the catalog line: the catalogs, the recent folders, the
// folder read again, the help.
TEST_F(Window, TheCatalogLinesMenuHoldsTheRecentFolders) {
  WriteBytes(work + "/Lens.zmx", Design("L"));
  StartInWork();
  Click("Lens.zmx");
  QStringList items, recent;
  QTimer::singleShot(50, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        items << a->text();
        if (a->menu())
          for (QAction* r : a->menu()->actions()) recent << r->text();
      }
      menu->close();
    }
  });
  form->ShowMenu(form->Label5, QPoint(2, 2));
  EXPECT_EQ(items, (QStringList{"Выбрать папку каталогов стёкол...", "Каталоги, найденные при запуске", "Недавние папки",
                                "Прочитать папку снова", "Справка"}));
  EXPECT_EQ(recent, QStringList{QUtf8(fs::canonical(work).string())});
}

TEST_F(Window, ScaleTwoCanvasIsMadeInDevicePixels) {
  WriteBytes(work + "/Plates.zmx", kPlates);
  StartInWork();
  if (form->devicePixelRatioF() != 2) GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
  Click("Plates.zmx");
  const QImage shown = form->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(2 * 590, 2 * 393));
  // The plates drawn for the view of twice the pixels: the view shows that canvas.
  const TViewRect v = form->View();
  const TViewRect device{2 * v.FViewLeft, 2 * v.FViewTop, 2 * v.FViewWidth, 2 * v.FViewHeight};
  TDrawList list;
  BuildDrawList(list.Head(), form->State.FSelSystem, device);
  TRasterCanvas canvas(2 * form->width(), 2 * form->height(), clBtnFace);
  PaintDrawList(canvas, list.Head(), device);
  int differing = 0;
  for (int y = device.FViewTop; y < device.FViewTop + device.FViewHeight; ++y)
    for (int x = device.FViewLeft; x < device.FViewLeft + device.FViewWidth; ++x)
      differing += (shown.pixel(x, y) & 0xFFFFFF) != canvas.Pixel(x, y);
  EXPECT_EQ(differing, 0);
  // Every vertical side is one device pixel wide: at the height of the
  // axis plus a quarter of the plates, the runs of black are single pixels.
  const int y = device.CentreY() - 40;
  int runs = 0;
  for (int x = device.FViewLeft; x < device.FViewLeft + device.FViewWidth; ++x) {
    if ((shown.pixel(x, y) & 0xFFFFFF) != 0) continue;
    int end = x;
    while (end + 1 < shown.width() && (shown.pixel(end + 1, y) & 0xFFFFFF) == 0) ++end;
    EXPECT_EQ(end, x) << "a line " << end - x + 1 << " pixels wide at " << x;
    x = end;
    ++runs;
  }
  EXPECT_GE(runs, 4);  // the two sides of each plate, and their hatches
}

}  // namespace
}  // namespace zmx

#include "WindowTest.moc"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt wants a runtime folder of the user's own; CI machines have none.
  static zmx::test::TempDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
  }
  // The offscreen platform's note on every window it sizes says nothing about the window.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  });
  // The settings the window remembers go to a folder of the run, and the
  // desktop the window sees is one of the run's own: no program, association
  // or MIME type installed on the machine (the Debian package of this very
  // window, say) changes what a test finds.
  static zmx::test::TempDir config, desktop;
  qputenv("XDG_CONFIG_HOME", config.path().c_str());
  for (const char* d : {"data", "share", "etc"}) std::filesystem::create_directories(desktop / d);
  qputenv("XDG_DATA_HOME", (desktop / "data").c_str());
  qputenv("XDG_DATA_DIRS", (desktop / "share").c_str());
  qputenv("XDG_CONFIG_DIRS", (desktop / "etc").c_str());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("zmx2vestra-tests");
  QCoreApplication::setApplicationName("zmx2vestra-tests");
  zmx::InstallRussianQtTexts(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
