// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/CommUnit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>

#include "i18n/Language.h"
#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"
#include "ui/Access.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"
#include "ui/WindowStyle.h"

namespace {

// What Edit5 holds while the stored password is kept: a fixed number of
// asterisks, whatever the password is, so neither it nor its length shows.
const QString kPasswordMask(8, QLatin1Char('*'));

// The port of a list item or a typed text: "COM3", also "com3" and
// "COM3 — /dev/ttyACM0"; empty when it is none of COM1..COM16.
QString PortNameOf(const QString& text) {
  // The number must be followed by white space or the end, which is what refuses "COM17": the 1
  // matches, but the 7 after it does not. "COM0" fails at the first digit.
  static const QRegularExpression com(QStringLiteral("^\\s*COM([1-9]|1[0-6])(\\s.*)?$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = com.match(text);
  // Rebuilt from the number alone, so "com3" and a list item with a device name both become
  // "COM3".
  return m.hasMatch() ? QStringLiteral("COM") + m.captured(1) : QString();
}

// "115200, 230400, 460800 или 921600".
QString SpeedList() {
  // takeLast needs a list that is not empty, so PortSpeedChoices must keep at least one rate.
  QStringList speeds = PortSpeedChoices();
  const QString last = speeds.takeLast();
  return QCoreApplication::translate("TCommPortForm", "%1 или %2")
      .arg(speeds.join(QStringLiteral(", ")), last);
}

// Only the offered rates: the refusal names them, and the plug-in raises
// slower ones.
bool IsPortSpeed(int speed) { return PortSpeedChoices().contains(QString::number(speed)); }

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  return Place(new QLabel(text, parent), name, x, y, w, 21);
}

// A language's name in that language: Qt's, begun with a capital, but plain
// "English" (Qt says "American English").
QString OwnLanguageName(const QString& language) {
  if (language == u"en") return QStringLiteral("English");
  const QString name = QLocale(language).nativeLanguageName();
  return name.left(1).toUpper() + name.mid(1);
}

// "Язык:" with its list, and the note that a new choice waits for the next
// start. Each language is named in its own words: a user who cannot read
// the window's language still finds theirs.
QComboBox* LanguageChoice(QWidget* parent) {
  Caption(parent, "Label8", QCoreApplication::translate("TCommPortForm", "Язык:"), 8, 264, 56);
  auto* list = Place(new QComboBox(parent), "ComboBox3", 64, 264, 150, 22);
  // The item's data, not its text, is what gets saved; the empty string here means no language of
  // the user's own choice.
  list->addItem(QCoreApplication::translate("TCommPortForm", "Как в системе"), QString());
  for (const QString& language : i18n::ShippedLanguages(QStringLiteral("tellurin")))
    list->addItem(OwnLanguageName(language), language);
  Caption(parent, "Label9",
          QCoreApplication::translate("TCommPortForm", "Другой язык — при следующем запуске программы."), 8,
          290, 300);
  return list;
}

}  // namespace

// One list serves the combo box, the check before saving and the text of the refusal, so a rate
// added here reaches all three. The values are compared as text with QString::number, so write
// them as plain digits.
QStringList PortSpeedChoices() {
  return {QStringLiteral("115200"), QStringLiteral("230400"), QStringLiteral("460800"),
          QStringLiteral("921600")};
}

// Builds the controls first, then the access texts, because BuildAccess finds the captions by
// object name and fails on one that does not exist yet.
TCommPortForm::TCommPortForm(TMainForm* main) : QDialog(main), main_(main) {
  setObjectName(QStringLiteral("CommPortForm"));
  setWindowTitle(tr("Настройка соединения"));
  // The title bar gets no close button; the window is left through its two buttons or Escape, and
  // Escape goes through reject as Cancel does.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(Scaled(QSize(504, 319)));
  setFont(WindowFont());

  auto* update = Place(new QGroupBox(tr("Настройка internet обновления"), this), "GroupBox1", 8, 4, 488, 122);
  // A group box hands its bold font down to its children, so the fields and captions inside are
  // each given the plain WindowFont.
  update->setFont(WindowFont(true));
  Caption(update, "Label1", tr("Адрес сервера обновлений:"), 12, 22, 180)->setFont(WindowFont());
  Edit1 = Place(new QLineEdit(update), "Edit1", 196, 22, 280, 22);
  RadioButton1 =
      Place(new QRadioButton(tr("Обновлять только xml базу"), update), "RadioButton1", 12, 50, 236, 20);
  RadioButton2 =
      Place(new QRadioButton(tr("Обновлять xml базу и скриншоты"), update), "RadioButton2", 12, 72, 236, 20);
  RadioButton3 =
      Place(new QRadioButton(tr("Обновлять всю базу целиком"), update), "RadioButton3", 12, 94, 236, 20);
  CheckBox1 =
      Place(new QCheckBox(tr("Обновлять картинки директорий"), update), "CheckBox1", 252, 50, 230, 20);
  for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(RadioButton1),
                     static_cast<QWidget*>(RadioButton2), static_cast<QWidget*>(RadioButton3),
                     static_cast<QWidget*>(CheckBox1)})
    w->setFont(WindowFont());

  auto* proxy = Place(new QGroupBox(tr("Прокси сервер"), this), "GroupBox2", 8, 130, 300, 126);
  proxy->setFont(WindowFont(true));
  CheckBox2 = Place(new QCheckBox(tr("Использовать прокси сервер"), proxy), "CheckBox2", 12, 20, 280, 20);
  QLabel* host = Caption(proxy, "Label2", tr("Хост:"), 12, 44, 56);
  Edit2 = Place(new QLineEdit(proxy), "Edit2", 72, 44, 216, 22);
  QLabel* port = Caption(proxy, "Label3", tr("Порт:"), 12, 70, 56);
  Edit3 = Place(new QLineEdit(proxy), "Edit3", 72, 70, 70, 22);
  QLabel* user = Caption(proxy, "Label4", tr("Имя:"), 12, 96, 56);
  Edit4 = Place(new QLineEdit(proxy), "Edit4", 72, 96, 70, 22);
  QLabel* pass = Caption(proxy, "Label5", tr("Пароль:"), 150, 96, 62);
  Edit5 = Place(new QLineEdit(proxy), "Edit5", 214, 96, 74, 22);
  Edit5->setEchoMode(QLineEdit::Password);
  // Character 42 is the asterisk, so a password being typed looks the same as the stored mask.
  Edit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  // The event filter watches key presses only. A paste from the context menu or a dropped text
  // would get past it and mix with the mask while passwordEdited_ is still false, so both ways in
  // are closed.
  Edit5->setContextMenuPolicy(Qt::NoContextMenu);
  Edit5->setAcceptDrops(false);
  Edit5->installEventFilter(this);
  // Captions and fields together, so that they are greyed and enabled as one.
  proxyFields_ = {host, Edit2, port, Edit3, user, Edit4, pass, Edit5};
  CheckBox2->setFont(WindowFont());
  for (QWidget* w : proxyFields_) w->setFont(WindowFont());
  SetProxyFieldsEnabled(false);

  auto* link = Place(new QGroupBox(tr("Соединение с телефоном"), this), "GroupBox3", 316, 130, 180, 126);
  link->setFont(WindowFont(true));
  Caption(link, "Label6", tr("Com порт:"), 10, 34, 76)->setFont(WindowFont());
  ComboBox1 = Place(new QComboBox(link), "ComboBox1", 88, 34, 82, 22);
  ComboBox1->setEditable(true);
  for (int n = 1; n <= 16; ++n) ComboBox1->addItem(QStringLiteral("COM%1").arg(n));
  ComboBox1->setEditText(QStringLiteral("COM1"));
  Caption(link, "Label7", tr("Скорость:"), 10, 72, 76)->setFont(WindowFont());
  ComboBox2 = Place(new QComboBox(link), "ComboBox2", 88, 72, 82, 22);
  ComboBox2->setEditable(true);
  ComboBox2->addItems(PortSpeedChoices());
  ComboBox2->setEditText(QStringLiteral("115200"));
  ComboBox1->setFont(WindowFont());
  ComboBox2->setFont(WindowFont());

  ComboBox3 = LanguageChoice(this);

  Button1 = Place(new QPushButton(tr("Сохранить"), this), "Button1", 316, 262, 86, 26);
  Button2 = Place(new QPushButton(tr("Отмена"), this), "Button2", 410, 262, 86, 26);
  Button1->setDefault(true);

  // These follow clicked, which setChecked does not emit. Code that sets a button itself must
  // therefore also call the handler or setter, as ShowSavedSettings does.
  connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
  connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
  connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // reject is virtual, so this reaches the override below and undoes what the controls wrote to
  // the main window.
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  BuildAccess();

  FormShow();
}

