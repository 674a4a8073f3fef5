// Tellurin: the catalogue of Java games and their installation on the phone.
//
// The program takes no arguments.  Hidden options serve the demo and the
// screenshot scripts; the steps run in this order once the window is up:
//   --select MODEL/FOLDER/GAME   show that catalogue node
//   --connect                    connect to the phone
//   --install                    install the shown game
//   --update                     run the catalogue update
//   --grab DIR                   save pictures of the main, settings and
//                                About windows into DIR
//   --quit                       then disconnect, print the log and end;
//                                message boxes are answered on the terminal,
//                                and an error box makes the exit code 1
//   --auto-install NODE          --select NODE --connect --install --quit
//   --version                    print the program's and the plug-in's versions
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include "binding/PluginBinding.h"
#include "ui/AboutUnit.h"
#include "ui/CommUnit.h"
#include "ui/MainUnit.h"
#include "ui/Messages.h"
#include "ui/WindowStyle.h"

namespace {

void PrintLog(const TMainForm& form) {
  for (int i = form.ComboBox->count() - 1; i >= 0; --i)
    std::printf("%s\n", form.ComboBox->itemText(i).toUtf8().constData());
  std::fflush(stdout);
}

int gErrorBoxes = 0;

// Unattended runs answer every box on the terminal instead of waiting; an
// error box makes the run end with a failure.
void AnswerBoxesOnTerminal() {
  SetMessageHandler([](TMsgKind kind, const QString& text) {
    if (kind == TMsgKind::Error) ++gErrorBoxes;
    std::fprintf(stderr, "%s: %s\n", kind == TMsgKind::Error ? "error" : "message",
                 text.toUtf8().constData());
    const bool asks = kind == TMsgKind::Confirmation || kind == TMsgKind::Question;
    return asks ? TMsgAnswer::Yes : TMsgAnswer::Ok;
  });
}

bool Grab(TMainForm& form, const QString& folder) {
  QDir().mkpath(folder);
  bool ok = form.grab().save(folder + QStringLiteral("/main-window.png"));
  form.CommPortForm->show();
  QApplication::processEvents();
  ok = form.CommPortForm->grab().save(folder + QStringLiteral("/settings-window.png")) && ok;
  form.CommPortForm->hide();
  TAboutForm about(&form);
  about.show();
  QApplication::processEvents();
  ok = about.grab().save(folder + QStringLiteral("/about-window.png")) && ok;
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tellurin"));
  LoadQtTranslations(app);

  QCommandLineParser parser;
  const QCommandLineOption select(QStringLiteral("select"), QString(), QStringLiteral("node"));
  const QCommandLineOption connectPhone(QStringLiteral("connect"), QString());
  const QCommandLineOption install(QStringLiteral("install"), QString());
  const QCommandLineOption update(QStringLiteral("update"), QString());
  const QCommandLineOption grab(QStringLiteral("grab"), QString(), QStringLiteral("folder"));
  const QCommandLineOption quit(QStringLiteral("quit"), QString());
  const QCommandLineOption autoInstall(QStringLiteral("auto-install"), QString(),
                                       QStringLiteral("node"));
  const QCommandLineOption version(QStringLiteral("version"), QString());
  for (QCommandLineOption o :
       {select, connectPhone, install, update, grab, quit, autoInstall, version}) {
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  parser.process(app);
  if (parser.isSet(version)) {
    std::printf("Tellurin %s\n", PROJECT_VERSION_TEXT);
    if (LoadPlugin()) std::printf("plug-in: %s\n", PluginVersion().c_str());
    else std::printf("plug-in: not loaded (%s)\n", PluginError().c_str());
    UnloadPlugin();
    return 0;
  }
  const bool automatic = parser.isSet(autoInstall);
  const QString node = automatic ? parser.value(autoInstall) : parser.value(select);
  const bool doConnect = automatic || parser.isSet(connectPhone);
  const bool doInstall = automatic || parser.isSet(install);
  const bool doQuit = automatic || parser.isSet(quit);
  if (doQuit) AnswerBoxesOnTerminal();

  TMainForm form;
  form.show();

  int result = 0;
  QTimer::singleShot(0, &app, [&] {
    if (!node.isEmpty() && !form.SelectNode(node.split(QLatin1Char('/')))) {
      std::fprintf(stderr, "no catalogue node %s\n", node.toUtf8().constData());
      result = 2;
    }
    if (result == 0 && doConnect) {
      form.N4Click();
      if (!form.PhoneConnected()) result = 1;
    }
    if (result == 0 && doInstall) form.SpeedButton1Click();
    if (result == 0 && parser.isSet(update)) form.SpeedButton8Click();
    if (parser.isSet(grab) && !Grab(form, parser.value(grab))) result = 3;
    if (!doQuit) return;
    if (form.PhoneConnected()) form.N10Click();
    if (result == 0 && gErrorBoxes > 0) result = 1;
    PrintLog(form);
    QApplication::quit();
  });
  const int code = app.exec();
  return result != 0 ? result : code;
}
