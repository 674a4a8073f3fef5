// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/AppSettings.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <array>
#include <cstring>

#include "core/Catalogue.h"

namespace {

const QString kUpdateSection = QStringLiteral("[Update Server]");
const QString kProxySection = QStringLiteral("[Proxy Settings]");
const QString kConnectionSection = QStringLiteral("[Connection]");
const QString kInterfaceSection = QStringLiteral("[Interface]");
const QString kLanguageKey = QStringLiteral("Language=");
const char* const kKeyFileName = "proxy.key";

// Takes the error number as an argument so that callers can save errno before other calls change
// it.
QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// --- the per-user key ----------------------------------------------------

void EnsureSodium() {
  // sodium_init returns 1 when the library is already set up, so only a negative value is a
  // failure and repeated calls do no harm.
  if (sodium_init() < 0)
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Не удалось инициализировать библиотеку шифрования"));
}

// Works like "mkdir -p" on an encoded path without a trailing slash. For
// "/home/u/.config/tellurin" only "tellurin" is created with 0700, the folders above it with 0755.
// An empty component, such as the one before the leading slash, adds just its separator.
bool MakeFolders(const QByteArray& path) {
  // Creates each missing component; the last one with mode 0700.
  QByteArray partial;
  const QList<QByteArray> parts = path.split('/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) partial.append('/');
    partial.append(parts[i]);
    if (parts[i].isEmpty()) continue;
    // EEXIST is accepted because most components are normally there already. It also covers a
    // non-folder of that name, which the stat below rejects.
    if (mkdir(partial.constData(), i + 1 == parts.size() ? 0700 : 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Reads the key from an open descriptor, which stays the caller's to close. The checks use fstat
// on that descriptor, so they concern the very file that is read, even if the path is replaced
// meanwhile. Every failure throws; the return value is true.
bool ReadKeyFile(int fd, const QString& path, Key& key) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Файл ключа %1 не является обычным файлом").arg(path));
  if (st.st_uid != geteuid())
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Файл ключа %1 принадлежит другому пользователю")
            .arg(path));
  // Any bit for group or others is taken away: a file of mode 0644 has 044 set here and is changed
  // to 0600.
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
  std::size_t got = 0;
  while (got < key.size()) {
    // read may deliver fewer bytes than asked for, hence the loop; an interrupted call is
    // repeated.
    ssize_t n = read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  unsigned char extra;
  // The file must be exactly as long as the key. The one-byte read has to report the end of the
  // file, so a longer file is refused just like a short one.
  if (got != key.size() || read(fd, &extra, 1) != 0)
    throw TSettingsError(QCoreApplication::translate(
                             "TAppSettings", "Файл ключа %1 повреждён; удалите его и введите пароль заново")
                             .arg(path));
  return true;
}

// Loads the key; creates it when `create` and it does not exist.  Returns
// false when it does not exist and `create` is false.
bool LoadKey(Key& key, bool create) {
  EnsureSodium();
  const QString folder = KeyFolder();
  const QString path = folder + QString::fromLatin1(kKeyFileName);
  const QByteArray native = QFile::encodeName(path);

  // O_NOFOLLOW refuses a symbolic link as the key file. That error is not ENOENT, so it is
  // reported below and no new key is made.
  int fd = open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    bool ok = false;
    // ReadKeyFile throws on a bad file, and the descriptor has to be closed on that way out as
    // well.
    try {
      ok = ReadKeyFile(fd, path, key);
    } catch (...) {
      close(fd);
      throw;
    }
    close(fd);
    return ok;
  }
  // The cause is read before a text is looked up, which may change errno.
  if (errno != ENOENT) {
    const QString why = SystemError(errno);
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Не могу открыть файл ключа %1: %2").arg(path, why));
  }
  // Reading a password must not create a key: a fresh one could not open anything sealed before.
  if (!create) return false;

  // Without this, the trailing slash of KeyFolder() would give MakeFolders an empty last
  // component, and "tellurin" would get 0755 instead of 0700.
  QByteArray nativeFolder = QFile::encodeName(folder);
  while (nativeFolder.endsWith('/') && nativeFolder.size() > 1) nativeFolder.chop(1);
  if (!MakeFolders(nativeFolder)) {
    const QString why = SystemError(errno);
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Не могу создать папку %1: %2").arg(folder, why));
  }

  // O_EXCL lets one process alone create the file, so an existing key is not overwritten;
  // passwords sealed with it would become unreadable.
  fd = open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return LoadKey(key, false);  // made by someone else meanwhile
    const QString why = SystemError(errno);
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Не могу создать файл ключа %1: %2").arg(path, why));
  }
  randombytes_buf(key.data(), key.size());
  std::size_t put = 0;
  while (put < key.size()) {
    ssize_t n = write(fd, key.data() + put, key.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  const int err = errno;
  const bool ok = put == key.size() && fsync(fd) == 0;
  close(fd);
  if (!ok) {
    // A partly written key would be refused as damaged on each later start, so it is removed and
    // the next attempt can create a new one.
    unlink(native.constData());
    throw TSettingsError(QCoreApplication::translate("TAppSettings", "Не могу записать файл ключа %1: %2")
                             .arg(path, SystemError(err)));
  }
  return true;
}

// --- writing -------------------------------------------------------------

// A new file is private (it may hold the proxy login); a rewrite keeps the
// mode of the file it replaces.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes) {
  // Looked up before the commit, after which the file exists in either case.
  const bool existed = QFileInfo::exists(path);
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Не могу создать временный файл рядом с %1: %2")
            .arg(path, out.errorString()));
  // Set before the contents are written, so the data is not in the temporary file under wider
  // permissions.
  if (!existed) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // QSaveFile writes to a temporary file and renames it over the target in commit. If either step
  // fails, the old settings file stays as it was.
  if (out.write(bytes) != bytes.size() || !out.commit()) {
    throw TSettingsError((out.error() == QFileDevice::RenameError
                              ? QCoreApplication::translate("TAppSettings", "Не могу заменить файл %1: %2")
                              : QCoreApplication::translate("TAppSettings", "Ошибка записи файла %1: %2"))
                             .arg(path, out.errorString()));
  }
}

// The settings file is read by line position, so a line break inside a value would shift each
// value after it. what is the translated field name for the message.
void CheckLineValue(const QString& value, const QString& what) {
  if (value.contains(u'\r') || value.contains(u'\n'))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "%1 не может содержать перевод строки").arg(what));
}