// Runs at each showing, so ports plugged in since the last time are listed. ProbePorts comes
// first: it keeps the text of the port field, and ShowSavedSettings then replaces it with the
// saved port.
void TCommPortForm::showEvent(QShowEvent* event) {
  if (main_) move(main_->geometry().center() - rect().center());
  ProbePorts();
  ShowSavedSettings();
  QDialog::showEvent(event);
}

bool TCommPortForm::eventFilter(QObject* watched, QEvent* event) {
  // The first key that would change the masked field starts a new password.
  if (watched == Edit5 && !passwordEdited_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A printable key has a text; Backspace and Delete are named so as not to depend on one, and
    // Paste may come from a key that has none. Tab, Enter and Escape can carry a text too, hence
    // the test that follows.
    const bool edits = !key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
                       key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste);
    if (edits && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
        key->key() != Qt::Key_Escape) {
      // Cleared before the field sees the key: typing "a" over the mask leaves "a", and Backspace
      // leaves an empty field, which saves as no password.
      Edit5->clear();
      passwordEdited_ = true;
    }
  }
  // The key is passed on, so the first character of the new password is not lost.
  return QDialog::eventFilter(watched, event);
}

// Takes effect in the main window at once, before anything is saved; reject puts the old mode
// back.
void TCommPortForm::SetUpdateMode(int mode) { main_->UpdateMode = static_cast<std::uint8_t>(mode); }

