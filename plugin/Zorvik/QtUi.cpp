// SPDX-License-Identifier: GPL-2.0-or-later
#include "Zorvik/QtUi.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTranslator>
#include <QtGlobal>
#include <array>
#include <cstdlib>
#include <memory>

#include "i18n/Language.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Translation.h"

namespace zorvik_ui {
namespace {

// Null while the host's application is used or none has been needed; only an application stored
// here is deleted by ShutdownUi.
QApplication* gOwnedApp = nullptr;

bool NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// On Linux the main thread's id equals the process id.
bool OnMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

// Needs an existing application: the platform name is known only once Qt has picked its plug-in,
// which may be the offscreen fallback.
bool ShowsWindows() {
  const QString p = QGuiApplication::platformName();
  return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

void PumpToolkit() {
  // Does nothing without an application or on another thread, since events may be processed only
  // on the thread that owns them.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

// Qt cannot be unloaded and loaded again within one process: keep its
// libraries loaded after this module is unloaded.
void KeepLibraryLoaded(const void* symbol) {
  Dl_info info;
  if (dladdr(symbol, &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

bool Headless() { return !NonEmptyEnv("DISPLAY") && !NonEmptyEnv("WAYLAND_DISPLAY"); }

bool EnsureGuiApplication() {
  if (Headless()) return false;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // A host's own application: usable only when it is a widget application
    // and this is its GUI thread.
    if (!qobject_cast<QApplication*>(app)) return false;
    if (QThread::currentThread() != app->thread()) return false;
    return ShowsWindows();
  }
  if (!OnMainThread()) return false;
  // argc and argv must outlive the application object. Without a platform
  // chosen by the user, fall back to "offscreen" rather than abort the host
  // when the display named by the environment cannot be reached.
  static int argc = 1;
  static char arg0[] = "Zorvik";
  static char arg1[] = "-platform";
  static char arg2[] = "xcb;wayland;offscreen";
  static char arg2w[] = "wayland;xcb;offscreen";
  static char* argv[4] = {arg0, nullptr, nullptr, nullptr};
  // The -platform argument would override the environment variable, so it is passed only when the
  // user set none.
  if (!NonEmptyEnv("QT_QPA_PLATFORM")) {
    argv[1] = arg1;
    argv[2] = NonEmptyEnv("DISPLAY") ? arg2 : arg2w;
    argc = 3;
  }
  gOwnedApp = new QApplication(argc, argv);
  // With the offscreen fallback this returns false but the application stays, so later calls take
  // the branch above and return false again.
  return ShowsWindows();
}

namespace {

struct TBoxButton {
  QMessageBox::StandardButton qt;
  int result;
};

using TBoxButtons = std::array<TBoxButton, 2>;

TBoxButtons ButtonsOf(unsigned flags) {
  TBoxButtons buttons{{{QMessageBox::Ok, platform::IDOK}, {QMessageBox::NoButton, 0}}};
  switch (flags & platform::MB_TYPEMASK) {
    case platform::MB_OKCANCEL:
      buttons[1] = {QMessageBox::Cancel, platform::IDCANCEL};
      break;
    case platform::MB_YESNO:
      buttons[0] = {QMessageBox::Yes, platform::IDYES};
      buttons[1] = {QMessageBox::No, platform::IDNO};
      break;
    default:
      break;
  }
  return buttons;
}

QMessageBox* NewBox(const std::string& caption, const std::string& text, unsigned flags,
                    const TBoxButtons& buttons) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR:
      icon = QMessageBox::Critical;
      break;
    case platform::MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case platform::MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case platform::MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  auto* box = new QMessageBox(icon, QString::fromUtf8(caption), QString::fromUtf8(text));
  for (const TBoxButton& b : buttons)
    if (b.qt != QMessageBox::NoButton) box->addButton(b.qt);
  const TBoxButton& def = (flags & platform::MB_DEFBUTTON2) && buttons[1].result ? buttons[1] : buttons[0];
  box->setDefaultButton(def.qt);
  box->setEscapeButton(buttons[1].result ? buttons[1].qt : buttons[0].qt);
  return box;
}

// A host's widget application whose GUI thread is not this one: the host
// runs the phone work on a thread of its own.
QApplication* HostGuiElsewhere() {
  if (Headless()) return nullptr;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() == app->thread() || !ShowsWindows()) return nullptr;
  return app;
}

}  // namespace

int QtMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  const TBoxButtons buttons = ButtonsOf(flags);
  if (!EnsureGuiApplication()) {
    // A box with only OK, raised off the host's GUI thread, is shown there
    // without waiting for it: the work (and the phone's line) goes on, and
    // the user still reads why it failed.
    if (QApplication* app = HostGuiElsewhere(); app && !buttons[1].result) {
      QMetaObject::invokeMethod(
          app,
          [caption, text, flags, buttons] {
            QMessageBox* box = NewBox(caption, text, flags, buttons);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
          },
          Qt::QueuedConnection);
      return platform::HeadlessMessageBox(caption, text, flags);
    }
    return platform::HeadlessMessageBox(caption, text, flags);
  }
  const std::unique_ptr<QMessageBox> box(NewBox(caption, text, flags, buttons));
  const int pressed = box->exec();
  for (const TBoxButton& b : buttons)
    if (b.result && pressed == b.qt) return b.result;
  return platform::DefaultAnswer(flags);
}

void InstallUi() {
  // One symbol each from Qt's Core, Gui and Widgets libraries, so that all three stay loaded.
  KeepLibraryLoaded(reinterpret_cast<const void*>(&qVersion));
  KeepLibraryLoaded(reinterpret_cast<const void*>(&QGuiApplication::platformName));
  KeepLibraryLoaded(reinterpret_cast<const void*>(&QApplication::exec));
  platform::SetMessageBoxHandler(&QtMessageBox);
  platform::SetToolkitPump(&PumpToolkit);
}

namespace {

// Made only for a language other than the texts' own; set before the lookup
// that reads it is, and only read after (translate() keeps no state, as
// QCoreApplication::translate relies on from every thread).
std::unique_ptr<QTranslator> gTranslator;

std::string TranslatedText(const char* context, const char* source) {
  const QString text = gTranslator->translate(context, source);
  return text.isEmpty() ? std::string(source) : text.toStdString();
}

}  // namespace

void InstallTexts(const std::string& languageSetting) {
  const QString domain = QStringLiteral("zorvik");
  const QStringList shipped = i18n::ShippedLanguages(domain);
  const QString language = i18n::ChooseLanguage(QString::fromStdString(languageSetting), shipped);
  if (language == shipped.first()) return;  // the texts' own language
  auto translator = std::make_unique<QTranslator>();
  if (!i18n::LoadTranslation(*translator, domain, language)) return;
  gTranslator = std::move(translator);
  platform::SetTextLookup(&TranslatedText);
}

void ShutdownUi() {
  platform::SetMessageBoxHandler({});
  platform::SetToolkitPump({});
  if (gOwnedApp && QThread::currentThread() == gOwnedApp->thread()) {
    delete gOwnedApp;
    gOwnedApp = nullptr;
  }
}

}  // namespace zorvik_ui
