// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/MainUnit.h"

#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "binding/PluginBinding.h"
#include "core/AppSettings.h"
#include "core/Update.h"
#include "platform/Paths.h"
#include "ui/AboutUnit.h"
#include "ui/CommUnit.h"
#include "ui/DesignArea.h"
#include "ui/GameChecks.h"
#include "ui/History.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/TreeSearch.h"
#include "ui/WindowStyle.h"

// Builds the main window, fills its tree from the catalogue, shows the chosen node and starts
// updates and downloads. Tree nodes carry only text, so a selection is looked up in Catalogue
// again by that text. The updater reaches the window through TMainUpdateView, which keeps the
// shared Working flag that closeEvent also obeys. The constructor makes the widgets first; StartUp
// then creates folders, loads the plug-in and the settings, and reads the catalogue last. Steps
// report failure by throwing, and Guarded turns that into an error box.
const QString TMainForm::kNotConnected = QStringLiteral("Соединение не установлено");
const QString TMainForm::kConnectHint = QStringLiteral("Соединиться с телефоном");

namespace {

const QString kBytes = QStringLiteral(" байт");

// "1 игра", "3 игры", "5 игр".
QString GameCountText(qint64 n) {
  // The last digit chooses the word, except that 11 to 14 take the third form: 21 gives "игра", 22
  // gives "игры", while 11, 12 and 0 give "игр".
  const qint64 last = n % 10, lastTwo = n % 100;
  const char* word = last == 1 && lastTwo != 11                                 ? " игра"
                     : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? " игры"
                                                                                : " игр";
  return QString::number(n) + QString::fromUtf8(word);
}

// The games under a model or folder node and their sizes together:
// "3 игры, 31833 байт"; "нет игр".
QString SizeBelow(const QTreeWidgetItem* node, const TCatalogue& catalogue) {
  // Walks the subtree with its own stack instead of recursion; the order of the visit does not
  // matter for a sum.
  qint64 games = 0, bytes = 0;
  std::vector<const QTreeWidgetItem*> todo{node};
  while (!todo.empty()) {
    const QTreeWidgetItem* item = todo.back();
    todo.pop_back();
    for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
    // Only leaves can count as games. A leaf the catalogue does not know, such as an empty folder,
    // adds nothing, and a game standing in two folders below the node is counted twice.
    if (item->childCount() > 0) continue;
    if (const TJavaBaseItem* game = catalogue.FindGame(item->text(0))) {
      ++games;
      // A size that is not a number converts to 0, so the game still counts but adds no bytes.
      bytes += game->Size.toLongLong();
    }
  }
  if (games == 0) return QStringLiteral("нет игр");
  return GameCountText(games) + QStringLiteral(", ") + QString::number(bytes) + kBytes;
}

// The button has a picture and no text, so the hint also serves as the name that a screen reader
// speaks.
QToolButton* PictureButton(QWidget* parent, const char* name, TGlyph glyph, const QString& hint, int x,
                           int y) {
  auto* button = Place(new QToolButton(parent), name, x, y, 40, 40);
  button->setIcon(GlyphIcon(glyph));
  button->setIconSize(Scaled(QSize(32, 32)));
  button->setAutoRaise(true);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  return button;
}

// The texts from the top of the tree down to the item.
QStringList TextPath(const QTreeWidgetItem* item) {
  QStringList path;
  // Climbs from the item to its root, putting each text in front. A null item gives an empty path.
  for (; item; item = item->parent()) path.prepend(item->text(0));
  return path;
}

// The system's time format, without the time zone Qt's long format ends with.
QString TimeText() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
  return QLocale::system().toString(QTime::currentTime(), format);
}

bool FileExists(const QString& relative) { return QFileInfo(TMainForm::ProgramPath(relative)).isFile(); }

