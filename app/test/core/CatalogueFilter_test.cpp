// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue search over a catalogue file loaded by the real loader.
#include "core/CatalogueFilter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Two models; folders nested two deep; a game named twice (the browser shows
// the first); a folder without games; the news leaf the loader appends.
const QStringList kCatalogue = {
    QStringLiteral("<model name=\"SGH-X100\" disp=\"128\" desc=\"\" vers=\"1\" pic=\"x100\">"),
    QStringLiteral("<folder name=\"Аркады\" desc=\"Быстрые игры\" pic=\"a\">"),
    QStringLiteral("<game name=\"Тетра\">"),
    QStringLiteral("<owner=\"Игорь\">"),
    QStringLiteral("<desc=\"Падающие ФИГУРЫ\">"),
    QStringLiteral("<folder name=\"Старые\" desc=\"\" pic=\"a\">"),
    QStringLiteral("<game name=\"Pong\">"),
    QStringLiteral("<owner=\"Сергей\">"),
    QStringLiteral("<desc=\"Two paddles\">"),
    QStringLiteral("</folder>"),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder name=\"Пусто\" desc=\"Игры\" pic=\"a\">"),
    QStringLiteral("</folder>"),
    QStringLiteral("<model name=\"SGH-E700\" disp=\"128\" desc=\"\" vers=\"1\" pic=\"e700\">"),
    QStringLiteral("<folder name=\"Гонки\" desc=\"\" pic=\"a\">"),
    QStringLiteral("<game name=\"Ночь\">"),
    QStringLiteral("<owner=\"Ира\">"),
    QStringLiteral("<desc=\"Город и фигуры\">"),
    QStringLiteral("<game name=\"Тетра\">"),
    QStringLiteral("<owner=\"Второй\">"),
    QStringLiteral("<desc=\"never shown\">"),
    QStringLiteral("</folder>"),
    QStringLiteral("<end>"),
};

class CatalogueFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString text = kCatalogue.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QFile f(dir_.filePath(QStringLiteral("Javadata.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(*EncodeWindows1251(text)), qint64(EncodeWindows1251(text)->size()));
    f.close();
    const TCatalogueLoadResult loaded = catalogue_.Load(dir_.path());
    ASSERT_TRUE(loaded.Error.isEmpty()) << loaded.Error.toStdString();
    tree_ = loaded.Tree;
    filter_ = std::make_unique<TCatalogueFilter>(catalogue_);
    Fill(*filter_, tree_);
  }

  // The nodes in preorder, as the window walks its tree.
  void Fill(TCatalogueFilter& filter, const TOutline& nodes) {
    std::vector<int> above;  // the filter's index of the last node at each level
    QStringList path;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TOutlineNode& n = nodes[i];
      above.resize(std::size_t(n.Level));
      path.resize(n.Level);
      path << n.Text;
      if (&filter == filter_.get()) paths_ << path.join(QLatin1Char('/'));
      above.push_back(filter.AddNode(above.empty() ? -1 : above.back(), n.Text, HasChildren(nodes, i)));
    }
  }

  // Paths of the visible nodes for a query.
  QStringList Visible(const QString& query) {
    const std::vector<bool>& shown = filter_->Apply(query);
    EXPECT_EQ(shown.size(), size_t(paths_.size()));
    QStringList out;
    for (qsizetype i = 0; i < paths_.size(); ++i)
      if (shown[size_t(i)]) out << paths_[i];
    return out;
  }

  QTemporaryDir dir_;
  TCatalogue catalogue_;
  TOutline tree_;
  std::unique_ptr<TCatalogueFilter> filter_;
  QStringList paths_;
};

TEST_F(CatalogueFilterTest, GamesMatchByNameDescriptionOrSenderWithTheirFolders) {
  const QString pong = QStringLiteral("SGH-X100/Аркады/Старые/Pong");
  const QString tetra = QStringLiteral("SGH-X100/Аркады/Тетра");
  const QString night = QStringLiteral("SGH-E700/Гонки/Ночь");
  const QString tetra2 = QStringLiteral("SGH-E700/Гонки/Тетра");
  const QStringList x100 = {QStringLiteral("SGH-X100"), QStringLiteral("SGH-X100/Аркады")};
  const QStringList e700 = {QStringLiteral("SGH-E700"), QStringLiteral("SGH-E700/Гонки")};
  struct Case {
    const char* query;
    QStringList visible;
    int matches;
  };
  const std::vector<Case> cases = {
      // A name, a sender, a description; a game two folders deep.
      {"pong", x100 + QStringList{QStringLiteral("SGH-X100/Аркады/Старые"), pong}, 1},
      {"ира", e700 + QStringList{night}, 1},
      // Case ignored in Cyrillic too, across both models; the second
      // "Тетра" shows the first one's details, so it matches with it.
      {"фигуры", x100 + QStringList{tetra} + e700 + QStringList{night, tetra2}, 3},
      {"  ТЕТРА ", x100 + QStringList{tetra} + e700 + QStringList{tetra2}, 2},
      // Folder names and descriptions are not searched; the news leaf and
      // the empty folder are no games.
      {"аркады", {}, 0},
      {"игры", {}, 0},
      {"новости", {}, 0},
      // No match across two fields.
      {"тетра\nигорь", {}, 0},
      {"never", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Visible(QString::fromUtf8(c.query)), c.visible);
    EXPECT_EQ(filter_->Matches(), c.matches);
  }
  // Empty and blank queries show everything.
  EXPECT_EQ(Visible(QString()), paths_);
  EXPECT_EQ(Visible(QStringLiteral("   ")), paths_);
  EXPECT_EQ(filter_->Matches(), 0);
}

TEST_F(CatalogueFilterTest, TypingOnAndBackGivesWhatAFreshSearchGives) {
  // Each prefix as it is typed, then deleted again, against a fresh filter
  // searching the same text from scratch.
  const QString word = QStringLiteral("фигуры");
  QStringList typed;
  for (qsizetype n = 1; n <= word.size(); ++n) typed << word.left(n);
  for (qsizetype n = word.size() - 1; n >= 1; --n) typed << word.left(n);
  typed << QStringLiteral("о") << QStringLiteral("ор") << QStringLiteral("р");
  for (const QString& q : typed) {
    SCOPED_TRACE(q.toStdString());
    const std::vector<bool> incremental = filter_->Apply(q);
    TCatalogueFilter fresh(catalogue_);
    Fill(fresh, tree_);
    EXPECT_EQ(incremental, fresh.Apply(q));
    EXPECT_NE(incremental, std::vector<bool>(incremental.size(), true));
  }
}

}  // namespace
