// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt settings dialog and message box of the UI unit, on Qt's offscreen
// platform: controls, captions that fit at several fonts, the design's
// order and alignment; OK, Cancel; no window without a
// display or off the GUI thread.
#include "Zorvik/SettingsDialogQt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <memory>
#include <thread>
#include <vector>

#include "Zorvik/QtUi.h"
#include "platform/MessageBox.h"

namespace {

class QtDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    content.Ports = {"COM1", "COM3"};
    content.PortIndex = 1;
    content.Speeds = {"115200", "230400", "460800"};
    content.SpeedIndex = 2;
    content.Boxes = {true, false, true, false, false, true, true};
  }
  template <class W>
  W* Child(QDialog* d, const char* name) {
    W* w = d->findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QApplication* app;
  TSettingsDialogContent content;
};
QApplication* QtDialogTest::app = nullptr;

// The room the style leaves for a control's text.
QRect TextRoom(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    return b->style()->subElementRect(
        qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &opt, b);
  }
  return w->contentsRect();
}

QString Caption(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// What a control shows: a list's items, else its caption ("&&" shows as "&").
QStringList ShownTexts(QWidget* w) {
  QStringList items;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    return items;
  }
  return {Caption(w).replace(QLatin1String("&&"), QLatin1String("&"))};
}

// The design's places, made for an 8-point font; a control of natural height
// has the room down to the next row.
struct TDesignControl {
  const char* name;
  const char* caption;  // nullptr: a list or a panel
  QRect place;
  bool naturalHeight;
};
const TDesignControl kDesign[] = {
    {"Label1", "COM порт:", {8, 12, 64, 17}, false},
    {"Label2", "Скорость:", {8, 36, 64, 17}, false},
    {"ComboBox1", nullptr, {72, 8, 64, 24}, true},
    {"ComboBox2", nullptr, {72, 32, 64, 24}, true},
    {"CheckBox1", "Режим работы PIMS&&FM", {8, 56, 144, 17}, false},
    {"CheckBox2", "Новый режим работы", {8, 72, 144, 17}, false},
    {"CheckBox3", "Авто bmp -> ani", {8, 88, 144, 17}, false},
    {"CheckBox4", "Авто ani -> bmp", {8, 104, 144, 17}, false},
    {"CheckBox5", "Авто mmf -> mel", {8, 120, 144, 17}, false},
    {"CheckBox6", "Авто mel -> mmf", {8, 136, 144, 17}, false},
    {"CheckBox7", "Компил. скрытую java", {8, 152, 144, 17}, false},
    {"Button1", "ОК", {8, 172, 73, 32}, true},
    {"Button2", "Отмена", {88, 172, 73, 32}, true},
    {"Panel1", nullptr, {8, 204, 152, 40}, false},
    {"Label3", "Zorvik Plugin v1.4", {8, 4, 136, 34}, false},
};

int Order(int a, int b) { return (a > b) - (a < b); }

// The edges whose order the dialog keeps: left and right, top and, for a
// control of fixed height, bottom (QRect's right and bottom are inclusive).
std::vector<int> Edges(const QRect& r, bool vertical, bool naturalHeight) {
  if (vertical) return {r.left(), r.right() + 1};
  if (naturalHeight) return {r.top()};
  return {r.top(), r.bottom() + 1};
}