// Runs a step; the text of the error it raised, "" when none.  Every error
// of the program carries its text in what(), in UTF-8.
QString ErrorOf(const std::function<void()>& step) {
  // Only exceptions derived from std::exception are caught. An error whose text is empty looks the
  // same to the callers as success.
  try {
    step();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// What the update and the downloads see of the window.
class TMainUpdateView : public TUpdateView {
 public:
  explicit TMainUpdateView(TMainForm& form) : form_(form) {}

  bool Working() const override { return form_.Working; }
  // The order matters at the end of work: Working is already false when WorkEnded runs, so the
  // close it may schedule passes through closeEvent instead of being put off again.
  void SetWorking(bool working) override {
    form_.Working = working;
    form_.TreeView1->setEnabled(!working);
    if (!working) form_.WorkEnded();
  }
  void LogLine(const QString& text) override { form_.Log(text); }
  TSizeAnswer AskSizeChanged(const QString& question) override {
    switch (ShowMessage(TMsgKind::Confirmation, question, &form_)) {
      case TMsgAnswer::Yes:
        return TSizeAnswer::Yes;
      case TMsgAnswer::No:
        return TSizeAnswer::No;
      case TMsgAnswer::NoToAll:
        return TSizeAnswer::NoToAll;
      case TMsgAnswer::YesToAll:
        return TSizeAnswer::YesToAll;
      // A box closed without a choice has an answer of its own, so the updater can tell it from
      // No.
      default:
        return TSizeAnswer::Closed;
    }
  }
  void ShowInformation(const QString& text) override { ShowMessage(TMsgKind::Information, text, &form_); }
  void ShowError(const QString& text) override { ShowMessage(TMsgKind::Error, text, &form_); }
  void SetProgress(qint64 maximum, qint64 position) override {
    // The bar takes int values while the sizes are 64-bit. Both numbers are shifted by the same
    // amount, which keeps their proportion, and the maximum goes first because QProgressBar
    // ignores a value outside its range.
    const int shift = ProgressShift(maximum);
    form_.ProgressBar1->setMaximum(static_cast<int>(maximum >> shift));
    form_.ProgressBar1->setValue(static_cast<int>(position >> shift));
  }
  void SetTransferText(const QString& text) override { form_.Label6->setText(text); }
  void ClearStatusDetail() override { form_.SetPanelText(4, QString()); }
  // The error is returned as text here, not thrown, so the updater decides how to report it.
  QString ReloadCatalogue() override {
    return ErrorOf([this] { form_.LoadCatalogue(); });
  }
  // The shown game's files are there now: it can go to the phone at once.
  void GameDownloaded() override { form_.ShowSelectedNode(); }
  // The download button is hidden only after the picture has opened; if ShowPicture throws, the
  // button stays and the text of the error is returned.
  QString ScreenshotDownloaded(const QString& path) override {
    return ErrorOf([&] {
      form_.ShowPicture(path);
      form_.SpeedButton3->hide();
    });
  }

 private:
  TMainForm& form_;
};

}  // namespace

TMainForm::TMainForm(const TMainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), pluginPath_(options.PluginPath) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Tellurin v" PROJECT_VERSION_TEXT));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  KeepHintColourReadable(this);
  BuildWindow();
  BuildMenus();
  // The updater is constructed on this view, so the view has to exist first.
  updateView_ = std::make_unique<TMainUpdateView>(*this);
  updater_ = std::make_unique<TUpdater>(*updateView_, Catalogue, QDir::currentPath());
  updater_->Zip1.Prompts.Information = [this](const QString& text) {
    ShowMessage(TMsgKind::Information, text, this);
  };
  updater_->Zip1.Prompts.Ask = [this](const QString& text, TZipIcon, TZipAnswer) {
    switch (ShowMessage(TMsgKind::ThreeWayQuestion, text, this)) {
      case TMsgAnswer::Yes:
        return TZipAnswer::Yes;
      case TMsgAnswer::No:
        return TZipAnswer::No;
      // Any other outcome, including a box closed without a choice, counts as Cancel.
      default:
        return TZipAnswer::Cancel;
    }
  };
  FitToScreen();

  Button2Click();
  CommPortForm = new TCommPortForm(this);
}

TMainForm::~TMainForm() { FormDestroy(); }

// The hooks are emptied before the plug-in is unloaded, so that nothing it reports while going
// reaches the window.
void TMainForm::ReleasePlugin() {
  // The plug-in must not call back into a window that is going.
  SetPluginLogHook({});
  SetPluginProgressHook({});
  UnloadPlugin();
}

