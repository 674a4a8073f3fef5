// SPDX-License-Identifier: GPL-2.0-or-later
// The settings window against real settings files: what it reads, what its
// controls change at once, what a save writes, and the proxy password,
// which never shows in clear.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "UiFixture.h"
#include "core/AppSettings.h"
#include "platform/SerialPort.h"
#include "ui/CommUnit.h"

namespace ui_test {
namespace {

// Writes a Tellurin.ini, starts the main window on it and works the controls of its settings
// window, then compares the controls, the main window's fields and the file. The file has to exist
// before Start, because the main window reads it while it is being constructed. A choice goes from
// a control to the main window, and a save carries it on to the file, where ReadSettings reads it
// back. Refused input shows as a recorded error box and a file that stays byte for byte the same.
class SettingsTest : public WindowTest {
 protected:
  // Start is left to the tests, since each of them first writes the settings file it needs. The
  // base SetUp must come first: it sets and creates the program folder that CopySample fills.
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
  }
  QStringList Proxied(const QString& password) {
    QStringList lines = SettingsLines(QStringLiteral("COM7"), QStringLiteral("0"));
    // Indexes count from 0 over the list SettingsLines returns: 2 is the update mode, 3 the folder
    // pictures, 6 the proxy switch, 7 to 10 its host, port, user and password, 14 the speed. A
    // line added there shifts them all. The values differ from those of SettingsLines, so a
    // setting that was not read shows up.
    lines[2] = QStringLiteral("3");
    lines[3] = QStringLiteral("0");
    lines[6] = QStringLiteral("1");
    lines[7] = QStringLiteral("proxy.test");
    lines[8] = QStringLiteral("3128");
    lines[9] = QStringLiteral("ivan");
    lines[10] = password;
    lines[14] = QStringLiteral("230400");
    return lines;
  }
  fs::path Ini() const { return program / "Tellurin.ini"; }
  // Dereferences form, so it may be called only after Start; the reference lasts as long as that
  // main window.
  TCommPortForm& Window() { return *form->CommPortForm; }
};

TEST_F(SettingsTest, TheWindowShowsTheFileAndTheMainWindowTakesItsValues) {
  WriteText1251(Ini(), Proxied(QStringLiteral("secret")));
  Start();
  TCommPortForm& w = Window();
  EXPECT_EQ(w.Edit1->text(), QStringLiteral("http://server.test/cat/"));
  EXPECT_TRUE(w.RadioButton3->isChecked());
  EXPECT_FALSE(w.RadioButton1->isChecked() || w.RadioButton2->isChecked());
  EXPECT_FALSE(w.CheckBox1->isChecked());
  EXPECT_TRUE(w.CheckBox2->isChecked());
  EXPECT_TRUE(w.Edit2->isEnabled() && w.Edit5->isEnabled());
  EXPECT_EQ(w.Edit2->text(), QStringLiteral("proxy.test"));
  EXPECT_EQ(w.Edit3->text(), QStringLiteral("3128"));
  EXPECT_EQ(w.Edit4->text(), QStringLiteral("ivan"));
  EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("COM7"));
  EXPECT_EQ(w.ComboBox2->currentText(), QStringLiteral("230400"));
  EXPECT_FALSE(form->Java1->isChecked());
  // The main window holds the same values without any save or click, so start-up alone has passed
  // them on.
  EXPECT_EQ(form->UpdateMode, 3);
  EXPECT_FALSE(form->UpdateFolderPictures);
  EXPECT_EQ(form->Proxy.Host, QStringLiteral("proxy.test"));
  EXPECT_EQ(form->Proxy.Port, 3128);
  EXPECT_EQ(form->Proxy.Password, QStringLiteral("secret"));
  EXPECT_EQ(form->PortSpeed, 230400);
}

TEST_F(SettingsTest, WithTheProxyOffItsValuesAreNotLoaded) {
  QStringList lines = Proxied(QStringLiteral("secret"));
  // Only the switch goes to 0; host, port, user and password stay filled in the file, so the empty
  // fields below prove that they were skipped and not merely absent.
  lines[6] = QStringLiteral("0");
  WriteText1251(Ini(), lines);
  Start();
  TCommPortForm& w = Window();
  EXPECT_FALSE(w.CheckBox2->isChecked());
  for (QLineEdit* e : {w.Edit2, w.Edit3, w.Edit4, w.Edit5}) {
    EXPECT_FALSE(e->isEnabled());
    EXPECT_TRUE(e->text().isEmpty());
  }
  EXPECT_TRUE(form->Proxy.Host.isEmpty());
  EXPECT_FALSE(w.PasswordSet());
  // Ticking the box enables the fields at once.
  w.CheckBox2->click();
  EXPECT_TRUE(w.Edit2->isEnabled() && w.Edit5->isEnabled());
}

