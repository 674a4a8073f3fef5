// SPDX-License-Identifier: GPL-2.0-or-later
// The hidden start options the demo, the screenshot scripts and the package
// test drive Tellurin with, and the files it is given.  The steps run in this
// order once the window is up:
//   --select MODEL/FOLDER/GAME   show that catalogue node
//   --connect                    connect to the phone
//   FILE...                      install these .jad/.jar files
//   --install                    install the shown game
//   --update                     run the catalogue update
//   --grab DIR                   save pictures of the main, settings and
//                                About windows into DIR
//   --quit                       then disconnect, print the log and end;
//                                message boxes are answered on the terminal,
//                                and an error box makes the exit code 1
//   --auto-install NODE          --select NODE --connect --install --quit
//   --version                    print the program's and the plug-in's versions
#ifndef TELLURIN_UI_DEMODRIVER_H
#define TELLURIN_UI_DEMODRIVER_H

#include <QString>
#include <QStringList>

class QCoreApplication;
class TMainForm;

struct TDemoOptions {
  QString Node;  // text path of the node to show, "/" between levels
  bool Connect = false;
  bool Install = false;
  bool Update = false;
  bool Grab = false;
  QString GrabFolder;
  bool Quit = false;
  bool PrintVersion = false;
  QStringList Files;  // the .jad/.jar files to install, absolute

  // A scripted run keeps to its own window: it neither hands its files to
  // a running Tellurin nor takes those of another start.
  bool Scripted() const { return !Node.isEmpty() || Connect || Install || Update || Grab || Quit; }
};

// Reads the options from the command line; an unknown one ends the process
// with the parser's message.
TDemoOptions ReadDemoOptions(const QCoreApplication& app);

// Prints the program's version and the plug-in's (or why it did not load).
void PrintVersions();

class TDemoDriver {
 public:
  // With --quit every message box is answered on the terminal from now on,
  // so the window's start-up cannot wait for a click either.
  explicit TDemoDriver(TDemoOptions options);
  TDemoDriver(const TDemoDriver&) = delete;  // the box handler holds this
  TDemoDriver& operator=(const TDemoDriver&) = delete;

  // Runs the steps on the window once the event loop has started.
  void Start(TMainForm& form);

  // The process's exit code: the first failed step's, else the loop's.
  int ExitCode(int loopCode) const { return result_ != 0 ? result_ : loopCode; }

 private:
  void AnswerBoxesOnTerminal();
  void RunSteps(TMainForm& form);

  TDemoOptions options_;
  int result_ = 0;
  int errorBoxes_ = 0;
};

#endif
