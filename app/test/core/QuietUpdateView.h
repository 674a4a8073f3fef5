// SPDX-License-Identifier: GPL-2.0-or-later
// The window as the update commands see it, showing nothing: it keeps the
// Working flag, answers "Yes" to every size question and reloads the
// catalogue from the program folder. Tests and benchmarks override what they
// record.
#ifndef TELLURIN_TEST_QUIET_UPDATE_VIEW_H
#define TELLURIN_TEST_QUIET_UPDATE_VIEW_H

#include <QString>
#include <QStringList>
#include <utility>

#include "core/Update.h"

class TQuietUpdateView : public TUpdateView {
 public:
  TQuietUpdateView(TCatalogue& catalogue, QString folder)
      : catalogue_(catalogue), folder_(std::move(folder)) {}

  bool Working() const override { return working; }
  void SetWorking(bool w) override { working = w; }
  void LogLine(const QString&) override {}
  TSizeAnswer AskSizeChanged(const QString&) override { return TSizeAnswer::Yes; }
  void ShowInformation(const QString&) override {}
  void ShowError(const QString&) override {}
  void SetProgress(qint64, qint64) override {}
  void SetTransferText(const QString&) override {}
  void ClearStatusDetail() override {}
  QString ReloadCatalogue() override { return catalogue_.Load(folder_).Error; }
  void GameDownloaded() override {}
  QString ScreenshotDownloaded(const QString&) override { return {}; }

  bool working = false;

 private:
  TCatalogue& catalogue_;
  QString folder_;
};

// The window as the update sees it: it records what the user is told.
class TRecordingView : public TQuietUpdateView {
 public:
  using TQuietUpdateView::TQuietUpdateView;
  void LogLine(const QString& text) override { log << text; }
  void ShowInformation(const QString& text) override { infos << text; }
  void ShowError(const QString& text) override { errors << text; }

  QStringList log, infos, errors;
};

#endif