// NOLINTNEXTLINE(readability-function-size): the designer's widgets, one after another
void TMainForm::BuildWindow() {
  // The design's client area (the status bar below it is the window's own);
  // on a screen too small for it, it scrolls.
  auto* client = clientArea_ = new TDesignArea(QSize(791, 574));
  client->setObjectName(QStringLiteral("ClientArea"));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ClientScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the scroll area stretch the client area along with the window, which gives the anchored
  // widgets room to grow. Otherwise the client area would keep its own size in a larger window.
  scroll->setWidgetResizable(true);
  scroll->setWidget(client);
  setCentralWidget(scroll);

  // Toolbar strip.
  auto* toolbar = Place(new TDesignArea(QSize(791, 50), client), "Panel1", 0, 0, 791, 50);
  toolbar->setAutoFillBackground(true);
  SpeedButton6 = PictureButton(toolbar, "SpeedButton6", TGlyph::Connect, kConnectHint, 5, 5);
  SpeedButton4 =
      PictureButton(toolbar, "SpeedButton4", TGlyph::Settings, QStringLiteral("Настройки соединения"), 47, 5);
  SpeedButton8 =
      PictureButton(toolbar, "SpeedButton8", TGlyph::Update, QStringLiteral("Обновить базу"), 89, 5);
  SpeedButton5 = PictureButton(toolbar, "SpeedButton5", TGlyph::Recompile,
                               QStringLiteral("Перекомпилировать java"), 131, 5);
  auto* logo = Place(new QLabel(toolbar), "Image1", 186, 5, 300, 40);
  // The logo is drawn to the label's real size, so the label must have been placed already.
  logo->setPixmap(DrawLogo(logo->size(), logo->devicePixelRatioF()));
  // 791 - 45 is 746; the button is 40 wide, which leaves the same margin of 5 on the right as
  // SpeedButton6 has on the left.
  SpeedButton7 = PictureButton(toolbar, "SpeedButton7", TGlyph::Exit, QStringLiteral("Выход"), 791 - 45, 5);

  SearchEdit = Place(new QLineEdit(client), "SearchEdit", 4, 54, 273, 22);
  SearchEdit->setPlaceholderText(QStringLiteral("Поиск игры (Ctrl+F)"));
  SearchEdit->setClearButtonEnabled(true);
  TreeView1 = Place(new QTreeWidget(client), "TreeView1", 4, 78, 273, 465);
  // Takes the tree and the search field, so both are created above it.
  search_ = new TTreeSearch(TreeView1, SearchEdit, Catalogue);
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, [this] {
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
  });
  // The action stands in no menu; adding it to the window is what makes its shortcut work.
  addAction(find);
  TreeView1->setHeaderHidden(true);
  TreeView1->setUniformRowHeights(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Several games can be selected and installed in one go.
  TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);

  // Details.
  const int cx = 286, vx = 384;
  const struct {
    const char* name;
    const char* text;
    int y;
  } captions[] = {
      {"Label1", "Название:", 58},    {"Label3", "Размер:", 80},    {"Label7", "Прислал:", 102},
      {"Label5", "WAP ссылка:", 124}, {"Label9", "Описание:", 232},
  };
  for (const auto& c : captions) {
    auto* label = Place(new QLabel(QString::fromUtf8(c.text), client), c.name, cx, c.y, 96, 20);
    label->setFont(WindowFont(true));
  }
  Label2 = Place(new QLabel(client), "Label2", vx, 58, 254, 20);
  Label4 = Place(new QLabel(client), "Label4", vx, 80, 254, 20);
  Label8 = Place(new QLabel(client), "Label8", vx, 102, 254, 20);
  Memo2 = Place(new QLineEdit(client), "Memo2", vx, 124, 254, 22);
  Memo2->setReadOnly(true);
  // Fills the gap between Label5 at 124 and Label9 at 232: three rows at 150, 172 and 194, each 20
  // high.
  GameFacts = new TGameFactsPanel(client, cx, vx, 150);
  Memo1 = Place(new QPlainTextEdit(client), "Memo1", cx, 252, 501, 196);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Label6 = Place(new QLabel(client), "Label6", cx, 452, 501, 18);
  ProgressBar1 = Place(new QProgressBar(client), "ProgressBar1", cx, 472, 501, 20);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setValue(0);
  SpeedButton1 = PictureButton(client, "SpeedButton1", TGlyph::Install,
                               QStringLiteral("Закачать игру в телефон"), cx, 501);
  SpeedButton3 = PictureButton(client, "SpeedButton3", TGlyph::DownloadScreen,
                               QStringLiteral("Скачать скриншот"), cx + 46, 501);
  SpeedButton2 = PictureButton(client, "SpeedButton2", TGlyph::DownloadGame, QStringLiteral("Скачать игру"),
                               cx + 92, 501);
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
    b->setAutoRaise(false);
    // Hidden until a node is shown: ShowGameFiles and ShowScreenshot decide which of the three
    // appear.
    b->hide();
  }
  CancelButton =
      Place(new QPushButton(QStringLiteral("Отмена"), client), "CancelButton", cx + 501 - 86, 508, 86, 26);
  CancelButton->setToolTip(QStringLiteral("Прервать передачу"));
  CancelButton->hide();

  auto* frame = Place(new QFrame(client), "Panel3", 649, 56, 138, 137);
  frame->setFrameShape(QFrame::Box);
  frame->setLineWidth(1);
  Panel3 = frame;
  GIFImage1 = Place(new QLabel(frame), "GIFImage1", 5, 4, 128, 128);
  GIFImage1->setAlignment(Qt::AlignCenter);

  PhoneList = Place(new QListWidget(client), "PhoneList", cx, 300, 200, 100);
  PhoneList->hide();

  ComboBox = Place(new QComboBox(client), "ComboBox", 4, 548, 780, 22);
  ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(StatusBar1);
  QFont small = WindowFont();
  small.setPointSizeF(small.pointSizeF() * 10 / 11);
  StatusBar1->setFont(small);
  const int widths[] = {150, 80, 80, 130, 50};
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(widths[i]);
    // Only the last panel stretches, so it takes the width the other four leave free.
    StatusBar1->addWidget(panel, i < 4 ? 0 : 1);
    // The position in panels_ is the panel number that PanelText and SetPanelText take, so the
    // panels must be appended in this order and before the first SetPanelText.
    panels_.append(panel);
  }
  SetPanelText(0, kNotConnected);

  using A = TDesignArea;
  // SpeedButton7 is a child of the toolbar and is placed in its coordinates, so the toolbar
  // anchors it; the widgets in the table below are anchored by the client area. The toolbar has to
  // grow wide itself for the button to move.
  toolbar->Anchor(SpeedButton7, A::MoveRight);
  const std::pair<QWidget*, int> anchors[] = {{toolbar, A::GrowWide},
                                              {TreeView1, A::GrowTall},
                                              {SearchEdit, 0},
                                              {Label2, A::GrowWide},
                                              {Label4, A::GrowWide},
                                              {Label8, A::GrowWide},
                                              {Memo2, A::GrowWide},
                                              {Memo1, A::GrowWide | A::GrowTall},
                                              {Label6, A::MoveDown | A::GrowWide},
                                              {ProgressBar1, A::MoveDown | A::GrowWide},
                                              {SpeedButton1, A::MoveDown},
                                              {SpeedButton2, A::MoveDown},
                                              {SpeedButton3, A::MoveDown},
                                              {CancelButton, A::MoveDown | A::MoveRight},
                                              {Panel3, A::MoveRight},
                                              {ComboBox, A::MoveDown | A::GrowWide},
                                              {GameFacts->Vendor, A::GrowWide},
                                              {GameFacts->Version, A::GrowWide},
                                              {GameFacts->Profile, A::GrowWide}};
  for (const auto& [widget, how] : anchors) client->Anchor(widget, how);

  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
  // Adding a game to the selection can leave the current item as it was, yet it changes whether
  // the install button should be seen. The file state of the current game is therefore worked out
  // again on each change of the selection.
  connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QTreeWidgetItem* current = TreeView1->currentItem();
    if (current && current->childCount() == 0 && Catalogue.FindGame(current->text(0)))
      ShowGameFiles(Catalogue.FindGame(current->text(0))->File);
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
  connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
  connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelTransfer(); });
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  // Builds one menu entry and ties it to a member function without arguments; the checked state
  // that triggered sends is dropped. The action is returned so that the caller can keep it for
  // later changes.
  auto item = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& keys,
                     void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  QMenu* file = bar->addMenu(QStringLiteral("Файл"));
  file->setObjectName(QStringLiteral("N1"));
  N4 = item(file, "N4", "Соединиться с телефоном", QKeySequence(QStringLiteral("Ctrl+P")),
            &TMainForm::N4Click);
  N10 = item(file, "N10", "Отключиться от телефона", QKeySequence(QStringLiteral("Ctrl+D")),
             &TMainForm::N10Click);
  // Nothing is connected when the window is built, so there is nothing to disconnect yet.
  N10->setEnabled(false);
  file->addSeparator()->setObjectName(QStringLiteral("N6"));
  N5 = item(file, "N5", "Обновить базу", QKeySequence(QStringLiteral("Ctrl+O")),
            &TMainForm::SpeedButton8Click);
  Java2 = item(file, "Java2", "Перекомпилировать Java", QKeySequence(QStringLiteral("Ctrl+J")),
               &TMainForm::Java2Click);
  file->addSeparator()->setObjectName(QStringLiteral("N9"));
  N7 = item(file, "N7", "Выход", QKeySequence(QStringLiteral("Alt+F4")), &TMainForm::SpeedButton7Click);

  QMenu* settings = bar->addMenu(QStringLiteral("Настройки"));
  settings->setObjectName(QStringLiteral("N2"));
  N8 = item(settings, "N8", "Настройки", QKeySequence(QStringLiteral("Ctrl+N")), &TMainForm::N8Click);
  settings->addSeparator()->setObjectName(QStringLiteral("N11"));
  // The menu inverts the check mark itself; Java1Click saves it.
  Java1 = item(settings, "Java1", "Автоматическая компиляция Java", QKeySequence(), &TMainForm::Java1Click);
  Java1->setCheckable(true);
  // A default until ApplyStartupSettings puts the stored choice in its place.
  Java1->setChecked(true);

  QMenu* help = bar->addMenu(QStringLiteral("Помощь"));
  help->setObjectName(QStringLiteral("N3"));
  N12 = item(help, "N12", "О программе...", QKeySequence(QStringLiteral("Ctrl+A")), &TMainForm::N12Click);
  help->addSeparator()->setObjectName(QStringLiteral("N14"));
  N13 = item(help, "N13", "История версий", QKeySequence(QStringLiteral("Ctrl+H")), &TMainForm::N13Click);
}

