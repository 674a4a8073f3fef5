// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/GameChecks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>

#include "ui/WindowStyle.h"

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

// "в файле .jad нет MIDlet-Name".
QString MissingKeyText(games::TWhere w, const QString& key) {
  switch (w) {
    case games::TWhere::Jad:
      return QCoreApplication::translate("GameChecks", "в файле .jad нет %1").arg(key);
    case games::TWhere::Manifest:
      return QCoreApplication::translate("GameChecks", "в описании внутри .jar нет %1").arg(key);
    case games::TWhere::Either:
      break;
  }
  return QCoreApplication::translate("GameChecks", "ни в .jad, ни в .jar нет %1").arg(key);
}

}  // namespace

QString GameProblemText(const games::TProblem& p) {
  using games::TProblemKind;
  switch (p.Kind) {
    case TProblemKind::Unreadable:
      return (p.In == games::TWhere::Jad
                  ? QCoreApplication::translate("GameChecks", "не читается файл .jad (%1)")
                  : QCoreApplication::translate("GameChecks", "не читается описание внутри .jar (%1)"))
          .arg(U(p.Text));
    case TProblemKind::MissingKey:
      return MissingKeyText(p.In, U(p.Key));
    case TProblemKind::JarSizeNotNumber:
      return QCoreApplication::translate("GameChecks", "MIDlet-Jar-Size в .jad — не число: «%1»")
          .arg(U(p.Text));
    case TProblemKind::JarSizeMismatch:
      return QCoreApplication::translate("GameChecks", "размер .jar — %1 байт, а в .jad указано %2")
          .arg(U(p.Actual), U(p.Declared));
    case TProblemKind::Disagree:
      return QCoreApplication::translate("GameChecks", "%1 в .jad («%2») и в .jar («%3») не совпадают")
          .arg(U(p.Key), U(p.Declared), U(p.Actual));
    case TProblemKind::ProfileUnsupported:
      return QCoreApplication::translate("GameChecks", "игре нужен %1, а %2 поддерживает %3")
          .arg(U(p.Declared), U(p.Text), U(p.Actual));
    case TProblemKind::ConfigurationUnsupported:
      return QCoreApplication::translate("GameChecks", "игре нужна %1, а у %2 — %3")
          .arg(U(p.Declared), U(p.Text), U(p.Actual));
    case TProblemKind::NameDoesNotFit:
      return QCoreApplication::translate("GameChecks", "телефон запишет %1 под именем %2")
          .arg(U(p.Declared), U(p.Actual));
  }
  return {};
}

QList<TGameProblems> GamesThatWouldFail(const QList<TGameToInstall>& games, const QString& model) {
  QList<TGameProblems> failing;
  for (const TGameToInstall& game : games) {
    if (!QFileInfo(game.Jad).isFile() || !QFileInfo(game.Jar).isFile()) continue;
    const games::TGameCheck check = games::CheckGame(game.Jad.toStdString(), game.Jar.toStdString(),
                                                     model.toStdString(), game.PhoneBase.toStdString());
    if (check.Passed()) continue;
    TGameProblems problems{game, {}};
    for (const games::TProblem& p : check.Problems) problems.Problems << GameProblemText(p);
    failing << problems;
  }
  return failing;
}

TGameFactsPanel::TGameFactsPanel(QWidget* parent, int captionX, int valueX, int y) : QObject(parent) {
  const struct {
    const char* caption;
    const char* captionName;
    const char* valueName;
    QLabel** value;
  } rows[] = {{QT_TRANSLATE_NOOP("GameChecks", "Разработчик:"), "Label10", "Label11", &Vendor},
              {QT_TRANSLATE_NOOP("GameChecks", "Версия:"), "Label12", "Label13", &Version},
              {QT_TRANSLATE_NOOP("GameChecks", "Профиль:"), "Label14", "Label15", &Profile}};
  for (const auto& r : rows) {
    auto* caption = new QLabel(QCoreApplication::translate("GameChecks", r.caption), parent);
    caption->setObjectName(QLatin1String(r.captionName));
    caption->setFont(WindowFont(true));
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
  for (const std::string& s : {facts.Profile, facts.Configuration})
    if (!s.empty()) platform << U(s);
  Profile->setText(platform.join(QStringLiteral(", ")));
}

void TGameFactsPanel::Clear() {
  for (QLabel* l : {Vendor, Version, Profile}) l->clear();
}
