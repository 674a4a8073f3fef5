// SPDX-License-Identifier: GPL-2.0-or-later
// The windows as a screen reader sees them, on a real X server with the
// accessibility bus up and a screen reader's mark set, so that Qt reports
// to accessibility clients: every control shown in the main window and in
// its dialogs has a name and a description, the status panels, the log and
// the progress bar report their changes, and every menu item and button has
// a mnemonic of its own.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <set>
#include <vector>

#include "UiFixture.h"
#include "ui/AboutUnit.h"
#include "ui/CommUnit.h"
#include "ui/History.h"
#include "ui/ProgressForm.h"

namespace ui_test {
namespace {

// The roles of what a user works with: buttons, edits and text views,
// combo boxes, check boxes, trees, lists.
bool IsControl(QAccessible::Role role) {
  static const std::set<QAccessible::Role> controls = {
      QAccessible::Button,   QAccessible::CheckBox,     QAccessible::RadioButton,
      QAccessible::ComboBox, QAccessible::EditableText, QAccessible::Tree,
      QAccessible::List,     QAccessible::Table,        QAccessible::SpinBox,
      QAccessible::Slider,   QAccessible::ButtonMenu,   QAccessible::ButtonDropDown};
  return controls.count(role) > 0;
}

// What the walk of a window found.
struct TReading {
  QStringList nameless, undescribed;
  std::set<QObject*> controls;  // the controls reached
};

QString Where(QAccessibleInterface* iface) {
  QObject* object = iface->object();
  return QStringLiteral("%1 %2 (role %3)")
      .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"),
           object ? object->objectName() : QString())
      .arg(int(iface->role()));
}

// Walks the accessibility tree below iface over what is shown.  The items of
// a tree, a list or a combo box are their texts and are not walked.
void Walk(QAccessibleInterface* iface, TReading& reading) {
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child || child->state().invisible) continue;
    if (IsControl(child->role())) {
      reading.controls.insert(child->object());
      if (child->text(QAccessible::Name).trimmed().isEmpty()) reading.nameless << Where(child);
      if (child->text(QAccessible::Description).trimmed().isEmpty()) reading.undescribed << Where(child);
      if (child->role() != QAccessible::Button && child->role() != QAccessible::EditableText) continue;
    }
    Walk(child, reading);
  }
}

TReading Read(QWidget* window) {
  TReading reading;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  EXPECT_NE(root, nullptr);
  if (root) Walk(root, reading);
  return reading;
}

// An accessibility event as a client got it: its object and kind, and the
// object's name or the new value at that moment.
struct TAnnounced {
  QObject* object;
  QAccessible::Event type;
  QString text;
};
std::vector<TAnnounced> announced;

void Record(QAccessibleEvent* event) {
  QString text;
  if (event->type() == QAccessible::ValueChanged)
    text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
  else if (QAccessibleInterface* iface = event->accessibleInterface())
    text = iface->text(QAccessible::Name);
  announced.push_back({event->object(), event->type(), text});
}

bool WasAnnounced(QObject* object, QAccessible::Event type, const QString& text) {
  for (const TAnnounced& a : announced)
    if (a.object == object && a.type == type && a.text == text) return true;
  return false;
}

class AccessibilityTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    StartPhone();
    Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        << "Qt does not see the screen reader's mark on the accessibility bus";
  }

  void ExpectNamedAndDescribed(QWidget* window) {
    SCOPED_TRACE(window->objectName().toStdString());
    const TReading reading = Read(window);
    EXPECT_TRUE(reading.nameless.isEmpty()) << "no name: " << reading.nameless.join('\n').toStdString();
    EXPECT_TRUE(reading.undescribed.isEmpty())
        << "no description: " << reading.undescribed.join('\n').toStdString();
    EXPECT_GT(reading.controls.size(), 0u);
  }
};

