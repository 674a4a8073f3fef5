// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin's main window with a large catalogue, next to a bare Qt tree of
// the same items, each in a process of its own (bench/catalogue_bench.sh
// runs them):
//   catalogue_bench make DIR GAMES        a program folder with a catalogue
//   catalogue_bench open ours|bare DIR    time to the tree's first paint and
//                                         peak memory
//   catalogue_bench search ours|bare DIR  time per keystroke of a search
// "bare" is the floor: for open, the file decoded by Qt's own codec plus a
// QTreeWidget of the same nodes; for search, a QTreeView over a
// QSortFilterProxyModel that filters recursively on the same texts.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringDecoder>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/Catalogue.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"

namespace {

// The catalogue: two models, 25 folders each with two sub-folders, the
// games spread over the sub-folders; Russian names, descriptions and senders.
struct TBenchGame {
  QString Name, Desc, Owner;
};
// The one type serves at three depths in what MakeModels builds: a model holds sections, a section
// holds sub-folders, and only the sub-folders hold games.
struct TBenchFolder {
  QString Name;
  std::vector<TBenchFolder> Folders;
  std::vector<TBenchGame> Games;
};

// Builds the tree in memory from the number of games alone, so that make can write it to disk and
// the bare runs, in another process, can build the same one again from a count.
std::vector<TBenchFolder> MakeModels(int games) {
  static const char* const kWords[] = {
      "быстрые", "гонки",       "по",          "ночному",    "городу",  "падающие",  "фигуры",      "собери",
      "линию",   "космический", "корабль",     "защити",     "планету", "от",        "пришельцев",  "рыцарь",
      "ищет",    "сокровища",   "в",           "подземелье", "футбол",  "чемпионат", "мира",        "шахматы",
      "для",     "двоих",       "морской",     "бой",        "танки",   "лабиринт",  "головоломка", "змейка",
      "тетрис",  "стрелялка",   "приключения", "пирата",     "остров",  "загадок",   "классика",    "аркада"};
  static const char* const kOwners[] = {"Игорь",  "Сергей", "Ира",     "Андрей", "Ольга",   "Павел",
                                        "Максим", "Наташа", "Дмитрий", "Елена",  "Алексей", "Юля"};
  // The seed is fixed and the C++ standard fixes this generator's output, so equal counts give
  // equal names. One draw more or less, or draws in another order, changes the games that follow.
  std::mt19937 random(7);
  auto pick = [&](auto& table) { return table[random() % std::size(table)]; };
  std::vector<TBenchFolder> models(2);
  int made = 0;
  const int leaves = 2 * 25 * 2;
  for (int m = 0; m < 2; ++m) {
    models[size_t(m)].Name = QStringLiteral("SGH-X%1").arg(100 + m * 100);
    for (int f = 0; f < 25; ++f) {
      TBenchFolder folder{QStringLiteral("Раздел %1.%2").arg(m).arg(f), {}, {}};
      for (int s = 0; s < 2; ++s) {
        TBenchFolder sub{QStringLiteral("Подраздел %1.%2.%3").arg(m).arg(f).arg(s), {}, {}};
        // Numbers the sub-folders 0 to 99 across both models: model 1, section 3, sub-folder 1 is
        // (25 + 3) * 2 + 1 = 57.
        const int leaf = (m * 25 + f) * 2 + s;
        // A running total rather than a share per folder, so rounding loses no game: with 250
        // games folder 0 stops at 2, folder 1 at 5, and folder 99 at 250. The product must fit an
        // int, which allows about 21 million games.
        const int until = games * (leaf + 1) / leaves;
        for (; made < until; ++made) {
          QStringList words;
          for (int w = 0; w < 10; ++w) words << QString::fromUtf8(pick(kWords));
          sub.Games.push_back({QStringLiteral("Игра %1 %2").arg(made).arg(QString::fromUtf8(pick(kWords))),
                               words.join(u' '), QString::fromUtf8(pick(kOwners))});
        }
        folder.Folders.push_back(std::move(sub));
      }
      models[size_t(m)].Folders.push_back(std::move(folder));
    }
  }
  return models;
}

// Appends the folder and all below it to out, sub-folders ahead of games, the order AddBare and
// AddModel keep too.
void WriteFolder(const TBenchFolder& folder, QString& out) {
  out += QStringLiteral("<folder name=\"%1\" desc=\"\" pic=\"dir\">\r\n").arg(folder.Name);
  for (const TBenchFolder& sub : folder.Folders) WriteFolder(sub, out);
  // The four-argument arg() replaces all places in one pass, so a percent sign inside a name or
  // description is not taken for a place. The number, 1000 to 90999, comes from the name's hash
  // and serves as size, file and picture name alike; two games may share it.
  for (const TBenchGame& g : folder.Games)
    out += QStringLiteral(
               "<game name=\"%1\">\r\n<size=\"%2\">\r\n<file=\"g%2\">\r\n<screen=\"g%2.gif\">\r\n"
               "<owner=\"%3\">\r\n<desc=\"%4\">\r\n</game>\r\n")
               .arg(g.Name, QString::number(qHash(g.Name) % 90000 + 1000), g.Owner, g.Desc);
  out += QStringLiteral("</folder>\r\n");
}

// Writes the settings and the catalogue that the open and search runs read, and returns the
// process's exit code: 1 when a file cannot be opened or written.
int Make(const QString& dir, int games) {
  QString text;
  for (const TBenchFolder& model : MakeModels(games)) {
    text +=
        QStringLiteral("<model name=\"%1\" disp=\"128\" desc=\"\" vers=\"1\" pic=\"x\">\r\n").arg(model.Name);
    for (const TBenchFolder& f : model.Folders) WriteFolder(f, text);
  }
  text += QStringLiteral("<end>\r\n");
  // Creates dir itself on the way, without which neither file below could be opened.
  QDir().mkpath(dir + QStringLiteral("/Base/games"));
  // The values carry no keys, only their place under a heading, so the empty entries have to stay.
  const QStringList settings = {QStringLiteral("[Update Server]"),
                                QStringLiteral("http://127.0.0.1:9/"),
                                QStringLiteral("1"),
                                QStringLiteral("0"),
                                QString(),
                                QStringLiteral("[Proxy Settings]"),
                                QStringLiteral("0"),
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                QString(),
                                QStringLiteral("[Connection]"),
                                QStringLiteral("COM1"),
                                QStringLiteral("115200"),
                                QStringLiteral("1")};
  QFile ini(dir + QStringLiteral("/Tellurin.ini"));
  QFile xml(dir + QStringLiteral("/Javadata.xml"));
  // The encoder's result is used without a test: the text consists of ASCII and Russian letters,
  // which windows-1251 can hold.
  const QByteArray bytes = *EncodeWindows1251(text);
  if (!ini.open(QIODevice::WriteOnly) || !xml.open(QIODevice::WriteOnly) ||
      ini.write(*EncodeWindows1251(settings.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0 ||
      xml.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write into %s\n", dir.toUtf8().constData());
    return 1;
  }
  return 0;
}

// The highest resident size the process has reached so far, in kilobytes on Linux. It never falls
// again, so memory already freed still counts, and two variants measured in one process would blur
// each other.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Waits for the first paint of a view's viewport.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    // False passes the event on, so the view still paints. The flag is set just before that
    // painting, but processEvents returns only after it, so WaitPaint ends with the tree drawn.
    return false;
  }
  bool painted = false;
};

void WaitPaint(QWidget* window, QWidget* viewport) {
  // Watching starts before show(), so the first paint cannot be missed. The loop below polls
  // without a time limit: a viewport that never paints keeps it running.
  TPaintWatch watch(viewport);
  window->show();
  while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Copies a folder into tree items that carry a name only. Each item goes to its parent, which then
// owns it.
void AddBare(QTreeWidgetItem* parent, const TBenchFolder& folder) {
  auto* item = new QTreeWidgetItem(QStringList{folder.Name});
  for (const TBenchFolder& sub : folder.Folders) AddBare(item, sub);
  for (const TBenchGame& g : folder.Games) item->addChild(new QTreeWidgetItem(QStringList{g.Name}));
  parent->addChild(item);
}

int Open(bool ours, const QString& dir) {
  QElapsedTimer timer;
  if (ours) {
    // The options name only the plug-in, so the working directory is what leads the window to dir;
    // it is set before the clock starts.
    QDir::setCurrent(dir);
    timer.start();
    TMainFormOptions options;
    options.PluginPath = QStringLiteral(ZORVIK_SO);
    TMainForm form(options);
    WaitPaint(&form, form.TreeView1->viewport());
    std::printf("ms %lld peak_kb %ld games %d\n", static_cast<long long>(timer.elapsed()), PeakKb(),
                form.GameCount);
    return form.GameCount > 0 ? 0 : 1;
  }
  // The floor: Qt's own decoder over the file, then a tree of the same nodes.
  int games = 0;
  // Decoding is timed apart because building the models comes between it and the tree. The block
  // also frees the file's bytes and text before the tree is made.
  qint64 decodeMs = 0;
  {
    timer.start();
    QFile file(dir + QStringLiteral("/Javadata.xml"));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    // Qt knows this name only when built with a library that has the codec; otherwise the decoder
    // is invalid and the run ends with 1.
    QStringDecoder decoder("windows-1251");
    const QString text = decoder(file.readAll());
    if (!decoder.isValid() || text.isEmpty()) return 1;
    decodeMs = timer.elapsed();
    // The space keeps closing tags out of the count, so there is one hit per game, and MakeModels
    // gives back the tree that make wrote.
    games = int(text.count(QLatin1String("<game ")));
  }
  const std::vector<TBenchFolder> models = MakeModels(games);  // not timed: the items as given
  timer.start();
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.resize(273, 465);
  auto* root = new QTreeWidgetItem;  // a holder: children move to the top level
  for (const TBenchFolder& m : models) AddBare(root, m);
  // Taking the children off the holder first keeps them alive when it is deleted, and the tree
  // receives them in one call.
  tree.addTopLevelItems(root->takeChildren());
  delete root;
  tree.addTopLevelItem(new QTreeWidgetItem(QStringList{NewsNodeText()}));
  WaitPaint(&tree, tree.viewport());
  // The total is the sum of both timed spans: 40 ms of decoding and 160 ms for the tree print as
  // ms 200 and decode_ms 40.
  std::printf("ms %lld peak_kb %ld games %d decode_ms %lld\n",
              static_cast<long long>(timer.elapsed() + decodeMs), PeakKb(), games,
              static_cast<long long>(decodeMs));
  return 0;
}

// The keystrokes: words typed letter by letter and erased again, a broad
// one-letter search among them.
QStringList Keystrokes() {
  // Neighbouring texts differ by one letter at the end, also between words, since each word is
  // erased down to nothing; Keystroke relies on this. A word of n letters gives 2n texts, 60 for
  // the five words.
  QStringList texts;
  for (const char* word : {"гонки", "игорь", "а", "пришельцев", "игра 4711"}) {
    const QString w = QString::fromUtf8(word);
    for (qsizetype n = 1; n <= w.size(); ++n) texts << w.left(n);
    for (qsizetype n = w.size() - 1; n >= 0; --n) texts << w.left(n);
  }
  return texts;
}

// One keystroke into the field: the new text, then what it takes until the
// tree has been laid out and painted.
double Keystroke(QLineEdit* field, QWidget* viewport, const QString& before, const QString& after) {
  QElapsedTimer t;
  t.start();
  // Length alone tells typing from erasing. The letter goes in through the event's text, so no key
  // code is needed for Russian; Backspace removes the last letter because the cursor stays at the
  // end.
  if (after.size() > before.size()) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, after.right(1));
      QApplication::sendEvent(field, &key);
    }
  } else {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(field, &key);
    }
  }
  // Lets queued work such as a delayed layout run, then repaint() draws at once, so both fall
  // within the measured time.
  QApplication::processEvents();
  viewport->repaint();
  if (field->text() != after) std::fprintf(stderr, "field holds %s\n", field->text().toUtf8().constData());
  return double(t.nsecsElapsed()) / 1e6;
}

