// SPDX-License-Identifier: GPL-2.0-or-later
// The settings window "Настройка соединения": update server, proxy and
// phone connection, read from and saved to "Tellurin.ini".
#ifndef TELLURIN_UI_COMMUNIT_H
#define TELLURIN_UI_COMMUNIT_H

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/AppSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMainForm;

// The port speeds the settings offer, in bit/s.
QStringList PortSpeedChoices();

class TCommPortForm : public QDialog {
  Q_OBJECT

 public:
  // Creating the window reads the settings file into it.
  explicit TCommPortForm(TMainForm* main);

  QLineEdit* Edit1 = nullptr;  // update server address
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // folder pictures
  QCheckBox* CheckBox2 = nullptr;  // use the proxy
  QLineEdit* Edit2 = nullptr;      // proxy host
  QLineEdit* Edit3 = nullptr;      // proxy port
  QLineEdit* Edit4 = nullptr;      // proxy user
  QLineEdit* Edit5 = nullptr;      // proxy password, never shown in clear
  QComboBox* ComboBox1 = nullptr;  // port name
  QComboBox* ComboBox2 = nullptr;  // port speed
  QComboBox* ComboBox3 = nullptr;  // language: "" the desktop's, "ru", "en"
  QPushButton* Button1 = nullptr;  // save
  QPushButton* Button2 = nullptr;  // cancel

  // Reads ".\Tellurin.ini" into the controls (and the main window's
  // UpdateMode, UpdateFolderPictures and automatic-compilation mark).
  void ShowSavedSettings();
  // Writes the whole file from the controls, applies it, closes the window.
  // Returns false (file untouched, window open) when a value was refused.
  bool SaveSettings();

  // Handlers, named after control and event.
  void FormShow() { ShowSavedSettings(); }
  bool Button1Click() { return SaveSettings(); }
  void RadioButton1Click() { SetUpdateMode(1); }
  void RadioButton2Click() { SetUpdateMode(2); }
  void RadioButton3Click() { SetUpdateMode(3); }
  void CheckBox1Click();  // SetFolderPictures as checked
  void CheckBox2Click();  // SetProxyFieldsEnabled as checked

  // Whether a proxy password is set (stored or typed), without showing it.
  bool PasswordSet() const;

  // Fills the port list as the plug-in's dialog probes the ports: "COM1" to
  // "COM16", each that names an existing device with the device beside it.
  void ProbePorts();

  // "Отмена" (and Esc): the main window's update mode, folder-picture switch
  // and automatic-compilation mark go back to what they were when the
  // window read the file.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpdateMode(int mode);
  void SetFolderPictures(bool on);
  void SetProxyFieldsEnabled(bool enabled);
  void SetStoredPassword(const QString& password);
  QString PasswordToSave() const;
  // Why the port or the speed typed cannot be saved; "" when both can.
  QString RefusedConnectionValue(const QString& portName) const;
  TAppSettings SettingsFromControls(const QString& portName) const;
  // Captions tied to their fields, mnemonics, and what a screen reader
  // reads for each control.
  void BuildAccess();

  TMainForm* main_;
  // What FormShow gave the main window, restored by reject().
  struct {
    std::uint8_t UpdateMode = 0;
    bool UpdateFolderPictures = false;
    bool AutoCompileJava = true;
  } shown_;
  QList<QWidget*> proxyFields_;
  QString storedPassword_;       // clear, in memory only
  bool passwordEdited_ = false;  // Edit5 holds what the user typed
};

#endif