void TCommPortForm::CheckBox1Click() { SetFolderPictures(CheckBox1->isChecked()); }

void TCommPortForm::CheckBox2Click() { SetProxyFieldsEnabled(CheckBox2->isChecked()); }

void TCommPortForm::SetFolderPictures(bool on) { main_->UpdateFolderPictures = on; }

void TCommPortForm::SetProxyFieldsEnabled(bool enabled) {
  for (QWidget* w : proxyFields_) w->setEnabled(enabled);
}

// Keeps the password, the flag and the mask in step. The setText call is no key press, so the
// filter does not take it for an edit. An empty password shows an empty field, which tells the
// user that none is stored.
void TCommPortForm::SetStoredPassword(const QString& password) {
  storedPassword_ = password;
  passwordEdited_ = false;
  Edit5->setText(password.isEmpty() ? QString() : kPasswordMask);
}

// Until the user edits the field it holds only the mask, which must not be saved as the password.
QString TCommPortForm::PasswordToSave() const { return passwordEdited_ ? Edit5->text() : storedPassword_; }

bool TCommPortForm::PasswordSet() const { return !PasswordToSave().isEmpty(); }

// When the settings cannot be read, it returns before touching a control, so the fields and shown_
// keep what they had.
void TCommPortForm::ShowSavedSettings() {
  TAppSettings s;
  try {
    s = ReadSettings(TMainForm::ProgramPath(QString::fromLatin1(kSettingsFileName)));
  } catch (const TSettingsError& e) {
    ShowMessage(TMsgKind::Error, e.message(), this);
    return;
  }
  Edit1->setText(s.ServerAddress);
  QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3};
  // Modes count from 1 and the array from 0, so mode 3 checks radios[2]. A mode outside 1..3
  // changes neither the buttons nor the main window's mode.
  if (s.UpdateMode >= 1 && s.UpdateMode <= 3) {
    radios[s.UpdateMode - 1]->setChecked(true);
    SetUpdateMode(s.UpdateMode);
  }
  CheckBox1->setChecked(s.UpdateFolderPictures);
  CheckBox1Click();
  CheckBox2->setChecked(s.UseProxy);
  CheckBox2Click();
  if (s.UseProxy) {
    Edit2->setText(s.ProxyHost);
    Edit3->setText(s.ProxyPort);
    Edit4->setText(s.ProxyUser);
    SetStoredPassword(s.ProxyPassword);
  }
  ComboBox1->setEditText(s.PortName);
  ComboBox2->setEditText(s.PortSpeed);
  // A language this build does not ship stays in the file as it is.
  if (ComboBox3->findData(s.Language) < 0) ComboBox3->addItem(s.Language, s.Language);
  // Searched again because the line above may just have added the item; by now the search must
  // succeed.
  ComboBox3->setCurrentIndex(ComboBox3->findData(s.Language));
  main_->Java1->setChecked(s.AutoCompileJava);
  // The state reject returns to. The mode is taken from the main window and not from the file,
  // since a mode out of range was not passed on.
  shown_ = {main_->UpdateMode, main_->UpdateFolderPictures, s.AutoCompileJava};
  // Told last, after the fields are filled: an unusable password does not keep the other settings
  // from being shown.
  if (!s.PasswordProblem.isEmpty()) ShowMessage(TMsgKind::Error, s.PasswordProblem, this);
}

