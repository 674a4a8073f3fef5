// The Qt settings dialog and message box of the UI unit, on Qt's offscreen
// platform: controls, captions, positions; OK, Cancel; no window without a
// display or off the GUI thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <thread>

#include "Zorvik/QtUi.h"
#include "Zorvik/SettingsDialogQt.h"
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

TEST_F(QtDialogTest, ControlsCaptionsAndPlaces) {
  zorvik_ui::TSettingsDialogRun run;
  std::unique_ptr<QDialog> d(zorvik_ui::BuildSettingsDialog(content, nullptr, &run));
  EXPECT_EQ(d->windowTitle().toStdString(), "Настройки");
  EXPECT_EQ(d->size(), QSize(168, 252));
  EXPECT_EQ(d->font().pixelSize(), 11);
  EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  struct {
    const char* name;
    const char* caption;  // nullptr: a list or a panel
    int x, y, w, h;       // h 0: the control's natural height
  } const table[] = {
      {"Label1", "COM порт:", 8, 12, 64, 17},
      {"Label2", "Скорость:", 8, 36, 64, 17},
      {"ComboBox1", nullptr, 72, 8, 64, 0},
      {"ComboBox2", nullptr, 72, 32, 64, 0},
      {"CheckBox1", "Режим работы PIMS&&FM", 8, 56, 144, 17},
      {"CheckBox2", "Новый режим работы", 8, 72, 144, 17},
      {"CheckBox3", "Авто bmp -> ani", 8, 88, 144, 17},
      {"CheckBox4", "Авто ani -> bmp", 8, 104, 144, 17},
      {"CheckBox5", "Авто mmf -> mel", 8, 120, 144, 17},
      {"CheckBox6", "Авто mel -> mmf", 8, 136, 144, 17},
      {"CheckBox7", "Компил. скрытую java", 8, 152, 144, 17},
      {"Button1", "ОК", 8, 172, 73, 0},
      {"Button2", "Отмена", 88, 172, 73, 0},
      {"Panel1", nullptr, 8, 204, 152, 40},
      {"Label3", "Zorvik Plugin v1.4", 8, 4, 136, 34},
  };
  for (const auto& c : table) {
    QWidget* w = Child<QWidget>(d.get(), c.name);
    if (!w) continue;
    const QRect g = w->geometry();
    EXPECT_EQ(g.topLeft(), QPoint(c.x, c.y)) << c.name;
    EXPECT_EQ(g.width(), c.w) << c.name;
    EXPECT_EQ(g.height(), c.h ? c.h : w->sizeHint().height()) << c.name;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (c.caption) {
      EXPECT_EQ(text.toStdString(), c.caption) << c.name;
    }
  }
  EXPECT_EQ(Child<QLabel>(d.get(), "Label3")->parentWidget()->objectName(), "Panel1");
  EXPECT_EQ(Child<QLabel>(d.get(), "Label3")->alignment(), Qt::AlignCenter);
  EXPECT_EQ(Child<QFrame>(d.get(), "Panel1")->frameShadow(), QFrame::Sunken);
  auto* ports = Child<QComboBox>(d.get(), "ComboBox1");
  EXPECT_FALSE(ports->isEditable());
  EXPECT_EQ(ports->count(), 2);
  EXPECT_EQ(ports->currentText().toStdString(), "COM3");
  EXPECT_EQ(Child<QComboBox>(d.get(), "ComboBox2")->currentText().toStdString(), "460800");
  const char* boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7"};
  const bool want[] = {true, false, true, false, false, true, true};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Child<QCheckBox>(d.get(), boxes[i])->isChecked(), want[i]) << boxes[i];
}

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
  EXPECT_EQ(zorvik_ui::QtMessageBox("Q", "sure?", platform::MB_YESNO | platform::MB_DEFBUTTON2), platform::IDNO);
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
