// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction progress window over a real archive made by the zip tool,
// on Qt's offscreen platform.
#include "ui/ProgressForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// QApplication keeps references to argc and argv, so all three are static and live as long as the
// application. The platform variable has to be set before the constructor, which reads it. Later
// calls return the same instance.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ProgressForm_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tellurin"));
  return app;
}

// Hidden forms are skipped, so nullptr means that no progress window is on screen.
TProgressForm* ShownForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TProgressForm*>(w); f && f->isVisible()) return f;
  return nullptr;
}

TEST(ProgressFormTest, ShowsEachFileAndItsCancelStopsTheExtraction) {
  App();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QDir(tmp.path()).mkpath(QStringLiteral("out"));
  QProcess zip;
  zip.setWorkingDirectory(tmp.path());
  // With -e a failing command ends the script with a nonzero exit code, which the check below
  // catches.
  zip.start(QStringLiteral("bash"),
            {QStringLiteral("-euc"), QStringLiteral("for i in 1 2 3 4; do seq 1 $((i * 3000)) > f$i.txt; "
                                                    "done; zip -q a.zip f1.txt f2.txt f3.txt f4.txt")});
  ASSERT_TRUE(zip.waitForFinished(60000));
  ASSERT_EQ(zip.exitCode(), 0);
  // Sum of the unpacked sizes, which the bar's maximum must equal.
  qint64 total = 0;
  for (int i = 1; i <= 4; ++i) total += QFileInfo(tmp.path() + QStringLiteral("/f%1.txt").arg(i)).size();

  TZip z;
  z.ProgressFactory = ProgressFormFactory(nullptr);
  ASSERT_TRUE(z.ShowProgressDialog);
  z.SetArchiveFileName(tmp.path() + QStringLiteral("/a.zip"));
  z.TargetFolder = tmp.path() + QStringLiteral("/out");

  // Cancelled by the button, and by Esc the same way.
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Esc" : "the button");
    // Emptied for each pass, or f2.txt left by the button pass would satisfy the Esc pass's check.
    QDir(tmp.path() + QStringLiteral("/out")).removeRecursively();
    QDir(tmp.path()).mkpath(QStringLiteral("out"));
    QStringList labelsAtBegin, labelsInProgress;
    int maximum = -1;
    z.OnZEDBeginFileEvent = [&](TZip&, const QString& file, qint64, int, qint64) {
      TProgressForm* f = ShownForm();
      // ASSERT_NE returns from the lambda only; the extraction itself goes on.
      ASSERT_NE(f, nullptr);
      // The event comes before the label changes, so it still shows the previous text: "wait ..."
      // at f1.txt, "f1.txt" at f2.txt, "f2.txt" at f3.txt.
      labelsAtBegin << f->Label()->text();
      EXPECT_EQ(f->windowTitle(), QStringLiteral("Tellurin"));
      EXPECT_EQ(f->size(), QSize(300, 100));
      EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
      if (file != QLatin1String("f3.txt")) return;
      // Esc is the dialog's reject().
      if (byKey)
        f->reject();
      else
        f->CancelButton()->click();
    };
    z.OnZEDProgressEvent = [&](TZip&, const QString&, qint64, qint64) {
      TProgressForm* f = ShownForm();
      ASSERT_NE(f, nullptr);
      labelsInProgress << f->Label()->text();
      maximum = f->Bar()->maximum();
    };

    // f1.txt and f2.txt count; the cancel comes in the begin event of f3.txt, before that file is
    // written.
    EXPECT_EQ(z.Extract(), 2);
    EXPECT_TRUE(z.Cancelled());
    EXPECT_EQ(labelsAtBegin,
              (QStringList{QStringLiteral("wait ..."), QStringLiteral("f1.txt"), QStringLiteral("f2.txt")}));
    EXPECT_TRUE(labelsInProgress.contains(QStringLiteral("f2.txt")));
    EXPECT_EQ(maximum, total);
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/out/f2.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/out/f3.txt")));
    EXPECT_EQ(ShownForm(), nullptr);
  }

  // Without the switch no window appears.
  z.ShowProgressDialog = false;
  z.OnZEDBeginFileEvent = [&](TZip&, const QString&, qint64, int, qint64) {
    EXPECT_EQ(ShownForm(), nullptr);
  };
  // The old handlers captured the loop's locals by reference, so both must be replaced before the
  // next Extract().
  z.OnZEDProgressEvent = nullptr;
  // f1.txt and f2.txt are still there from the Esc pass, yet all four must count.
  z.ExtractFlags = kZipOverwrite;
  EXPECT_EQ(z.Extract(), 4);
  // The same object was cancelled in its last run, so the state must not carry over.
  EXPECT_FALSE(z.Cancelled());
}

}  // namespace
