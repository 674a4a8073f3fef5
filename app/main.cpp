// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin: the catalogue of Java games and their installation on the phone.
//
// Its options are --help and --version; the hidden ones that scripts drive it
// with are read and run by the demo driver.
#include <QApplication>

#include <vector>

#include "core/AppSettings.h"
#include "ui/AppLanguage.h"
#include "ui/DemoDriver.h"
#include "ui/MainUnit.h"

namespace {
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
  }

  QApplication app(argc, argv);
  Introduce(app);
  TDemoDriver driver(options);

  TMainForm form;
  form.show();
  driver.Start(form);
  return driver.ExitCode(app.exec());
}