void AddModel(QStandardItem* parent, const TBenchFolder& folder) {
  auto* item = new QStandardItem(folder.Name);
  item->setData(QString(), Qt::UserRole);
  for (const TBenchFolder& sub : folder.Folders) AddModel(item, sub);
  for (const TBenchGame& g : folder.Games) {
    auto* game = new QStandardItem(g.Name);
    // The line breaks keep a search from matching across two fields, as a line edit's text has
    // none.
    game->setData(g.Name + u'\n' + g.Desc + u'\n' + g.Owner, Qt::UserRole);
    item->appendRow(game);
  }
  parent->appendRow(item);
}

int Search(bool ours, const QString& dir) {
  std::unique_ptr<TMainForm> form;
  QStandardItemModel model;
  QSortFilterProxyModel proxy;
  QWidget box;  // the field above the view, as in the window
  // The field and the view must be declared after box: they are destroyed first and leave its list
  // of children, which box would otherwise delete although they are on the stack.
  QLineEdit field(&box);
  QTreeView view(&box);
  QLineEdit* typed = &field;
  QWidget* viewport = view.viewport();
  int games = 0;
  if (ours) {
    QDir::setCurrent(dir);
    TMainFormOptions options;
    options.PluginPath = QStringLiteral(ZORVIK_SO);
    form = std::make_unique<TMainForm>(options);
    WaitPaint(form.get(), form->TreeView1->viewport());
    typed = form->SearchEdit;
    viewport = form->TreeView1->viewport();
    games = form->GameCount;
  } else {
    TCatalogue catalogue;  // only to count the games of the same file
    catalogue.Load(dir);
    games = catalogue.GameCount();
    for (const TBenchFolder& m : MakeModels(games)) AddModel(model.invisibleRootItem(), m);
    proxy.setSourceModel(&model);
    // Keeps a folder visible while a game below it matches; the folder's own search text is empty.
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterRole(Qt::UserRole);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    view.setModel(&proxy);
    view.setHeaderHidden(true);
    field.setGeometry(4, 4, 273, 22);
    view.setGeometry(4, 28, 273, 465);
    box.resize(281, 497);
    QObject::connect(&field, &QLineEdit::textChanged,
                     [&](const QString& text) { proxy.setFilterFixedString(text.trimmed()); });
    WaitPaint(&box, view.viewport());
  }
  // Coming to the field (the window's search makes its index then).
  QWidget* window = typed->window();
  // Focus reaches a field only in the active window, hence the wait. Like WaitPaint it has no time
  // limit.
  window->activateWindow();
  while (!window->isActiveWindow()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // Timed by itself, so that work done on gaining focus does not count as part of the first
  // keystroke.
  QElapsedTimer focus;
  focus.start();
  typed->setFocus(Qt::ShortcutFocusReason);
  QApplication::processEvents();
  const double focusMs = double(focus.nsecsElapsed()) / 1e6;
  std::vector<double> ms;
  QString before;
  for (const QString& text : Keystrokes()) {
    ms.push_back(Keystroke(typed, viewport, before, text));
    before = text;
  }
  // Sorted, the positions give the figures: of 60 times, index 30 is the median, 54 the 90th
  // percentile and 59 the longest.
  std::sort(ms.begin(), ms.end());
  std::printf("games %d focus_ms %.1f keystrokes %zu median_ms %.1f p90_ms %.1f max_ms %.1f\n", games,
              focusMs, ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform when constructed. No
  // display is needed then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 4 && !std::strcmp(argv[1], "make")) {
    QCoreApplication app(argc, argv);
    return Make(QString::fromUtf8(argv[2]), std::atoi(argv[3]));
  }
  if (argc == 4 && (!std::strcmp(argv[1], "open") || !std::strcmp(argv[1], "search")) &&
      (!std::strcmp(argv[2], "ours") || !std::strcmp(argv[2], "bare"))) {
    QApplication app(argc, argv);
    // Set before any window exists: messages go to stderr and are answered at once, so that none
    // waits for a click.
    SetMessageHandler([](TMsgKind, const QString& text) {
      std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
      return TMsgAnswer::Ok;
    });
    const bool ours = !std::strcmp(argv[2], "ours");
    // Made absolute so that the path still means the same folder once Open or Search has changed
    // the working directory.
    const QString dir = QDir(QString::fromUtf8(argv[3])).absolutePath();
    return !std::strcmp(argv[1], "open") ? Open(ours, dir) : Search(ours, dir);
  }
  std::fprintf(stderr, "usage: catalogue_bench make DIR GAMES | open ours|bare DIR | search ours|bare DIR\n");
  return 2;
}