// The program folder is the current directory at the moment of the call, so changing that
// directory while the program runs would redirect its file access.
QString TMainForm::ProgramPath(const QString& relative) {
  return QDir::currentPath() + QLatin1Char('/') + relative;
}

QString TMainForm::PanelText(int panel) const { return panels_.value(panel)->text(); }

// The panel must be 0 to 4, and kDesignWidths must agree with the widths in BuildWindow. The text
// is set before sizeHint is asked, so the width follows the new text; a shorter text lets the
// minimum fall back to the design width.
void TMainForm::SetPanelText(int panel, const QString& text) {
  QLabel* label = panels_.value(panel);
  label->setText(text);
  label->setToolTip(text);
  // The text is shown whole: the panel grows past its design width for it.
  static const int kDesignWidths[] = {150, 80, 80, 130, 50};
  label->setMinimumWidth(std::max(Scaled(kDesignWidths[panel]), label->sizeHint().width()));
}

void TMainForm::FitToScreen() {
  // The design's size, or as much of it as the screen's free area holds,
  // with the frame inside that area too.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize frame(16, 40);  // room for the window manager's frame and title
  // The design size covers the client area alone, so the menu and the status bar add their
  // heights. The larger of this and the window's own hint is taken in each direction.
  const QSize wanted = sizeHint().expandedTo(
      Scaled(QSize(791, 574)) + QSize(0, menuBar()->sizeHint().height() + StatusBar1->sizeHint().height()));
  // Cuts each direction separately: a wanted 791 x 618 on a free area of 1024 x 600 becomes 791 x
  // 560. The corner below then lies 108 from the left and 0 from the top of that area.
  const QSize fits = wanted.boundedTo(free.size() - frame);
  resize(fits);
  const QPoint corner =
      free.topLeft() + QPoint(std::max(0, (free.width() - fits.width() - frame.width()) / 2),
                              std::max(0, (free.height() - fits.height() - frame.height()) / 2));
  move(corner);
}

