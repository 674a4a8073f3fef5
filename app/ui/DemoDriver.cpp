// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DemoDriver.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include "binding/PluginBinding.h"
#include "ui/AboutUnit.h"
#include "ui/CommUnit.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"

namespace {

// Exit codes of the steps.
constexpr int kFailed = 1;
constexpr int kNoSuchNode = 2;
constexpr int kGrabFailed = 3;

// Goes from the last item down to the first, so the lines come out in the reverse of the box's
// order. The flush hands them over at once even when stdout is a pipe or a file, where output is
// held back in blocks.
void PrintLog(const TMainForm& form) {
  for (int i = form.ComboBox->count() - 1; i >= 0; --i)
    std::printf("%s\n", form.ComboBox->itemText(i).toUtf8().constData());
  std::fflush(stdout);
}

// Pictures of the main window, the settings window and the About window.
bool GrabWindows(TMainForm& form, const QString& folder) {
  // A folder that cannot be made shows up below as a picture that fails to save, which makes the
  // result false.
  QDir().mkpath(folder);
  bool ok = form.grab().save(folder + QStringLiteral("/main-window.png"));
  form.CommPortForm->show();
  // Lets the window just shown handle its pending layout and paint events before its picture is
  // taken.
  QApplication::processEvents();
  // The save stands before "&& ok", so it still runs after an earlier picture has failed. With the
  // operands swapped, one failure would skip the pictures after it.
  ok = form.CommPortForm->grab().save(folder + QStringLiteral("/settings-window.png")) && ok;
  form.CommPortForm->hide();
  TAboutForm about(&form);
  about.show();
  QApplication::processEvents();
  ok = about.grab().save(folder + QStringLiteral("/about-window.png")) && ok;
  return ok;
}

}  // namespace

TDemoOptions ReadDemoOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  const QCommandLineOption select(QStringLiteral("select"), QString(), QStringLiteral("node"));
  const QCommandLineOption connectPhone(QStringLiteral("connect"), QString());
  const QCommandLineOption install(QStringLiteral("install"), QString());
  const QCommandLineOption update(QStringLiteral("update"), QString());
  const QCommandLineOption grab(QStringLiteral("grab"), QString(), QStringLiteral("folder"));
  const QCommandLineOption quit(QStringLiteral("quit"), QString());
  const QCommandLineOption autoInstall(QStringLiteral("auto-install"), QString(), QStringLiteral("node"));
  // An ordinary option, so the parser does not print a version and exit by itself; the wish is
  // only passed on in PrintVersion.
  const QCommandLineOption version(
      QStringLiteral("version"),
      QCoreApplication::translate("TDemoDriver", "Показать версии Tellurin и модуля Zorvik."));
  // Hidden options parse like the others but stay out of the --help text. The version option is
  // added separately below, so it is listed there.
  for (QCommandLineOption o : {select, connectPhone, install, update, grab, quit, autoInstall}) {
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  parser.addOption(version);
  parser.addPositionalArgument(
      QCoreApplication::translate("main", "файлы"),
      QCoreApplication::translate("main",
                                  "Игры (.jad, .jar) для закачки в телефон; если Tellurin уже "
                                  "запущен, они передаются в его окно."),
      QCoreApplication::translate("main", "[файлы…]"));
  parser.setApplicationDescription(QCoreApplication::translate(
      "TDemoDriver", "Каталог Java-игр для телефонов Samsung SGH и их закачка в телефон."));
  parser.addHelpOption();
  // Does not return for --help or an unknown option: it prints its text and ends the process. The
  // code below therefore sees only a command line that parsed.
  parser.process(app);

  const bool automatic = parser.isSet(autoInstall);
  TDemoOptions options;
  // With both options given, the node of --auto-install wins and that of --select is ignored.
  options.Node = automatic ? parser.value(autoInstall) : parser.value(select);
  options.Connect = automatic || parser.isSet(connectPhone);
  options.Install = automatic || parser.isSet(install);
  options.Update = parser.isSet(update);
  options.Grab = parser.isSet(grab);
  options.GrabFolder = parser.value(grab);
  options.Quit = automatic || parser.isSet(quit);
  options.PrintVersion = parser.isSet(version);
  // Relative names are the caller's: the launcher starts the program in its
  // data folder and says where it was called from.
  const QString caller = qEnvironmentVariable("TELLURIN_CALLER_DIR");
  // An unset or relative caller folder falls back to the current one. With /games as the caller,
  // "old/../a.jad" becomes /games/a.jad, while an argument that is already absolute keeps its own
  // folder.
  const QDir base(caller.startsWith(QLatin1Char('/')) ? caller : QDir::currentPath());
  for (const QString& argument : parser.positionalArguments()) {
    const QUrl url(argument);
    // Only an argument starting with "file:" is decoded as a URL. A plain name such as "a%20b.jad"
    // keeps its percent sign.
    const QString path =
        argument.startsWith(QStringLiteral("file:")) && url.isLocalFile() ? url.toLocalFile() : argument;
    options.Files << QDir::cleanPath(base.absoluteFilePath(path));
  }
  return options;
}

