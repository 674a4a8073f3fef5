// SPDX-License-Identifier: GPL-2.0-or-later
// A phone model is named in three places: the plug-in's model file, the
// install checks' profile table and the About box.  A model added to one
// must reach the others.
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "UiFixture.h"
#include "games/PhoneProfiles.h"
#include "ui/AboutUnit.h"

namespace {

using namespace ui_test;

// Every model the shipped model file serves ("<filemanager model="A B">").
std::vector<std::string> ShippedModels() {
  std::ifstream in(fs::path(TEST_SOURCE_DIR) / "plugin/Zorvik.xml", std::ios::binary);
  const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> models;
  const QRegularExpression tag(QStringLiteral("<filemanager model=\"([^\"]*)\""));
  for (auto it = tag.globalMatch(QString::fromLatin1(xml)); it.hasNext();)
    for (const QString& model : it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      models.push_back(model.toStdString());
  return models;
}

TEST_F(WindowTest, EveryShippedModelHasAProfileAndAnAboutLine) {
  const std::vector<std::string> models = ShippedModels();
  ASSERT_GE(models.size(), 7u);
  CopySample();
  Start();
  TAboutForm about(form.get());
  const auto* list = about.findChild<QPlainTextEdit*>(QStringLiteral("GroupBox2Text"));
  ASSERT_NE(list, nullptr);
  const QStringList listed = list->toPlainText()
                                 .remove(QStringLiteral("SAMSUNG "))
                                 .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    EXPECT_TRUE(games::FindPhoneProfile(model).has_value());
    EXPECT_TRUE(listed.contains(QString::fromStdString(model))) << list->toPlainText().toStdString();
  }
  EXPECT_EQ(listed.size(), static_cast<qsizetype>(models.size())) << list->toPlainText().toStdString();
}

}  // namespace