// The label shows a shortened name when the full one does not fit. The full name is kept because
// resizeEvent must shorten it anew for another width; the label's own text has already lost its
// end.
void TMainForm::SetNameText(const QString& name) {
  fullName_ = name;
  Label2->setToolTip(name);
  Label2->setText(Label2->fontMetrics().elidedText(name, Qt::ElideRight, Label2->width()));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A resize can arrive before BuildWindow has made the label.
  if (Label2) SetNameText(fullName_);
}

void TMainForm::Log(const QString& text) {
  ComboBox->insertItem(0, TimeText() + text);
  ComboBox->setCurrentIndex(0);
}

// Adds a line without changing which one is displayed. The new line goes on top and pushes the
// others down by one, so entry 2 is then found at 3; with nothing displayed the index stays -1.
void TMainForm::LogQuietly(const QString& text) {
  const int shown = ComboBox->currentIndex();
  ComboBox->insertItem(0, TimeText() + text);
  ComboBox->setCurrentIndex(shown < 0 ? -1 : shown + 1);
}

// An exception ends the command at the step that threw. What the earlier steps did is kept, as
// nothing is rolled back.
void TMainForm::Guarded(const std::function<void()>& command) {
  const QString error = ErrorOf(command);
  if (!error.isEmpty()) ShowMessage(TMsgKind::Error, error, this);
}

// Throws TUiError when the file is no readable picture, so it belongs inside Guarded or ErrorOf.
// The new movie is tested before anything changes, which keeps the old picture on display after a
// failure.
void TMainForm::ShowPicture(const QString& path) {
  auto* movie = new QMovie(path, QByteArray(), this);
  if (!movie->isValid()) {
    delete movie;
    throw TUiError(QStringLiteral("Не удаётся открыть картинку ") + path);
  }
  // The label moves to the new movie before the old one is deleted, so it does not point at a
  // deleted object.
  GIFImage1->setMovie(movie);
  delete movie_;
  movie_ = movie;
  movie_->start();
}

// Only two heights are accepted; other values leave the frame as it is. The frame is 9 higher than
// the picture, so 128 gives 137 and 160 gives 169, while the widths do not change.
void TMainForm::ApplyDisp(int disp) {
  if (disp != 128 && disp != 160) return;
  Panel3->resize(Panel3->width(), Scaled(disp + 9));
  GIFImage1->resize(GIFImage1->width(), Scaled(disp));
  // The design area gets the same height, in unscaled units, so its own record agrees with the
  // resized frame.
  clientArea_->SetDesignHeight(Panel3, disp + 9);
}