// The plug-in's version is read while it is loaded, so the unloading has to come last; it follows
// a failed load too.
void PrintVersions() {
  std::printf("Tellurin %s\n", PROJECT_VERSION_TEXT);
  if (LoadPlugin())
    std::printf("%s\n", QCoreApplication::translate("TDemoDriver", "Модуль: %1")
                            .arg(QString::fromStdString(PluginVersion()))
                            .toUtf8()
                            .constData());
  else
    std::printf("%s\n", QCoreApplication::translate("TDemoDriver", "Модуль: не загружен (%1)")
                            .arg(QString::fromStdString(PluginError()))
                            .toUtf8()
                            .constData());
  UnloadPlugin();
}

TDemoDriver::TDemoDriver(TDemoOptions options) : options_(std::move(options)) {
  if (options_.Quit) AnswerBoxesOnTerminal();
}

// Unattended runs answer every box on the terminal instead of waiting; an
// error box makes the run end with a failure.
void TDemoDriver::AnswerBoxesOnTerminal() {
  SetMessageHandler([this](TMsgKind kind, const QString& text) {
    // An error box is only counted here and does not stop the run; RunSteps turns the count into
    // an exit code at the end.
    if (kind == TMsgKind::Error) ++errorBoxes_;
    std::fprintf(stderr, "%s: %s\n", kind == TMsgKind::Error ? "error" : "message",
                 text.toUtf8().constData());
    // Kinds other than Error and Information count as questions and are answered Yes, so an
    // unattended run goes ahead with whatever is asked.
    const bool asks = kind != TMsgKind::Error && kind != TMsgKind::Information;
    return asks ? TMsgAnswer::Yes : TMsgAnswer::Ok;
  });
}

void TDemoDriver::Start(TMainForm& form) {
  // The form is the timer's context, so the steps are dropped if it is destroyed first. The driver
  // is captured too and must still exist when the timer fires.
  QTimer::singleShot(0, &form, [this, &form] { RunSteps(form); });
}

void TDemoDriver::RunSteps(TMainForm& form) {
  // Connecting, installing and updating run only while result_ is still 0, so the first failure
  // skips the rest of them. Grabbing and quitting are not held back by it. "A/B/C" is passed to
  // SelectNode as three levels.
  const QString& node = options_.Node;
  if (!node.isEmpty() && !form.SelectNode(node.split(QLatin1Char('/')))) {
    std::fprintf(stderr, "no catalogue node %s\n", node.toUtf8().constData());
    result_ = kNoSuchNode;
  }
  if (result_ == 0 && options_.Connect) {
    form.ConnectPhone();
    if (!form.PhoneConnected()) result_ = kFailed;
  }
  if (result_ == 0 && !options_.Files.isEmpty()) form.InstallFilesFromDisk(options_.Files);
  if (result_ == 0 && options_.Install) form.InstallSelectedGames();
  if (result_ == 0 && options_.Update) form.UpdateCatalogueFromServer();
  // Done even after a failed step, so the pictures can show the state the window was left in.
  if (options_.Grab && !GrabWindows(form, options_.GrabFolder)) result_ = kGrabFailed;
  if (!options_.Quit) return;
  // Disconnecting comes before the count is checked and the log printed, so an error box or log
  // line it causes is still included.
  if (form.PhoneConnected()) form.DisconnectPhone();
  // Error boxes decide the code only when no step has set one, so a missing node stays 2 however
  // many boxes appeared.
  if (result_ == 0 && errorBoxes_ > 0) result_ = kFailed;
  PrintLog(form);
  QApplication::quit();
}