// Each font family the dialog is built with: the default one, a wide one and
// a narrow one.
class SettingsDialogFontTest : public QtDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsDialogFontTest, ControlsCaptionsFitAndKeepTheDesign) {
  const QFont appFont = QApplication::font();
  if (*GetParam()) QApplication::setFont(QFont(QString::fromUtf8(GetParam())));
  content.Ports = {"COM1", "COM3", "COM255"};
  content.PortIndex = 1;
  zorvik_ui::TSettingsDialogRun run;
  std::unique_ptr<QDialog> d(zorvik_ui::BuildSettingsDialog(content, nullptr, &run));
  QApplication::setFont(appFont);
  EXPECT_EQ(d->windowTitle().toStdString(), "Настройки");
  EXPECT_GE(d->width(), 168);
  EXPECT_GE(d->height(), 252);
  EXPECT_EQ(d->minimumSize(), d->maximumSize());
  EXPECT_EQ(d->font().pixelSize(), 11);
  EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  std::vector<QWidget*> controls;
  for (const TDesignControl& c : kDesign) {
    QWidget* w = Child<QWidget>(d.get(), c.name);
    ASSERT_NE(w, nullptr);
    controls.push_back(w);
    if (c.caption) {
      EXPECT_EQ(Caption(w).toStdString(), c.caption) << c.name;
    }
    const QRect room = TextRoom(w);
    for (const QString& t : ShownTexts(w)) {
      EXPECT_LE(w->fontMetrics().horizontalAdvance(t), room.width()) << c.name << " " << t.toStdString();
      EXPECT_LE(w->fontMetrics().height(), room.height()) << c.name;
    }
    if (c.naturalHeight) {
      EXPECT_EQ(w->height(), w->sizeHint().height()) << c.name;
    }
    if (qobject_cast<QCheckBox*>(w)) {
      EXPECT_GE(w->height(), w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w)) << c.name;
    }
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << c.name;
  }

  // Among the controls of one parent, every pair of edges keeps the design's
  // order (before, level, after), and controls apart in the design stay apart.
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i]->parentWidget() != controls[j]->parentWidget()) continue;
      const TDesignControl &a = kDesign[i], &b = kDesign[j];
      const QRect ga = controls[i]->geometry(), gb = controls[j]->geometry();
      for (bool vertical : {true, false}) {
        const std::vector<int> da = Edges(a.place, vertical, a.naturalHeight),
                               db = Edges(b.place, vertical, b.naturalHeight);
        const std::vector<int> ea = Edges(ga, vertical, a.naturalHeight),
                               eb = Edges(gb, vertical, b.naturalHeight);
        for (size_t k = 0; k < da.size(); ++k)
          for (size_t m = 0; m < db.size(); ++m)
            EXPECT_EQ(Order(ea[k], eb[m]), Order(da[k], db[m])) << a.name << " " << b.name << " " << vertical;
      }
      if (!a.place.intersects(b.place)) {
        EXPECT_FALSE(ga.intersects(gb)) << a.name << " " << b.name;
      }
    }

  EXPECT_EQ(Child<QLabel>(d.get(), "Label3")->parentWidget()->objectName(), "Panel1");
  EXPECT_EQ(Child<QLabel>(d.get(), "Label3")->alignment(), Qt::AlignCenter);
  EXPECT_EQ(Child<QFrame>(d.get(), "Panel1")->frameShadow(), QFrame::Sunken);
  auto* ports = Child<QComboBox>(d.get(), "ComboBox1");
  EXPECT_FALSE(ports->isEditable());
  EXPECT_EQ(ports->count(), 3);
  EXPECT_EQ(ports->currentText().toStdString(), "COM3");
  EXPECT_EQ(Child<QComboBox>(d.get(), "ComboBox2")->currentText().toStdString(), "460800");
  const char* boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                         "CheckBox5", "CheckBox6", "CheckBox7"};
  const bool want[] = {true, false, true, false, false, true, true};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Child<QCheckBox>(d.get(), boxes[i])->isChecked(), want[i]) << boxes[i];
}

INSTANTIATE_TEST_SUITE_P(Fonts, SettingsDialogFontTest,
                         ::testing::Values("", "DejaVu Sans Mono", "Nimbus Sans Narrow"));

TEST_F(QtDialogTest, OkHandsBackTheControlsAndCancelDoesNot) {
  content.PortIndex = -1;  // the stored port is not in the list
  std::vector<TSettingsDialogChoice> got;
  auto onOk = [&](const TSettingsDialogChoice& c) { got.push_back(c); };
  {
    zorvik_ui::TSettingsDialogRun run;
    std::unique_ptr<QDialog> d(zorvik_ui::BuildSettingsDialog(content, onOk, &run));
    Child<QCheckBox>(d.get(), "CheckBox2")->setChecked(true);
    Child<QComboBox>(d.get(), "ComboBox2")->setCurrentIndex(1);
    Child<QPushButton>(d.get(), "Button1")->click();
    EXPECT_TRUE(run.okPressed);
    EXPECT_EQ(d->result(), QDialog::Accepted);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].PortText, "");
  EXPECT_EQ(got[0].SpeedText, "230400");
  EXPECT_EQ(got[0].Boxes, (TSettingsBoxes{true, true, true, false, false, true, true}));
  {
    zorvik_ui::TSettingsDialogRun run;
    std::unique_ptr<QDialog> d(zorvik_ui::BuildSettingsDialog(content, onOk, &run));
    Child<QCheckBox>(d.get(), "CheckBox1")->setChecked(false);
    Child<QPushButton>(d.get(), "Button2")->click();
    EXPECT_FALSE(run.okPressed);
    EXPECT_EQ(d->result(), QDialog::Rejected);
  }
  EXPECT_EQ(got.size(), 1u);
}

// Without a window to show (no display, a platform that shows nothing, or a
// thread other than the GUI thread) the dialog counts as cancelled and a
// message box writes one line and gives its default answer.
TEST_F(QtDialogTest, NoWindowMeansCancelledAndDefaultAnswers) {
  int calls = 0;
  auto onOk = [&](const TSettingsDialogChoice&) { ++calls; };
  EXPECT_TRUE(zorvik_ui::Headless());
  EXPECT_FALSE(RunQtSettingsDialog(content, onOk));
  testing::internal::CaptureStderr();
  EXPECT_EQ(zorvik_ui::QtMessageBox("Zorvik", "Ошибка", platform::MB_ICONERROR), platform::IDOK);
  EXPECT_EQ(zorvik_ui::QtMessageBox("Q", "sure?", platform::MB_YESNO | platform::MB_DEFBUTTON2),
            platform::IDNO);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zorvik: Ошибка\nQ: sure?\n");

  setenv("DISPLAY", ":97", 1);  // set, but the application runs offscreen
  EXPECT_FALSE(zorvik_ui::Headless());
  EXPECT_FALSE(zorvik_ui::EnsureGuiApplication());
  EXPECT_FALSE(RunQtSettingsDialog(content, onOk));
  bool shownOffThread = true;
  std::thread([&] { shownOffThread = RunQtSettingsDialog(content, onOk); }).join();
  EXPECT_FALSE(shownOffThread);
  EXPECT_EQ(calls, 0);
}

}  // namespace