// ---------------------------------------------------------------- start-up

void TMainForm::StartUp() {
  // All steps share one Guarded call, so an error in one skips those after it. The catalogue comes
  // last because it needs the folders.
  Guarded([this] {
    CreateBaseFolders();
    LoadPhonePlugin();
    Working = false;
    ApplyStartupSettings();
    LoadCatalogue();
  });
}

void TMainForm::CreateBaseFolders() {
  // The parent stands first because mkdir creates a single level and fails when the folder above
  // is missing.
  for (const QString& folder : {QStringLiteral("Base/"), QStringLiteral("Base/games/")}) {
    const QString path = ProgramPath(folder);
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
      throw TUiError(QStringLiteral("Не могу создать папку") + path);
  }
}

void TMainForm::LoadPhonePlugin() {
  // A path given in the options wins over the default one.
  const std::string plugin = pluginPath_.isEmpty() ? DefaultPluginPath() : pluginPath_.toStdString();
  LoadPlugin(plugin);
  // The settings window finds the ports where the plug-in does.
  platform::SetPluginDir(QFileInfo(QString::fromStdString(plugin)).absolutePath().toStdString());
}

void TMainForm::ApplyStartupSettings() {
  const TAppSettings s = ReadSettings(ProgramPath(QString::fromLatin1(kSettingsFileName)));
  ServerAddress = s.ServerAddress;
  UpdateMode = static_cast<std::uint8_t>(s.UpdateMode);
  UpdateFolderPictures = s.UpdateFolderPictures;
  // Proxy is filled only when its use is switched on; otherwise it keeps its earlier content.
  if (s.UseProxy) Proxy = {s.ProxyHost, s.ProxyPortNumber(), s.ProxyUser, s.ProxyPassword};
  PhonePortName = s.PortName;
  PortSpeed = s.PortSpeedNumber();
  // setChecked does not emit triggered, so applying the stored value does not run Java1Click.
  Java1->setChecked(s.AutoCompileJava);
}

// The error is thrown last, so whatever did load, the counts, the picture height and a replaced
// tree, is already in the window when the message appears. The updater calls this again through
// ReloadCatalogue.
void TMainForm::LoadCatalogue() {
  const TCatalogueLoadResult result = Catalogue.Load(QDir::currentPath());
  GameCount = Catalogue.GameCount();
  FolderCount = Catalogue.FolderCount();
  BaseVersion = Catalogue.BaseVersion;
  ApplyDisp(result.Disp);
  if (result.TreeReplaced) SetTreeItems(result.Tree);
  if (!result.Error.isEmpty()) throw TUiError(result.Error);
}

// Nodes come parent first with their depth in Level. The first must be at level 0, and a node may
// lie at most one level deeper than the one before it, since above holds no parent for a bigger
// step.
void TMainForm::SetTreeItems(const TOutline& nodes) {
  // The folders open and the node selected before stay so where the new
  // tree still has them.  While a search runs, the search keeps the open
  // folders of the tree it filters.
  QSet<QStringList> expanded;
  if (SearchEdit->text().trimmed().isEmpty())
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
      if ((*it)->isExpanded()) expanded.insert(TextPath(*it));
  // Remembered as texts, because clear() below deletes the items themselves.
  const QStringList current = TreeView1->currentItem() ? TextPath(TreeView1->currentItem()) : QStringList();
  // Keeps the tree silent during the rebuild, so TreeView1Change does not run for a half-built
  // tree or for the selection restored below.
  const QSignalBlocker quiet(TreeView1);
  TreeView1->clear();
  // The items are put together before the view sees them and go in as one
  // batch of top-level items.
  QList<QTreeWidgetItem*> tops;
  std::vector<QTreeWidgetItem*> above;  // the last item at each level
  QStringList path;                     // their texts, while folders are to open
  std::vector<QTreeWidgetItem*> opened;
  for (const TOutlineNode& node : nodes) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, node.Text);
    const auto level = std::size_t(node.Level);
    // Cuts the chain back to the ancestors of this node, leaving its parent at the end. For levels
    // 0, 1, 1, 0 the second child cuts off the first and joins the same parent, and the last node
    // empties the chain.
    above.resize(level);
    if (level == 0)
      tops.append(item);
    else
      above.back()->addChild(item);
    above.push_back(item);
    // With no folder to reopen, the path is not kept up at all.
    if (expanded.isEmpty()) continue;
    path.resize(qsizetype(level));
    path.append(node.Text);
    if (expanded.contains(path)) opened.push_back(item);
  }
  TreeView1->addTopLevelItems(tops);
  // Done only now because an item can be expanded only once it belongs to a view.
  for (QTreeWidgetItem* item : opened) item->setExpanded(true);
  if (!current.isEmpty()) SelectNode(current);
  // Comes last so that the search works on the finished tree.
  search_->TreeRebuilt();
}

