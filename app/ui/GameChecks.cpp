// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/GameChecks.h"

#include <QFileInfo>
#include <QLabel>

#include "ui/WindowStyle.h"

namespace {

// Turns the results of the game checks into Russian window text and fills the fact labels of the
// details panel. GamesThatWouldFail builds the two paths of a game, runs games::CheckGame on them
// and passes each problem through GameProblemText. TGameFactsPanel works apart from that: it reads
// a suite with games::ReadGame and runs no check. Text crosses between QString and std::string as
// UTF-8 in both directions. The panel's constructor creates the labels that Show and Clear later
// write to.
QString U(const std::string& s) { return QString::fromStdString(s); }

QString Where(games::TWhere w) {
  switch (w) {
    case games::TWhere::Jad:
      return QStringLiteral("в файле .jad");
    case games::TWhere::Manifest:
      return QStringLiteral("в описании внутри .jar");
    case games::TWhere::Either:
      // Either shares the text after the switch, so a key absent from both files reads "ни в .jad,
      // ни в .jar нет" and then the key.
      break;
  }
  return QStringLiteral("ни в .jad, ни в .jar");
}

}  // namespace

QString GameProblemText(const games::TProblem& p) {
  using games::TProblemKind;
  // The fields change their role with Kind: Text is the bracketed detail for Unreadable, the
  // quoted value for JarSizeNotNumber, and the one who supports or has something in the two
  // Unsupported cases.
  switch (p.Kind) {
    case TProblemKind::Unreadable:
      return QStringLiteral("не читается ") +
             (p.In == games::TWhere::Jad ? QStringLiteral("файл .jad")
                                         : QStringLiteral("описание внутри .jar")) +
             QStringLiteral(" (") + U(p.Text) + QStringLiteral(")");
    case TProblemKind::MissingKey:
      return Where(p.In) + QStringLiteral(" нет ") + U(p.Key);
    case TProblemKind::JarSizeNotNumber:
      return QStringLiteral("MIDlet-Jar-Size в .jad — не число: «") + U(p.Text) + QStringLiteral("»");
    case TProblemKind::JarSizeMismatch:
      return QStringLiteral("размер .jar — ") + U(p.Actual) + QStringLiteral(" байт, а в .jad указано ") +
             U(p.Declared);
    case TProblemKind::Disagree:
      return U(p.Key) + QStringLiteral(" в .jad («") + U(p.Declared) + QStringLiteral("») и в .jar («") +
             U(p.Actual) + QStringLiteral("») не совпадают");
    case TProblemKind::ProfileUnsupported:
      return QStringLiteral("игре нужен ") + U(p.Declared) + QStringLiteral(", а ") + U(p.Text) +
             QStringLiteral(" поддерживает ") + U(p.Actual);
    case TProblemKind::ConfigurationUnsupported:
      return QStringLiteral("игре нужна ") + U(p.Declared) + QStringLiteral(", а у ") + U(p.Text) +
             QStringLiteral(" — ") + U(p.Actual);
    case TProblemKind::NameDoesNotFit:
      return QStringLiteral("телефон запишет ") + U(p.Declared) + QStringLiteral(" под именем ") +
             U(p.Actual);
  }
  return {};
}

QList<TGameProblems> GamesThatWouldFail(const QStringList& files, const QString& model,
                                        const QString& programFolder) {
  QList<TGameProblems> failing;
  for (const QString& file : files) {
    const QString base = programFolder + QStringLiteral("Base/games/") + file;
    const QString jad = base + QStringLiteral(".jad"), jar = base + QStringLiteral(".jar");
    // One missing file is enough to skip the game. It is then absent from the result just like a
    // game that passed, so the caller cannot tell the two apart.
    if (!QFileInfo(jad).isFile() || !QFileInfo(jar).isFile()) continue;
    const games::TGameCheck check =
        games::CheckGame(jad.toStdString(), jar.toStdString(), model.toStdString(), file.toStdString());
    if (check.Passed()) continue;
    TGameProblems game{file, {}};
    for (const games::TProblem& p : check.Problems) game.Problems << GameProblemText(p);
    failing << game;
  }
  return failing;
}

TGameFactsPanel::TGameFactsPanel(QWidget* parent, int captionX, int valueX, int y) : QObject(parent) {
  // Each row carries the address of a member pointer, so the loop can create the label and store
  // it in Vendor, Version or Profile.
  const struct {
    const char* caption;
    const char* captionName;
    const char* valueName;
    QLabel** value;
  } rows[] = {{"Разработчик:", "Label10", "Label11", &Vendor},
              {"Версия:", "Label12", "Label13", &Version},
              {"Профиль:", "Label14", "Label15", &Profile}};
  for (const auto& r : rows) {
    auto* caption = new QLabel(QString::fromUtf8(r.caption), parent);
    caption->setObjectName(QLatin1String(r.captionName));
    caption->setFont(WindowFont(true));
    // The caption ends where the value begins: columns 286 and 384 give it a width of 98.
    caption->setGeometry(Scaled(QRect(captionX, y, valueX - captionX, 20)));
    *r.value = new QLabel(parent);
    (*r.value)->setObjectName(QLatin1String(r.valueName));
    (*r.value)->setGeometry(Scaled(QRect(valueX, y, 254, 20)));
    y += 22;
  }
}

void TGameFactsPanel::Show(const QString& jad, const QString& jar) {
  const games::TGameFacts facts = games::ReadGame(jad.toStdString(), jar.toStdString()).Facts();
  Vendor->setText(U(facts.Vendor));
  Version->setText(U(facts.Version));
  QStringList platform;
  // Empty values are left out before the join, so a suite with only one of the two shows no stray
  // comma.
  for (const std::string& s : {facts.Profile, facts.Configuration})
    if (!s.empty()) platform << U(s);
  Profile->setText(platform.join(QStringLiteral(", ")));
}

void TGameFactsPanel::Clear() {
  for (QLabel* l : {Vendor, Version, Profile}) l->clear();
}
