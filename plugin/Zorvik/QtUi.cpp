/*
 * Shows the plug-in's message boxes through Qt and falls back to the platform layer's headless
 * answer when no window can appear. InstallUi hands QtMessageBox and PumpToolkit to the platform
 * layer; from then on a message box request passes through EnsureGuiApplication, which reuses the
 * host's application or creates one on first need. ShutdownUi undoes both and must run on the
 * application's thread for an owned application to be deleted.
 */
#include "Zorvik/QtUi.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QtGlobal>
#include <cstdlib>

#include "platform/MessageBox.h"
#include "platform/Messages.h"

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

int QtMessageBox(const std::string& caption, const std::string& text, unsigned flags) {
  if (!EnsureGuiApplication()) return platform::HeadlessMessageBox(caption, text, flags);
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
  QMessageBox box(icon, QString::fromUtf8(caption), QString::fromUtf8(text));
  struct Button {
    QMessageBox::StandardButton qt;
    int result;
  };
  // A result of 0 marks the second slot as unused; a plain OK box keeps it so.
  Button buttons[2] = {{QMessageBox::Ok, platform::IDOK}, {QMessageBox::NoButton, 0}};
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
  for (const Button& b : buttons)
    if (b.qt != QMessageBox::NoButton) box.addButton(b.qt);
  // MB_DEFBUTTON2 counts only if there is a second button; a plain OK box with that flag still
  // defaults to OK.
  const Button& def = (flags & platform::MB_DEFBUTTON2) && buttons[1].result ? buttons[1] : buttons[0];
  box.setDefaultButton(def.qt);
  box.setEscapeButton(buttons[1].result ? buttons[1].qt : buttons[0].qt);
  const int pressed = box.exec();
  for (const Button& b : buttons)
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

void ShutdownUi() {
  platform::SetMessageBoxHandler({});
  platform::SetToolkitPump({});
  if (gOwnedApp && QThread::currentThread() == gOwnedApp->thread()) {
    delete gOwnedApp;
    gOwnedApp = nullptr;
  }
}

}  // namespace zorvik_ui