// The value of the "Language=" line that follows "[Interface]" at or after
// line index from; "" without one.
QString LanguageAfter(const QStringList& lines, qsizetype from) {
  // Only the line directly after the section header is considered. "[Interface]" followed by
  // "Language=ru" gives "ru"; any other line in between gives an empty string.
  const qsizetype section = lines.indexOf(kInterfaceSection, from);
  if (section < 0 || section + 1 >= lines.size() || !lines[section + 1].startsWith(kLanguageKey)) return {};
  return lines[section + 1].mid(kLanguageKey.size()).trimmed();
}

}  // namespace

// Accepts blanks around the number and one sign, then decimal digits only. Empty text, a lone
// sign, blanks inside and values outside the int range return false and leave *value untouched.
// value may be null when only the check is wanted.
bool ParseSettingsNumber(const QString& text, int* value) {
  qsizetype i = 0;
  qsizetype end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  bool negative = false;
  // The sign is consumed by the increment in either case; "+" alone then ends at the check below.
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == end) return false;
  long long number = 0;
  for (; i < end; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return false;
    number = number * 10 + (c - u'0');
    // Stops before the 64-bit number can overflow, however many digits follow. 2147483648 itself
    // must pass here, because with a minus sign it is the smallest int.
    if (number > 2147483648LL) return false;
  }
  if (negative) number = -number;
  // Only a positive 2147483648 is caught here; "-2147483648" is valid.
  if (number > 2147483647LL) return false;
  if (value) *value = static_cast<int>(number);
  return true;
}

// Throws instead of returning a default, so a caller never continues with an invented port. The
// text is kept as typed in ProxyPort and converted on demand.
int TAppSettings::ProxyPortNumber() const {
  int n = 0;
  if (!ParseSettingsNumber(ProxyPort, &n))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Порт прокси-сервера \"%1\" не является числом")
            .arg(ProxyPort));
  return n;
}

int TAppSettings::PortSpeedNumber() const {
  int n = 0;
  if (!ParseSettingsNumber(PortSpeed, &n))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings", "Скорость порта \"%1\" не является числом")
            .arg(PortSpeed));
  return n;
}

QString KeyFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one; otherwise the key's place would
  // depend on the current folder.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
      // Without HOME, the folder comes from the account entry of the effective user, the same user
      // ReadKeyFile expects as the owner.
      if (const passwd* pw = getpwuid(geteuid())) home = QFile::decodeName(pw->pw_dir);
    }
    base = home + QStringLiteral("/.config");
  }
  while (base.endsWith(u'/') && base.size() > 1) base.chop(1);
  return base + QStringLiteral("/tellurin/");
}

bool IsProtectedPassword(const QString& line) {
  return line.startsWith(QLatin1String(kProtectedPasswordPrefix));
}