// Clearing and refilling the list changes the edit text as well, so the text is kept aside and put
// back at the end.
void TCommPortForm::ProbePorts() {
  const QString typed = ComboBox1->currentText();
  ComboBox1->clear();
  for (int n = 1; n <= 16; ++n) {
    QString item = QStringLiteral("COM%1").arg(n);
    if (platform::ComPortExists(n))
      item += QStringLiteral(" — ") + QString::fromStdString(platform::ComPortText(n));
    ComboBox1->addItem(item);
  }
  ComboBox1->setEditText(typed);
  // The open list is only as wide as the field unless told, which cuts the device names.
  QAbstractItemView* list = ComboBox1->view();
  // Room for the widest item, the vertical scroll bar and the frame on both sides: a hint of 180,
  // a bar of 14 and a frame of 1 give 196.
  list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                        2 * list->frameWidth());
}

// The radio buttons and CheckBox1 write to the main window when clicked, so closing the dialog is
// not enough to cancel. This puts back the values last loaded or saved, in the main window and in
// the controls.
void TCommPortForm::reject() {
  main_->UpdateMode = shown_.UpdateMode;
  main_->UpdateFolderPictures = shown_.UpdateFolderPictures;
  main_->Java1->setChecked(shown_.AutoCompileJava);
  QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3};
  for (int mode = 1; mode <= 3; ++mode) {
    // Exclusive buttons cannot all be unchecked (a mode outside 1..3).
    radios[mode - 1]->setAutoExclusive(false);
    radios[mode - 1]->setChecked(mode == shown_.UpdateMode);
    radios[mode - 1]->setAutoExclusive(true);
  }
  CheckBox1->setChecked(shown_.UpdateFolderPictures);
  QDialog::reject();
}

// Returns the first refusal only, port before speed; an empty string means both are accepted. The
// message quotes the text as typed, because portName is empty when the port is refused.
QString TCommPortForm::RefusedConnectionValue(const QString& portName) const {
  int portSpeed = 0;
  if (portName.isEmpty())
    return tr("Порт \"%1\" не подходит: выберите COM1 … COM16.").arg(ComboBox1->currentText());
  // The parse must come first, as it fills the number that IsPortSpeed tests.
  if (!ParseSettingsNumber(ComboBox2->currentText(), &portSpeed) || !IsPortSpeed(portSpeed))
    return tr("Скорость \"%1\" не подходит: выберите %2 бит/с.").arg(ComboBox2->currentText(), SpeedList());
  return {};
}

// The mode comes from the main window, which the radio buttons keep current, and the port from the
// caller in its short form instead of the combo box text.
TAppSettings TCommPortForm::SettingsFromControls(const QString& portName) const {
  TAppSettings s;
  s.ServerAddress = Edit1->text();
  s.UpdateMode = main_->UpdateMode;
  s.UpdateFolderPictures = CheckBox1->isChecked();
  s.UseProxy = CheckBox2->isChecked();
  s.ProxyHost = Edit2->text();
  s.ProxyPort = Edit3->text();
  s.ProxyUser = Edit4->text();
  s.ProxyPassword = PasswordToSave();
  s.PortName = portName;
  s.PortSpeed = ComboBox2->currentText();
  s.AutoCompileJava = main_->Java1->isChecked();
  s.Language = ComboBox3->currentData().toString();
  return s;
}