TEST_F(AccessibilityTest, EveryControlShownHasANameAndADescription) {
  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  form->SearchEdit->setText(QStringLiteral("Тет"));  // its clear button shows
  fs::remove(program / "Base/screen/tetra.gif");
  form->ShowSelectedNode();  // the screenshot's download button shows
  QCoreApplication::processEvents();
  ASSERT_TRUE(form->SpeedButton1->isVisible() && form->SpeedButton3->isVisible());

  const TReading main = Read(form.get());
  // The walk came to the window's controls, the icon-only ones included.
  for (QWidget* control : std::initializer_list<QWidget*>{
           form->SpeedButton6, form->SpeedButton4, form->SpeedButton8, form->SpeedButton5, form->SpeedButton7,
           form->SpeedButton1, form->SpeedButton3, form->SearchEdit, form->TreeView1, form->Memo1,
           form->Memo2, form->ComboBox})
    EXPECT_EQ(main.controls.count(control), 1u) << control->objectName().toStdString();
  ExpectNamedAndDescribed(form.get());
  // An icon-only button reads as its command.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form->SpeedButton6)->text(QAccessible::Name),
            QStringLiteral("Отключиться от телефона"));

  form->CommPortForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->CommPortForm));
  form->CommPortForm->CheckBox2->click();  // the proxy fields in use
  ExpectNamedAndDescribed(form->CommPortForm);
  form->CommPortForm->reject();

  TAboutForm about(form.get());
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  ExpectNamedAndDescribed(&about);

  THistoryForm history(form.get());
  history.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
  ExpectNamedAndDescribed(&history);

  TZip zip;
  TProgressForm progress(zip, form.get());
  progress.ShowView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  ExpectNamedAndDescribed(&progress);
}

// Connect and install: each status panel reads as its caption and the new
// text, the log announces its newest line, the bar its progress.
TEST_F(AccessibilityTest, StatusPanelsTheLogAndTheBarAnnounceTheirChanges) {
  announced.clear();
  QAccessible::installUpdateHandler(Record);
  struct Uninstall {
    ~Uninstall() { QAccessible::installUpdateHandler(nullptr); }
  } uninstall;
  auto* connection = form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Panel0"));
  auto* model = form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"));
  ASSERT_TRUE(connection && model);

  form->N4Click();
  ASSERT_TRUE(form->PhoneConnected());
  EXPECT_TRUE(WasAnnounced(connection, QAccessible::NameChanged,
                           QStringLiteral("Соединение: Соединение установлено")));
  EXPECT_TRUE(WasAnnounced(model, QAccessible::NameChanged, QStringLiteral("Модель: SGH-X100")));
  EXPECT_TRUE(WasAnnounced(form->ComboBox, QAccessible::ValueChanged, form->ComboBox->itemText(0)));
  EXPECT_TRUE(
      form->ComboBox->itemText(0).endsWith(QStringLiteral(" Установлено соединение с телефоном SGH-X100.")));

  Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
  announced.clear();
  form->SpeedButton1Click();
  ASSERT_EQ(LogTexts().value(0), QStringLiteral(" Компиляция java прошла успешно."));
  EXPECT_TRUE(WasAnnounced(form->ComboBox, QAccessible::ValueChanged, form->ComboBox->itemText(0)));
  bool progressed = false;
  for (const TAnnounced& a : announced)
    progressed = progressed || (a.object == form->ProgressBar1 && a.type == QAccessible::ValueChanged &&
                                a.text.toInt() > 0);
  EXPECT_TRUE(progressed);

  form->N10Click();
  EXPECT_TRUE(WasAnnounced(connection, QAccessible::NameChanged,
                           QStringLiteral("Соединение: Соединение не установлено")));
  EXPECT_TRUE(WasAnnounced(model, QAccessible::NameChanged, QStringLiteral("Модель")));
}

// The texts of one group share Alt (a window) or the open menu: each has a
// mnemonic, none the same as another's.
void ExpectOwnMnemonics(const QStringList& texts, const std::string& group) {
  std::set<QKeySequence> seen;
  for (const QString& text : texts) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    EXPECT_FALSE(mnemonic.isEmpty()) << group << ": " << text.toStdString();
    EXPECT_TRUE(mnemonic.isEmpty() || seen.insert(mnemonic).second)
        << group << ": " << text.toStdString() << " repeats " << mnemonic.toString().toStdString();
  }
}

// The window's own buttons and captions of a field, and its menu titles.
QStringList AltTexts(QWidget* window) {
  QStringList texts;
  if (auto* main = qobject_cast<QMainWindow*>(window))
    for (QAction* menu : main->menuBar()->actions()) texts << menu->text();
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
      texts << button->text();
    else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
      texts << label->text();
  }
  return texts;
}

TEST_F(AccessibilityTest, EveryMenuItemButtonAndCaptionHasAMnemonicOfItsOwn) {
  ExpectOwnMnemonics(AltTexts(form.get()), "main window");
  for (QAction* title : form->menuBar()->actions()) {
    QStringList items;
    for (QAction* item : title->menu()->actions())
      if (!item->isSeparator()) items << item->text();
    EXPECT_FALSE(items.isEmpty());
    ExpectOwnMnemonics(items, title->text().toStdString());
  }
  ExpectOwnMnemonics(AltTexts(form->CommPortForm), "settings");
  TAboutForm about(form.get());
  ExpectOwnMnemonics(AltTexts(&about), "about");
}

}  // namespace
}  // namespace ui_test
