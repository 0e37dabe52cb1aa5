// The window's own texts, in UTF-8, exactly as the program has always shown
// them (the words of results and the information line are in zmxwrk/Words.h).
#pragma once

namespace zmx::texts {

inline constexpr const char* kCaption = "Работа с файлами ZMX (дизайнами оптических систем для ZeMAX)";
inline constexpr const char* kDesignCaption = "Выберете место расположения и файл для ZEMAX ===> Vestra:";
inline constexpr const char* kClose = "Закрыть";
inline constexpr const char* kForVestra = "Для VESTRA";
inline constexpr const char* kOpen = "Открыть";
inline constexpr const char* kAll = "все";
// Labels and masks alternate between the bars, and the fourth pair joins three masks with
// semicolons. The two literals become one string, so the first must keep its closing bar: without
// it "*.zar" would run into the next label and shift the pairs after it.
inline constexpr const char* kBrowseFilter =
    "ZeMax design File (*.zmx)|*.zmx|Zemax Lens Catalog (*.zmf)|*.zmf|ZEMAX archive (*.zar)|*.zar|"
    "Zemax Any Files|*.zmx;*.zmf;*.zar|All files (*.*)|*.*";
inline constexpr const char* kSaveFilter =
    "Модель оптической системы (*.lnz)|*.LNZ|Вынесенная группа модельных тел (*.vsg)|*.VSG";
// The same two masks in the same order as kSaveFilter, with plural labels; keep both in step so
// that an entry's position means the same kind of file in each.
inline constexpr const char* kSaveAllFilter =
    "Модели оптических систем (*.lnz)|*.LNZ|Вынесенные группы модельных тел (*.vsg)|*.VSG";
inline constexpr const char* kSaveTitle = "Выберете место для сохранения файла";

inline constexpr const char* kStartErrorCaption = "Ошибка старта";
// The question asks whether to end the program, so kYes means quit and kNo means carry on; turning
// the wording round would swap what the answers mean. The first three breaks are CR LF and the
// later ones a bare LF, so code that splits the text must take both.
inline constexpr const char* kNoZemax =
    "Не установлена или не найдена программа ZeMAX!\r\n"
    "Для корректной работы данной программы Земакс\r\n"
    "должен быть корректно установлен и при этом он\r\n"
    "регистрируется в системном реестре Windows.\n"
    "Завершить на этом работу данной программы?\n"
    "(продолжать её всё равно почти бесполезно\n"
    " и в случае продолжения игнорируются стёкла)";
inline constexpr const char* kNoCatalogs = "Каталоги материалов не загружены. Только модельные.";
// The space at the end here and the one that opens kMaterials set the number apart: 1200 gives
// "всего на 1200 материалов".
inline constexpr const char* kCatalogsLoaded = "Загружен(ы) каталог(и) всего на ";  // + N +
inline constexpr const char* kMaterials = " материалов";

inline constexpr const char* kLoading = "...Загружается...";
inline constexpr const char* kError = "Ошибка: ";
inline constexpr const char* kLine = "строка ";  // where the reader stopped: "строка 20: ..."
inline constexpr const char* kOpenError = "Ошибка раскрытия № ";
inline constexpr const char* kNoModel = "Хрень какая-то: ни одна модель не вышла";
inline constexpr const char* kSystemNo = "Система № ";
inline constexpr const char* kNoSuchSystem = "Система не выбрана или такой нет";
inline constexpr const char* kNoBodies = "Фигня: в системе нет ни одного модельного тела";

inline constexpr const char* kNotCreated = "Ошибка - файл не создан";
inline constexpr const char* kSaved = "Модель успешно сохранена";
inline constexpr const char* kAllFiles = "...Все файлы...";
inline constexpr const char* kAllFilesName = "Все файлы ZeMax в модели VESTRA";
inline constexpr const char* kLoadedThere = "Загрузился: там ";  // + n +
inline constexpr const char* kModels = " моделей";
// Joined with kHere, a total of 12 with 5 here reads "Сохранено моделей всего: 12; здесь: 5".
inline constexpr const char* kSavedTotal = "Сохранено моделей всего: ";  // + total +
inline constexpr const char* kHere = "; здесь: ";                       // + here
// The break that ends this text and the one that opens kThereWere or kNotLoaded put the path on a
// line of its own. With 5 models the third line reads "там было 5 моделей".
inline constexpr const char* kPreviousFile = "Прошлый файл\n";           // + path +
inline constexpr const char* kThereWere = "\nтам было ";                 // + n + kModels
inline constexpr const char* kNotLoaded = "\nпочнму-то не загрузился";

// Texts the window has gained since: the reasons of refusals, the course of
// the all-files run and its report, the catalog folder, the start question's
// answers and opening files.
inline constexpr const char* kDesign = "Дизайн ";             // + N + « name »
inline constexpr const char* kDroppedItem = " (не преобразуется)";
inline constexpr const char* kDesignDropped = "Дизайн не преобразуется: ";  // + the code's words
inline constexpr const char* kWarning = "Предупреждение: ";  // + a warning of the system, under its notes
inline constexpr const char* kFile = "Файл ";                 // + N + kOf + M + ": " + path
inline constexpr const char* kOf = " из ";
inline constexpr const char* kStop = "Стоп";
inline constexpr const char* kStopTip = "Остановить после текущего файла (Esc)";
inline constexpr const char* kNotConvertedFiles = "Не преобразовано файлов: ";
inline constexpr const char* kNotWrittenModels = "Не записано моделей: ";
inline constexpr const char* kStoppedAfter = "Остановлено после файла ";  // + N + kOf + M
inline constexpr const char* kModelNotWritten = "модель не записана ";     // + target + ": " + why
inline constexpr const char* kSummaryCaption = "Итог преобразования";
inline constexpr const char* kSaveReport = "Сохранить отчёт";
inline constexpr const char* kReportName = "Отчёт zmx2vestra.txt";
inline constexpr const char* kReportSaved = "Отчёт сохранён: ";         // + path
inline constexpr const char* kReportNotSaved = "Отчёт не сохранён: ";   // + path + (why)
inline constexpr const char* kCatalogsButton = "Каталоги";
inline constexpr const char* kChooseCatalogs = "Выбрать папку каталогов стёкол...";
inline constexpr const char* kFoundCatalogs = "Каталоги, найденные при запуске";
inline constexpr const char* kCatalogFolderTip = "Папка каталогов стёкол: ";  // + folder
inline constexpr const char* kCatalogDialogTitle = "Папка каталогов стёкол (*.agf)";
inline constexpr const char* kCatalogFilter = "Каталоги стёкол (*.agf *.AGF)";  // what the chooser shows beside the folders
inline constexpr const char* kYes = "Да";
inline constexpr const char* kNo = "Нет";
inline constexpr const char* kCloseButton = "Закрыть";
inline constexpr const char* kNothingOpens =
    "ZEMAX не найден, а файлы ZEMAX открывает эта же программа: открыть нечем";
inline constexpr const char* kProgramDidNotStart = "Не удалось запустить ";  // + program
inline constexpr const char* kCannotOpen = "Не удалось открыть ";            // + file: no program opens it
inline constexpr const char* kSaveReportQuestion = "Сохранить отчёт в папке моделей?";
inline constexpr const char* kMoreProblems = "…и ещё ";                      // + N + kInReport
inline constexpr const char* kInReport = " в отчёте";
// The trace of the selected system: its focal length on the information
// line, the spot's growth where a conic was fitted, the rays' toggle.
inline constexpr const char* kFocalLength = "; f′ = ";          // + efl + kMillimetres
inline constexpr const char* kMillimetres = " мм";
inline constexpr const char* kSpotWithConic = "; пятно с коникой ";  // + growth + kMicrometres
inline constexpr const char* kMicrometres = " мкм";
inline constexpr const char* kRays = "Лучи";
inline constexpr const char* kRaysTip = "Показать ход лучей через систему";

// The buttons' captions with their underlined letters (Alt and the letter
// presses them), as the renderers show them.
inline constexpr const char* kCloseKey = "&Закрыть";
inline constexpr const char* kForVestraKey = "&Для VESTRA";
inline constexpr const char* kOpenKey = "&Открыть";
inline constexpr const char* kAllKey = "&все";
inline constexpr const char* kStopKey = "&Стоп";
inline constexpr const char* kCatalogsKey = "&Каталоги";
inline constexpr const char* kRaysKey = "&Лучи";
// Tooltips of the buttons that name their keys.
inline constexpr const char* kForVestraTip = "Сохранить выбранную систему (Ctrl+S)";
inline constexpr const char* kCloseTip = "Закрыть окно (Ctrl+Q)";

// The asphere tolerance and the remedies of refused designs.
inline constexpr const char* kToleranceLabel = "Допуск &асферик:";
inline constexpr const char* kToleranceUnit = "мм";  // shown in the empty field
inline constexpr const char* kToleranceTip =
    "Допуск асферик, мм: чётная асферика, наилучшая коника которой отходит от неё не больше чем на столько миллиметров, "
    "записывается этой коникой; пусто: такие дизайны не преобразуются";
inline constexpr const char* kToleranceInvalid =
    "Допуск асферик: число миллиметров от 0 до 1000000, или пусто; остался ";  // + the one in force
inline constexpr const char* kNoTolerance = "пустым";
inline constexpr const char* kBestConicButton = "За&писать коникой";
inline constexpr const char* kModelGlassButton = "С&текло по nd, vd";
inline constexpr const char* kBestConicTip = "Задать допуск асферик ";  // + T + kBestConicTipEnd
inline constexpr const char* kBestConicTipEnd = " мм, прочитать файл снова и сохранить дизайн";
inline constexpr const char* kModelGlassTip = "Взять nd и vd стекла из его строки GLAS, прочитать файл снова и сохранить дизайн";
inline constexpr const char* kBestConicHint = "Кнопка «Записать коникой» задаст допуск ";  // + T +
inline constexpr const char* kBestConicHintEnd = " мм и сохранит дизайн.";
inline constexpr const char* kNoGlass = "нет стекла ";  // + glass
inline constexpr const char* kGlassNowhere = "стекла ";  // + glass + kGlassNowhereEnd
inline constexpr const char* kGlassNowhereEnd = " нет в загруженных каталогах.";
inline constexpr const char* kGlassRemedy =
    "Кнопка «Каталоги» выберет папку, «Стекло по nd, vd» возьмёт nd и vd из строки GLAS.";
inline constexpr const char* kFileNamesCatalogs = " Файл называет каталоги ";  // + names
inline constexpr const char* kFileNamesCatalog = " Файл называет каталог ";    // + name
inline constexpr const char* kNotInFolder = "; в папке нет ";               // + names
inline constexpr const char* kItIsNotInFolder = " - его нет в папке";        // the one named
inline constexpr const char* kNoneIsInFolder = " - их нет в папке";          // all of those named
inline constexpr const char* kNotInCatalogFolder = "; в папке каталогов нет названных файлом: ";  // + names
inline constexpr const char* kLoadedGlasses = " Загружено ";  // + N glasses + " из " + catalogs + kOfFolder
inline constexpr const char* kOfFolder = " папки «";         // + folder + "»."
inline constexpr const char* kNoCatalogLoaded = " Каталоги не загружены (папка «";  // + folder + "»)."
inline constexpr const char* kAndMore = " и ещё ";  // + N

// The all-files run.
inline constexpr const char* kNotStarted = "Преобразование не начато: папка для моделей не выбрана.";
inline constexpr const char* kNoLensFiles = "Нечего преобразовывать: в папке нет файлов ZEMAX (*.zmx, *.zmf, *.zar).";

// A double click.
inline constexpr const char* kOpenedWithoutZemax = "ZEMAX не найден: файл открыт программой, назначенной ему в системе";
inline constexpr const char* kZemaxDidNotStart = "ZEMAX не запустился: не удалось выполнить ";  // + command

// The menu of the catalog line and of the folder list, and the help.
inline constexpr const char* kRecentFolders = "Недавние папки";
inline constexpr const char* kReadFolderAgain = "Прочитать папку снова\tF5";
inline constexpr const char* kHelp = "Справка\tF1";
inline constexpr const char* kHelpCaption = "Справка zmx2vestra";

}  // namespace zmx::texts