TEST_F(SettingsTest, ThePasswordNeverShowsInClearAndIsSavedProtected) {
  // A file of the older form: the password in clear on line 11.
  WriteText1251(Ini(), Proxied(QStringLiteral("s3cr3t-pass")));
  Start();
  TCommPortForm& w = Window();
  EXPECT_TRUE(w.PasswordSet());
  EXPECT_EQ(w.Edit5->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(w.Edit5->text().contains(QStringLiteral("s3cr3t")));
  EXPECT_NE(w.Edit5->text().size(), QStringLiteral("s3cr3t-pass").size());

  // Saved untouched: the same password, protected.
  ASSERT_TRUE(w.Button1Click());
  std::string bytes = ReadBytes(Ini());
  // Searches the raw bytes, because ReadSettings returns the password in clear and could not tell
  // the two forms apart.
  EXPECT_EQ(bytes.find("s3cr3t"), std::string::npos);
  EXPECT_NE(bytes.find(kProtectedPasswordPrefix), std::string::npos);
  EXPECT_EQ(ReadSettings(Q(Ini())).ProxyPassword, QStringLiteral("s3cr3t-pass"));

  // Shown again and typed anew: the typed password replaces the stored one.
  w.FormShow();
  EXPECT_FALSE(w.Edit5->text().contains(QStringLiteral("s3cr3t")));
  QTest::keyClicks(w.Edit5, QStringLiteral("new-one"));
  EXPECT_EQ(w.Edit5->text(), QStringLiteral("new-one"));
  ASSERT_TRUE(w.Button1Click());
  bytes = ReadBytes(Ini());
  EXPECT_EQ(bytes.find("new-one"), std::string::npos);
  EXPECT_EQ(ReadSettings(Q(Ini())).ProxyPassword, QStringLiteral("new-one"));
  EXPECT_EQ(form->Proxy.Password, QStringLiteral("new-one"));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SettingsTest, ChoicesTakeEffectAtOnceAndCancelUndoesThem) {
  WriteText1251(Ini(), SettingsLines());
  Start();
  // Kept as raw bytes, so that a rewrite with equal settings but another layout would count as a
  // change too.
  const std::string before = ReadBytes(Ini());
  TCommPortForm& w = Window();
  w.RadioButton3->click();
  w.CheckBox1->click();
  // No save has run yet: the clicks alone changed the main window, from mode 2 and pictures on, as
  // the file has them.
  EXPECT_EQ(form->UpdateMode, 3);
  EXPECT_FALSE(form->UpdateFolderPictures);
  w.Button2->click();
  EXPECT_EQ(ReadBytes(Ini()), before);
  EXPECT_EQ(form->UpdateMode, 2);
  EXPECT_TRUE(form->UpdateFolderPictures);

  w.RadioButton3->click();
  // A click toggles the box, so the false expected after the save also proves that the cancel had
  // put the tick back; otherwise this click would set it.
  w.CheckBox1->click();

  w.Edit1->setText(QStringLiteral("http://mirror.test/"));
  w.ComboBox1->setEditText(QStringLiteral("COM5"));
  ASSERT_TRUE(w.Button1Click());
  const TAppSettings saved = ReadSettings(Q(Ini()));
  EXPECT_EQ(saved.ServerAddress, QStringLiteral("http://mirror.test/"));
  EXPECT_EQ(saved.UpdateMode, 3);
  EXPECT_FALSE(saved.UpdateFolderPictures);
  EXPECT_EQ(saved.PortName, QStringLiteral("COM5"));
  EXPECT_EQ(form->ServerAddress, QStringLiteral("http://mirror.test/"));
  EXPECT_EQ(form->PhonePortName, QStringLiteral("COM5"));
}

TEST_F(SettingsTest, AValueThatIsNotANumberIsRefusedAndTheFileKept) {
  WriteText1251(Ini(), SettingsLines());
  Start();
  const std::string before = ReadBytes(Ini());
  TCommPortForm& w = Window();
  // The port stays COM3, a valid one, so the refusal can come only from the speed.
  w.ComboBox2->setEditText(QStringLiteral("fast"));
  EXPECT_FALSE(w.Button1Click());
  EXPECT_EQ(ReadBytes(Ini()), before);
  ASSERT_EQ(boxes.Errors().size(), 1u);
  EXPECT_EQ(form->PortSpeed, 115200);
}

// The refused cases stand first on purpose: they compare with the file and the main window as they
// were at the start, and a saved case changes both. A new refused case belongs before "com5". COM0
// and COM17 lie just outside the range 1 to 16, and 115201 just beside a valid speed. The last two
// cases are saved in normal form: "com5" becomes COM5, and a list entry with its device is cut to
// COM16.
TEST_F(SettingsTest, PortAndSpeedMustBeOnesThePlugInUses) {
  WriteText1251(Ini(), SettingsLines());
  Start();
  const std::string before = ReadBytes(Ini());
  TCommPortForm& w = Window();
  struct Case {
    const char* port;
    const char* speed;
    const char* refused;  // the value the message names; nullptr: saved
    const char* saved;
  };
  for (const Case& c :
       {Case{"abc", "115200", "abc", nullptr}, Case{"COM17", "115200", "COM17", nullptr},
        Case{"COM0", "115200", "COM0", nullptr}, Case{"/dev/ttyUSB0", "115200", "/dev/ttyUSB0", nullptr},
        Case{"COM5", "abc", "abc", nullptr}, Case{"COM5", "9600", "9600", nullptr},
        Case{"COM5", "115201", "115201", nullptr}, Case{"COM5", "500000", "500000", nullptr},
        Case{"com5", "921600", nullptr, "COM5"}, Case{"COM16 — /dev/ttyACM3", "460800", nullptr, "COM16"}}) {
    SCOPED_TRACE(std::string(c.port) + " " + c.speed);
    // Boxes pile up over the loop; without this the count of one error would fail from the second
    // case on.
    boxes.shown.clear();
    w.ComboBox1->setEditText(QString::fromUtf8(c.port));
    w.ComboBox2->setEditText(QString::fromUtf8(c.speed));
    EXPECT_EQ(w.Button1Click(), c.refused == nullptr);
    if (c.refused) {
      EXPECT_EQ(ReadBytes(Ini()), before);
      ASSERT_EQ(boxes.Errors().size(), 1u);
      // The quotes are part of the search, so the message must name the whole value and not just
      // contain it inside a longer one.
      EXPECT_TRUE(boxes.Errors()[0].contains(QStringLiteral("\"") + QString::fromUtf8(c.refused) + "\""))
          << boxes.Errors()[0].toStdString();
      // Among the refused cases, COM5 marks those where the port is fine and the speed is at
      // fault; only their message has to list the valid speeds.
      if (QString::fromUtf8(c.port) == QStringLiteral("COM5")) {
        EXPECT_TRUE(boxes.Errors()[0].contains(QStringLiteral("115200, 230400, 460800 или 921600 бит/с")))
            << boxes.Errors()[0].toStdString();
      }
      EXPECT_EQ(form->PhonePortName, QStringLiteral("COM3"));
      EXPECT_EQ(form->PortSpeed, 115200);
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(ReadSettings(Q(Ini())).PortName, QString::fromUtf8(c.saved));
      EXPECT_EQ(form->PhonePortName, QString::fromUtf8(c.saved));
      EXPECT_EQ(form->PortSpeed, QString::fromUtf8(c.speed).toInt());
    }
  }
}

TEST_F(SettingsTest, ThePortListShowsTheDeviceOfEachPortThatHasOne) {
  // Points the search for devices at a folder this test never creates, so that a device plugged
  // into the machine cannot appear in the list and upset the expected texts.
  platform::SetSerialDeviceDir((tmp / "no-usb-devices").string());
  StartPhone();
  WriteText1251(Ini(), SettingsLines());
  Start();
  TCommPortForm& w = Window();
  w.ProbePorts();
  ASSERT_EQ(w.ComboBox1->count(), 16);
  for (int i = 0; i < 16; ++i) {
    // Index 2 is COM3, the port StartPhone links to the simulated phone; the other entries are
    // bare names, from COM1 at index 0 to COM16 at index 15.
    const QString expected = i == 2 ? QStringLiteral("COM3 — ") + QString::fromStdString(sim->slavePath())
                                    : QStringLiteral("COM%1").arg(i + 1);
    EXPECT_EQ(w.ComboBox1->itemText(i), expected);
  }
  EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("COM3"));  // the typed text stays
  // The open list is wider than the field, so the device names show whole.
  w.show();
  w.ComboBox1->showPopup();
  QAbstractItemView* list = w.ComboBox1->view();
  // Entry 2 is the longest text, as it alone carries a device path, and it is measured in the
  // list's own font.
  EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(w.ComboBox1->itemText(2)));
  w.ComboBox1->hidePopup();
  // TearDown does not touch this setting, so the test takes back its own override.
  platform::SetSerialDeviceDir({});
}

TEST_F(SettingsTest, TheAutomaticCompilationSwitchRewritesTheWholeFile) {
  WriteText1251(Ini(), SettingsLines());
  Start();
  // Typed but not saved: the text sits only in the field when the menu item is triggered.
  Window().Edit1->setText(QStringLiteral("http://typed.test/"));
  ASSERT_TRUE(form->Java1->isChecked());
  form->Java1->trigger();
  EXPECT_FALSE(form->Java1->isChecked());
  TAppSettings saved = ReadSettings(Q(Ini()));
  EXPECT_FALSE(saved.AutoCompileJava);
  // The save takes every field from the settings window as it stands.
  EXPECT_EQ(saved.ServerAddress, QStringLiteral("http://typed.test/"));
  // The second trigger turns the mark on again, which shows that both directions reach the file.
  form->Java1->trigger();
  EXPECT_TRUE(ReadSettings(Q(Ini())).AutoCompileJava);
}

}  // namespace
}  // namespace ui_test