// Follows the texts from the top, taking the first match on each level, so among siblings with
// equal texts the first is chosen. If any step fails, or the path is empty, it returns false and
// the current item stays.
bool TMainForm::SelectNode(const QStringList& path) {
  QTreeWidgetItem* found = nullptr;
  for (const QString& text : path) {
    QTreeWidgetItem* next = nullptr;
    const int count = found ? found->childCount() : TreeView1->topLevelItemCount();
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* item = found ? found->child(i) : TreeView1->topLevelItem(i);
      if (item->text(0) == text) next = item;
    }
    if (!next) return false;
    found = next;
  }
  if (!found) return false;
  TreeView1->setCurrentItem(found);
  return true;
}

// --------------------------------------------------------------- selection

void TMainForm::ShowSelectedNode() {
  Guarded([this] {
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item) return;
    const QString text = item->text(0);
    // Children decide before the name does: a node with children is a folder even when a game
    // bears the same text. A leaf that is neither the news nor a known game goes to
    // ShowModelOrFolder too.
    if (text == kNewsNodeText && item->childCount() == 0)
      ShowNews();
    else if (item->childCount() > 0 || !Catalogue.FindGame(text))
      ShowModelOrFolder(item);
    else
      ShowGame(text);
  });
}

void TMainForm::ShowModelOrFolder(const QTreeWidgetItem* item) {
  const QString text = item->text(0);
  CurrentScreen.clear();
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) b->hide();
  // The details change only when the catalogue has a folder of this name. There is no early exit,
  // so of several with the same name the last one stays displayed.
  for (const TFolderItem& folder : Catalogue.Folders) {
    if (folder.Name != text) continue;
    SetNameText(folder.Name);
    Label4->setText(SizeBelow(item, Catalogue));
    Label8->clear();
    GameFacts->Clear();
    Memo1->setPlainText(folder.Desc);
    Memo2->clear();
    const QString pic = QStringLiteral("Base/dir/") + folder.Pic + QStringLiteral(".gif");
    // The name is checked before the disk is asked. A name that fails the check or has no file
    // gives the template picture.
    ShowPicture(ProgramPath(IsSafeCatalogueFileName(folder.Pic) && FileExists(pic)
                                ? pic
                                : QStringLiteral("Base/dir/template.gif")));
  }
}

void TMainForm::ShowGame(const QString& text) {
  SetNameText(text);
  const TJavaBaseItem* game = Catalogue.FindGame(text);
  if (!game) return;
  Label4->setText(game->Size + kBytes);
  // CurrentGameFile and CurrentScreen are what DownloadShownGame and DownloadShownScreenshot later
  // ask the server for, so they must follow the game on display.
  CurrentGameFile = game->File;
  CurrentScreen = game->Screen;
  Label8->setText(game->Owner);
  Memo1->setPlainText(game->Desc);
  // The parts are simply joined, so ServerAddress has to end with a slash.
  Memo2->setText(ServerAddress + QStringLiteral("Base/games/") + game->File + QStringLiteral(".jad"));
  ShowScreenshot(game->Screen);
  ShowGameFiles(game->File);
}

// The download button goes with the placeholder: it is shown when noscr.gif stands in and hidden
// when the real screenshot is on disk.
void TMainForm::ShowScreenshot(const QString& screen) {
  const QString path = QStringLiteral("Base/screen/") + screen;
  if (IsSafeCatalogueFileName(screen) && FileExists(path)) {
    ShowPicture(ProgramPath(path));
    SpeedButton3->hide();
  } else {
    ShowPicture(ProgramPath(QStringLiteral("Base/screen/noscr.gif")));
    SpeedButton3->show();
  }
}

// Runs when a game is shown and again when the selection changes. The install button needs a
// connected phone and either both files of this game or more than one game to install, so with two
// games chosen it can appear although this one has no files.
void TMainForm::ShowGameFiles(const QString& file) {
  // A file name with path parts never names a file here: its game counts as
  // not downloaded.
  const bool safe = IsSafeCatalogueFileName(file);
  const QString base = QStringLiteral("Base/games/") + file;
  const bool jar = safe && FileExists(base + QStringLiteral(".jar"));
  const bool jad = safe && FileExists(base + QStringLiteral(".jad"));
  if (!jar && !jad) SpeedButton2->show();
  if (jar && jad)
    GameFacts->Show(ProgramPath(base + QStringLiteral(".jad")), ProgramPath(base + QStringLiteral(".jar")));
  else
    GameFacts->Clear();
  if (jar && jad) SpeedButton2->hide();
  // Several games chosen go in one install, which asks about those not
  // downloaded: the shown one need not be.
  SpeedButton1->setVisible(PhoneConnected() && ((jar && jad) || GamesToInstall().size() > 1));
}