// Checks, converts and writes the file before the main window's connection values change, so a
// failure at any of these steps leaves them as they were and the dialog open.
bool TCommPortForm::SaveSettings() {
  const QString portName = PortNameOf(ComboBox1->currentText());
  const QString refused = RefusedConnectionValue(portName);
  if (!refused.isEmpty()) {
    ShowMessage(TMsgKind::Error, refused, this);
    return false;
  }
  const TAppSettings s = SettingsFromControls(portName);
  TProxyOptions proxy;
  int speed = 0;
  try {
    // Both conversions stand before the write, so a TSettingsError from either leaves the file
    // untouched. Without a proxy its port is not parsed and the options keep their defaults.
    if (s.UseProxy) proxy = {s.ProxyHost, s.ProxyPortNumber(), s.ProxyUser, s.ProxyPassword};
    speed = s.PortSpeedNumber();
    WriteSettings(TMainForm::ProgramPath(QString::fromLatin1(kSettingsFileName)), s);
  } catch (const TSettingsError& e) {
    ShowMessage(TMsgKind::Error, e.message(), this);
    return false;
  }
  main_->ServerAddress = s.ServerAddress;
  main_->Proxy = proxy;
  main_->PhonePortName = s.PortName;
  main_->PortSpeed = speed;
  // A password just typed becomes the stored one and is masked again.
  SetStoredPassword(s.ProxyPassword);
  // Drops the device name: "COM3 — /dev/ttyACM0" picked from the list is left as "COM3".
  ComboBox1->setEditText(portName);
  // From here on a later Cancel returns to the values just saved.
  shown_ = {main_->UpdateMode, main_->UpdateFolderPictures, s.AutoCompileJava};
  accept();
  return true;
}

void TCommPortForm::BuildAccess() {
  const struct {
    const char* caption;
    QWidget* field;
    QString name, description;
  } fields[] = {
      {"Label1", Edit1, tr("Адрес сервера обновлений"), tr("Адрес, с которого загружается база игр")},
      {"Label2", Edit2, tr("Хост прокси сервера"), tr("Имя или адрес прокси сервера")},
      {"Label3", Edit3, tr("Порт прокси сервера"), tr("Номер порта прокси сервера")},
      {"Label4", Edit4, tr("Имя на прокси сервере"), tr("Имя пользователя для прокси сервера")},
      {"Label5", Edit5, tr("Пароль на прокси сервере"),
       tr("Пароль для прокси сервера; хранится зашифрованным")},
      {"Label6", ComboBox1, tr("Порт телефона"), tr("Последовательный порт, к которому подключён телефон")},
      {"Label7", ComboBox2, tr("Скорость порта"), tr("Скорость порта телефона в бит/с")},
      {"Label8", ComboBox3, tr("Язык программы"),
       tr("Язык окон и сообщений; меняется при следующем запуске")},
  };
  for (const auto& f : fields) {
    // The found label is used without a test, so each caption in the table must be the object name
    // of an existing QLabel. The buddy lets the label's mnemonic move the focus to the field.
    findChild<QLabel*>(QString::fromLatin1(f.caption))->setBuddy(f.field);
    Describe(f.field, f.name, f.description);
  }
  // In an editable combo box the focus sits in the inner line edit, so that needs the same texts.
  // ComboBox3 is not editable and has none.
  for (QComboBox* box : {ComboBox1, ComboBox2})
    Describe(box->lineEdit(), box->accessibleName(), box->accessibleDescription());
  const std::pair<QWidget*, QString> buttons[] = {
      {RadioButton1, tr("Обновление загружает только базу игр")},
      {RadioButton2, tr("Обновление загружает базу игр и скриншоты")},
      {RadioButton3, tr("Обновление загружает базу, скриншоты и игры")},
      {CheckBox1, tr("Обновление загружает и картинки моделей и папок")},
      {CheckBox2, tr("Обновление и загрузки идут через прокси сервер")},
      {Button1, tr("Сохраняет настройки и закрывает окно")},
      {Button2, tr("Закрывает окно, не сохраняя изменений")},
  };
  for (const auto& [button, description] : buttons) button->setAccessibleDescription(description);
  // Comes last, because AddMnemonics passes over labels that have no buddy yet.
  AddMnemonics(this);
}
