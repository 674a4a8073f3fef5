// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin: the catalogue of Java games and their installation on the phone.
//
// Its options are --help and --version, its arguments .jad/.jar files to
// install; the hidden options that scripts drive it with are read and run by
// the demo driver.  One window per user: a start while one runs hands its
// files to it and ends.
#include <QApplication>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/AppSettings.h"
#include "ui/AppLanguage.h"
#include "ui/DemoDriver.h"
#include "ui/MainUnit.h"
#include "ui/SingleInstance.h"
#include "ui/WindowStyle.h"

namespace {

// The running Tellurin did not take the files, or did not answer.
constexpr int kExitNotTaken = 4;

void Warn(const QString& why) { std::fprintf(stderr, "tellurin: %s\n", why.toUtf8().constData()); }
// Both application objects speak as Tellurin, in the language of its
// settings or the desktop's; the plug-in, loaded later, follows it.
void Introduce(QCoreApplication& app) {
  QCoreApplication::setApplicationName(QStringLiteral("Tellurin"));
  SetUpLanguage(app, ReadLanguageSetting(TMainForm::ProgramPath(QString::fromLatin1(kSettingsFileName))));
}
}  // namespace

int main(int argc, char* argv[]) {
  // The options are read, and --version answered, before the window system
  // is asked for: neither needs a display.
  TDemoOptions options;
  std::unique_ptr<TInstanceClaim> claim;
  {
    // The usage line names the program as it is typed, not the path the
    // launcher runs it by.
    std::vector<char*> probeArgs(argv, argv + argc);
    static char name[] = "tellurin";
    if (!probeArgs.empty()) probeArgs[0] = name;
    int probeCount = argc;
    QCoreApplication probe(probeCount, probeArgs.data());
    Introduce(probe);
    options = ReadDemoOptions(probe);
    if (options.PrintVersion) {
      PrintVersions();
      return 0;
    }
    if (!options.Scripted()) {
      claim = std::make_unique<TInstanceClaim>(options.Files);
      switch (claim->Outcome()) {
        case TInstanceClaim::TOutcome::HandedOver:
          return 0;
        case TInstanceClaim::TOutcome::Refused:
          Warn(claim->Why());
          return kExitNotTaken;
        case TInstanceClaim::TOutcome::Alone:
          Warn(claim->Why());
          claim.reset();
          break;
        case TInstanceClaim::TOutcome::First:
          break;
      }
    }
  }

  QApplication app(argc, argv);
  Introduce(app);
  std::unique_ptr<TInstanceServer> server = claim ? claim->Listen() : nullptr;
  if (claim && !server) Warn(claim->Why());
  claim.reset();
  TDemoDriver driver(options);

  TMainForm form;
  if (server)
    server->SetReceiver([&form](const QStringList& files) { return form.TakeFilesFromAnotherStart(files); });
  form.show();
  driver.Start(form);
  const int loopCode = app.exec();
  server.reset();
  return driver.ExitCode(loopCode);
}
