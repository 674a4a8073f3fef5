// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin's settings file "Tellurin.ini": 16 lines in Windows-1251, three
// section lines, values found by their position after each section line.
// A chosen language adds two lines at the end, "[Interface]" and
// "Language=<code>"; a file that follows the desktop stays 16 lines.
#ifndef TELLURIN_APP_SETTINGS_H
#define TELLURIN_APP_SETTINGS_H

#include <QString>
#include <stdexcept>
#include <string>

// Name of the settings file in the program folder.
inline constexpr const char* kSettingsFileName = "Tellurin.ini";

// Prefix of a protected password on line 11.
inline constexpr const char* kProtectedPasswordPrefix = "sbox1:";

struct TAppSettings {
  // [Update Server]
  QString ServerAddress;              // line 2
  int UpdateMode = 0;                 // line 3: 1, 2 or 3 (other numbers are kept)
  bool UpdateFolderPictures = false;  // line 4: "0" off, anything else on
  // [Proxy Settings]
  bool UseProxy = false;  // line 7: "0" off, anything else on
  QString ProxyHost;      // line 8
  QString ProxyPort;      // line 9, as typed; must be a number when UseProxy
  QString ProxyUser;      // line 10
  QString ProxyPassword;  // line 11, clear in memory only, protected on disk
  // [Connection]
  QString PortName = QStringLiteral("COM1");     // line 14
  QString PortSpeed = QStringLiteral("115200");  // line 15, must be a number
  bool AutoCompileJava = true;                   // line 16: "0" off, anything else on
  // [Interface]
  QString Language;  // "ru", "en"; empty: the desktop's language

  // Not stored: set by ReadSettings when line 11 held a protected value that
  // cannot be opened (other user's key, damaged text); the password is then
  // empty.  Empty otherwise.
  QString PasswordProblem;

  // For the window: whether a password is set, without showing it.
  bool HasProxyPassword() const { return !ProxyPassword.isEmpty(); }
  // ProxyPort / PortSpeed as numbers; throw TSettingsError when not numbers.
  int ProxyPortNumber() const;
  int PortSpeedNumber() const;
};

// Every failure of this unit: a clear Russian text (UTF-8 in what()).
class TSettingsError : public std::runtime_error {
 public:
  explicit TSettingsError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Reads the file.  The four proxy values are read also when the proxy is
// off (so they survive a save); use them only when UseProxy.  A clear-text
// line 11 (older files) is taken as the password.  Throws TSettingsError
// when the file cannot be read, a section line is missing, or line 3, a
// used proxy port or line 15 is not a number.
TAppSettings ReadSettings(const QString& path);

// The Language value alone, for the start before the window: "" when the
// file, its "[Interface]" section or the value is missing or unreadable.
QString ReadLanguageSetting(const QString& path);

// Builds the whole text first (throws TSettingsError before touching the file
// when a number is not a number, a value holds a line break or has no
// Windows-1251 form, or the password cannot be protected), then replaces
// the file atomically (temporary file, fsync, rename).
void WriteSettings(const QString& path, const TAppSettings& settings);

// The 16 lines WriteSettings would write (line 11 protected), for tests and
// diagnostics.  Throws as WriteSettings.
QString SettingsText(const TAppSettings& settings);

// Password protection: libsodium secretbox under a random per-user key kept
// in KeyFolder() + "proxy.key" (created on first use, mode 0600).
QString KeyFolder();                            // $XDG_CONFIG_HOME/tellurin/ (default ~/.config/tellurin/)
QString ProtectPassword(const QString& clear);  // prefix + base64; "" for ""
bool IsProtectedPassword(const QString& line);  // carries the prefix
QString UnprotectPassword(const QString& line, bool* ok);  // "" and *ok=false when it cannot be opened

// Number check used for lines 3, 9 and 15: optional blanks, optional sign,
// decimal digits, optional blanks; fits in 32 bits.
bool ParseSettingsNumber(const QString& text, int* value);

#endif
