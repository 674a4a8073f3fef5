// SPDX-License-Identifier: GPL-2.0-or-later
// One catalogue update of a program folder against a server, without a
// window: prints the wall time, the requests sent and what the log says.
//   update_bench --server URL --folder DIR [--mode 1|2|3] [--pictures]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

#include "app/test/core/QuietUpdateView.h"
#include "core/Update.h"

namespace {

// Runs one catalogue update and turns what the updater tells its view into counters. main fills
// the settings from the command line, hands the same catalogue and folder to the view and to the
// updater, and times the one UpdateCatalogue call. During that call the view sorts log lines by
// how they begin and counts questions and errors. main then prints the totals and draws the exit
// status from them.
class TConsoleView : public TQuietUpdateView {
 public:
  using TQuietUpdateView::TQuietUpdateView;
  void LogLine(const QString& text) override {
    ++lines;
    // The prefix is matched with its leading space, so a change to the updater's log text would
    // leave this count, and with it the exit status, at zero.
    if (text.startsWith(QStringLiteral(" Произошла ошибка"))) ++failures;
    if (text.startsWith(QStringLiteral(" Получение файла"))) ++fetches;
  }
  TSizeAnswer AskSizeChanged(const QString&) override {
    ++questions;
    // Answering at once keeps the run going without a user; questions are printed but do not touch
    // the exit status.
    return TSizeAnswer::Yes;
  }
  void ShowError(const QString& text) override {
    std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
    ++errors;
  }

  int lines = 0, failures = 0, fetches = 0, questions = 0, errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TUpdateSettings settings;
  settings.UpdateMode = 3;
  QString folder;
  for (int i = 1; i < argc; ++i) {
    // Guards each argv[++i]: an option given last, without its value, falls through to the usage
    // text.
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--server") && more)
      settings.ServerAddress = QString::fromUtf8(argv[++i]);
    else if (!std::strcmp(argv[i], "--folder") && more)
      folder = QString::fromUtf8(argv[++i]);
    else if (!std::strcmp(argv[i], "--mode") && more)
      settings.UpdateMode = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--pictures"))
      settings.UpdateFolderPictures = true;
    else {
      std::fprintf(stderr, "usage: update_bench --server URL --folder DIR [--mode 1|2|3] [--pictures]\n");
      return 2;
    }
  }
  if (settings.ServerAddress.isEmpty() || folder.isEmpty()) {
    std::fprintf(stderr, "update_bench: --server and --folder are needed\n");
    return 2;
  }
  TCatalogue catalogue;
  TConsoleView view(catalogue, folder);
  TUpdater updater(view, catalogue, folder);
  QElapsedTimer timer;
  // Started after the objects are built, so their construction is not measured.
  timer.start();
  updater.UpdateCatalogue(settings);
  const qint64 ms = timer.elapsed();
  std::printf("games %d requests %d fetched %d failed %d questions %d errors %d ms %lld\n",
              catalogue.GameCount(), updater.HTTPGetFile.RequestCount(), view.fetches, view.failures,
              view.questions, view.errors, static_cast<long long>(ms));
  return view.errors == 0 && view.failures == 0 ? 0 : 1;
}