void TMainForm::ShowNews() {
  QFile news(ProgramPath(QStringLiteral("Base/news.new")));
  if (!news.open(QIODevice::ReadOnly))
    throw TUiError(QStringLiteral("Не удаётся открыть файл ") + news.fileName());
  // Splitting at the line feed leaves a carriage return at the end of each line of a Windows file,
  // which the loop removes. A file ending in a line break yields one empty last entry, and only
  // that one is dropped.
  QStringList lines = DecodeWindows1251(news.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  SetNameText(kNewsNodeText);
  Label4->clear();
  Label8->clear();
  GameFacts->Clear();
  Memo2->clear();
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) b->hide();
  // Comes last, so the text is already in place if the picture cannot be opened.
  ShowPicture(ProgramPath(QStringLiteral("Base/dir/news.gif")));
}

// ---------------------------------------------------------------- update

TUpdateSettings TMainForm::CurrentUpdateSettings() const {
  TUpdateSettings s;
  s.ServerAddress = ServerAddress;
  s.UpdateMode = UpdateMode;
  s.UpdateFolderPictures = UpdateFolderPictures;
  // Whether the proxy is used comes from the check box as it stands now, while its address and
  // login come from Proxy. Without a settings window the answer is no.
  s.UseProxy = CommPortForm && CommPortForm->CheckBox2->isChecked();
  s.ProxyHost = Proxy.Host;
  s.ProxyPort = Proxy.Port;
  s.ProxyUser = Proxy.User;
  s.ProxyPassword = Proxy.Password;
  return s;
}

void TMainForm::UpdateCatalogueFromServer() {
  if (RefuseWhileWorking()) return;
  // The settings are gathered anew for each run, so a change made in the settings window counts
  // from the next update on.
  Guarded([this] { updater_->UpdateCatalogue(CurrentUpdateSettings()); });
}

void TMainForm::DownloadShownGame() {
  if (RefuseWhileWorking()) return;
  Guarded([this] { updater_->DownloadGame(CurrentUpdateSettings(), CurrentGameFile); });
}

void TMainForm::DownloadShownScreenshot() {
  if (RefuseWhileWorking()) return;
  Guarded([this] { updater_->DownloadScreenshot(CurrentUpdateSettings(), CurrentScreen); });
}

// --------------------------------------------------------------- windows

void TMainForm::OpenSettings() {
  if (RefuseWhileWorking()) return;
  CommPortForm->exec();
}

void TMainForm::EndProgram() {
  // close() returns false when closeEvent ignores the request; the program then keeps running.
  if (close()) QCoreApplication::quit();
}

// With no work going on the window closes at once. Otherwise the event is refused and a question
// opened; a Yes sets closeAfterWork_, and WorkEnded closes the window later.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (!Working) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The process must not go on working with no window: the close waits for
  // the work's end, a phone transfer being stopped first when the user says so.
  // The question waits for its answer while the work goes on.
  event->ignore();
  // A second attempt to close does nothing while the question is open or after it was answered
  // with Yes, so questions do not pile up.
  if (closeAfterWork_ || closeAsked_) return;
  closeAsked_ = true;
  const QString question = phoneWork_
                               ? QStringLiteral("Идёт передача в телефон. Прервать её и закрыть программу?")
                               : QStringLiteral("Идёт загрузка. Закрыть программу, когда она закончится?");
  AskMessage(TMsgKind::Question, question, this, [this](TMsgAnswer answer) {
    closeAsked_ = false;
    if (answer != TMsgAnswer::Yes) return;
    // Set before the branch below, because WorkEnded returns at once without it.
    closeAfterWork_ = true;
    // Asked afresh since the answer can come much later than the question. If the work is already
    // over, no further end of work will follow, so WorkEnded has to be called from here.
    if (Working)
      CancelTransfer();
    else
      WorkEnded();  // it ended while the question was open
  });
}

// The flag is cleared first, so one Yes leads to one close. The close waits for the event loop
// because this runs inside SetWorking, with the updater's own calls still unfinished on the stack.
void TMainForm::WorkEnded() {
  if (!closeAfterWork_) return;
  closeAfterWork_ = false;
  QTimer::singleShot(0, this, [this] { EndProgram(); });
}

void TMainForm::ShowAbout() {
  TAboutForm about(this);
  about.exec();
}

void TMainForm::ShowHistory() {
  // The dialog lives only for this call, so history.txt is read again each time it is opened.
  THistoryForm history(this);
  history.exec();
}