// Returns the prefix followed by the Base64 form of nonce, authentication tag and encrypted text.
// An empty password stays empty, so no key file is created for it. Errors with the key are thrown
// as TSettingsError.
QString ProtectPassword(const QString& clear) {
  if (clear.isEmpty()) return {};
  Key key{};
  LoadKey(key, true);
  const QByteArray message = clear.toUtf8();
  // The nonce takes 24 bytes and the tag 16, so a password of 5 UTF-8 bytes gives a box of 45
  // bytes and 60 Base64 characters.
  QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // A new random nonce for each call: one key must not use a nonce twice. The same password
  // therefore gives a different line at every save.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(message.constData()),
                        static_cast<unsigned long long>(message.size()), nonce, key.data());
  // The key is wiped from memory as soon as it is no longer needed.
  sodium_memzero(key.data(), key.size());
  return QLatin1String(kProtectedPasswordPrefix) + QString::fromLatin1(box.toBase64());
}

// Reverses ProtectPassword. Failures are reported through ok, not thrown: a missing prefix, bad
// Base64, no usable key, or a box that does not match the key. An empty result alone does not tell
// failure from success, so callers should look at ok.
QString UnprotectPassword(const QString& line, bool* ok) {
  if (ok) *ok = false;
  if (!IsProtectedPassword(line)) return {};
  const auto decoded =
      QByteArray::fromBase64Encoding(line.mid(qsizetype(std::strlen(kProtectedPasswordPrefix))).toLatin1(),
                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const QByteArray& box = *decoded;
  const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Anything shorter than nonce plus tag, 40 bytes, cannot be a box. The check also keeps the
  // message size below from going negative.
  if (box.size() < header) return {};
  Key key{};
  try {
    if (!LoadKey(key, false)) return {};
  } catch (const TSettingsError&) {
    return {};
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
  QByteArray message(box.size() - header, '\0');
  // The tag is verified before the text is accepted, so another key or an altered line gives a
  // nonzero result rather than garbage.
  const int opened = crypto_secretbox_open_easy(
      reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
      static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce, key.data());
  sodium_memzero(key.data(), key.size());
  if (opened != 0) return {};
  if (ok) *ok = true;
  return QString::fromUtf8(message);
}

// Reads the sections in the fixed order in which SettingsText writes them, each value by its
// position after the header. Files without a required section, or with bad numbers, throw; a
// password that cannot be opened only sets PasswordProblem.
TAppSettings ReadSettings(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TSettingsError(QCoreApplication::translate("TAppSettings", "Не могу открыть файл настроек %1: %2")
                             .arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TSettingsError(QCoreApplication::translate("TAppSettings", "Ошибка чтения файла настроек %1: %2")
                             .arg(path, file.errorString()));

  const QStringList lines = SplitLines(DecodeWindows1251(bytes));
  qsizetype pos = 0;
  // Moves forward only, from the current position to the line after the header. Blank or extra
  // lines between sections are skipped, but sections in another order are not found.
  auto seek = [&](const QString& section) {
    while (pos < lines.size() && lines[pos] != section) ++pos;
    if (pos == lines.size())
      throw TSettingsError(QCoreApplication::translate("TAppSettings", "В файле настроек %1 нет строки %2")
                               .arg(path, section));
    ++pos;
  };
  // Past the end of the file this yields an empty string, so a cut file gives empty values and
  // fails only where a number is required.
  auto next = [&]() { return pos < lines.size() ? lines[pos++] : QString(); };
  // next() has already moved on: after the line with index 4, pos is 5, which is that line's
  // number counted from 1.
  auto lineNo = [&]() { return pos; };  // 1-based number of the line read last

  TAppSettings s;
  seek(kUpdateSection);
  s.ServerAddress = next();
  {
    // A decimal number; the rest of the line is skipped.
    QString text = next();
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    qsizetype j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    // Only the first word counts: "  2 text" has i = 2 and j = 3 and gives 2. An empty line fails.
    if (!ParseSettingsNumber(text.mid(i, j - i), &s.UpdateMode))
      throw TSettingsError(
          QCoreApplication::translate(
              "TAppSettings", "Строка %1 файла настроек %2 (режим обновления) не является числом: \"%3\"")
              .arg(lineNo())
              .arg(path, text));
  }
  // Everything but an exact "0" means on, an empty or missing line included; the other switches
  // are read the same way.
  s.UpdateFolderPictures = next() != QLatin1String("0");

  seek(kProxySection);
  s.UseProxy = next() != QLatin1String("0");
  s.ProxyHost = next();
  s.ProxyPort = next();
  // Remembered now, since reading the user and the password moves pos past the port line before
  // the check.
  const qsizetype portLine = lineNo();
  s.ProxyUser = next();
  const QString password = next();
  // The port is checked only when the proxy is in use, so an unused, empty port does not make the
  // file unreadable.
  if (s.UseProxy && !ParseSettingsNumber(s.ProxyPort, nullptr))
    throw TSettingsError(
        QCoreApplication::translate(
            "TAppSettings", "Строка %1 файла настроек %2 (порт прокси-сервера) не является числом: \"%3\"")
            .arg(portLine)
            .arg(path, s.ProxyPort));
  if (IsProtectedPassword(password)) {
    // A failure here does not throw, so the remaining settings stay usable and the user only has
    // to enter the password again.
    bool ok = false;
    s.ProxyPassword = UnprotectPassword(password, &ok);
    if (!ok)
      s.PasswordProblem = QCoreApplication::translate(
          "TAppSettings", "Сохранённый пароль прокси-сервера не удалось расшифровать; введите его заново");
  } else {
    s.ProxyPassword = password;  // an older file: clear text
  }

  seek(kConnectionSection);
  s.PortName = next();
  s.PortSpeed = next();
  if (!ParseSettingsNumber(s.PortSpeed, nullptr))
    throw TSettingsError(
        QCoreApplication::translate("TAppSettings",
                                    "Строка %1 файла настроек %2 (скорость порта) не является числом: \"%3\"")
            .arg(lineNo())
            .arg(path, s.PortSpeed));
  s.AutoCompileJava = next() != QLatin1String("0");
  // Optional and searched from after the connection values; files without this section leave
  // Language empty.
  s.Language = LanguageAfter(lines, pos);
  return s;
}

// Reads the language alone, without checking the other sections. A file that cannot be opened or
// has no such line gives an empty string, not an error.
QString ReadLanguageSetting(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return LanguageAfter(SplitLines(DecodeWindows1251(file.readAll())), 0);
}

QString SettingsText(const TAppSettings& s) {
  // Called for their exceptions: text that ReadSettings would refuse must not be written. The
  // proxy port follows the same rule as there and is checked only when the proxy is used.
  s.PortSpeedNumber();
  if (s.UseProxy) s.ProxyPortNumber();
  // The texts typed by the user that take one line each. The password is not listed because
  // ProtectPassword turns it into a single Base64 line.
  const std::pair<const QString*, const char*> values[] = {
      {&s.ServerAddress, QT_TRANSLATE_NOOP("TAppSettings", "Адрес сервера обновлений")},
      {&s.ProxyHost, QT_TRANSLATE_NOOP("TAppSettings", "Хост прокси-сервера")},
      {&s.ProxyPort, QT_TRANSLATE_NOOP("TAppSettings", "Порт прокси-сервера")},
      {&s.ProxyUser, QT_TRANSLATE_NOOP("TAppSettings", "Имя пользователя прокси-сервера")},
      {&s.PortName, QT_TRANSLATE_NOOP("TAppSettings", "Com порт")},
      {&s.PortSpeed, QT_TRANSLATE_NOOP("TAppSettings", "Скорость порта")},
      {&s.Language, QT_TRANSLATE_NOOP("TAppSettings", "Язык")},
  };
  for (const auto& [value, what] : values)
    CheckLineValue(*value, QCoreApplication::translate("TAppSettings", what));

  // The order must match the sequence of next() calls in ReadSettings. A line added or moved here
  // has to be added or moved there too. The empty strings only separate the sections.
  QStringList lines = {
      kUpdateSection,
      s.ServerAddress,
      QString::number(s.UpdateMode),
      s.UpdateFolderPictures ? QStringLiteral("1") : QStringLiteral("0"),
      QString(),
      kProxySection,
      s.UseProxy ? QStringLiteral("1") : QStringLiteral("0"),
      s.ProxyHost,
      s.ProxyPort,
      s.ProxyUser,
      ProtectPassword(s.ProxyPassword),
      QString(),
      kConnectionSection,
      s.PortName,
      s.PortSpeed,
      s.AutoCompileJava ? QStringLiteral("1") : QStringLiteral("0"),
  };
  // Header and value go in as two adjacent lines, as LanguageAfter expects; without a language the
  // section is left out.
  if (!s.Language.isEmpty()) lines << kInterfaceSection << kLanguageKey + s.Language;
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Builds and encodes the complete text before the file is touched, so a bad value or character
// leaves the old settings in place.
void WriteSettings(const QString& path, const TAppSettings& settings) {
  const QString text = SettingsText(settings);
  const std::optional<QByteArray> bytes = EncodeWindows1251(text);
  if (!bytes) {
    // Encodes character by character only after the whole text has failed, to name the first one
    // that does not fit. If each passes alone, the general message below is used.
    for (QChar c : text)
      if (!EncodeWindows1251(QString(c)))
        throw TSettingsError(
            QCoreApplication::translate(
                "TAppSettings", "Знак \"%1\" нельзя записать в файл настроек (кодировка Windows-1251)")
                .arg(QString(c)));
    throw TSettingsError(QCoreApplication::translate(
        "TAppSettings", "Текст настроек нельзя записать в кодировке Windows-1251"));
  }
  ReplaceFileAtomically(path, *bytes);
}
