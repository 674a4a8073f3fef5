// SPDX-License-Identifier: GPL-2.0-or-later
// The search field of the main window, typed into as a user does.
#include <functional>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "UiFixture.h"
#include "ui/TreeSearch.h"

namespace ui_test {
namespace {

// Builds small catalogues, loads them into the main window and types into its search field, then
// compares the tree a user would see with the expected paths. Game makes the lines of one entry,
// Type sends the keys, and Seen lists the visible nodes in tree order. The catalogue must be
// written before Start or LoadCatalogue reads it. Tests that look up nodes through Item then clear
// the current node, because the lookup selects it.
QStringList Game(const char* name, const char* owner, const char* desc) {
  return {QStringLiteral("<game name=\"%1\">").arg(QString::fromUtf8(name)),
          QStringLiteral("<owner=\"%1\">").arg(QString::fromUtf8(owner)),
          QStringLiteral("<desc=\"%1\">").arg(QString::fromUtf8(desc)), QStringLiteral("</game>")};
}

// Pong sits two folders deep.
const QStringList kCatalogue =
    QStringList{QStringLiteral("<model name=\"SGH-X100\" disp=\"128\" desc=\"\" vers=\"1\" pic=\"x100\">"),
                QStringLiteral("<folder name=\"Аркады\" desc=\"\" pic=\"a\">")} +
    Game("Тетра", "Игорь", "Падающие фигуры") +
    QStringList{QStringLiteral("<folder name=\"Старые\" desc=\"\" pic=\"a\">")} +
    Game("Pong", "Сергей", "Две ракетки") +
    QStringList{QStringLiteral("</folder>"), QStringLiteral("</folder>"),
                QStringLiteral("<folder name=\"Гонки\" desc=\"\" pic=\"a\">")} +
    Game("Ночь", "Ира", "Город") + QStringList{QStringLiteral("</folder>"), QStringLiteral("<end>")};

// Keys as a Russian keyboard sends them: the character in the event's text.
void Type(QWidget* widget, const QString& text) {
  // Key_unknown leaves the event's text as the only source of the character. sendEvent delivers
  // straight to the widget and returns when it is handled, so the field needs no focus and the
  // text is in place when the loop ends.
  for (const QChar c : text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &key);
    }
  }
}

class TreeSearchTest : public WindowTest {
 protected:
  // The window must be active, not just shown, because hasFocus is true only inside the active
  // window. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Javadata.xml", kCatalogue);
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    Start();
    ASSERT_TRUE(boxes.shown.empty());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Selecting is how the node is found, so it stays the current one afterwards.
  QTreeWidgetItem* Item(const QString& path) {
    Select(path);
    return form->TreeView1->currentItem();
  }

  // Paths of the nodes a user can see: not hidden, every folder above open.
  QStringList Seen() const {
    // Walks depth first and adds a node before its children, so comparing lists checks the order
    // as well. A closed folder is listed itself but not what it holds: with only the model open,
    // "SGH-X100/Аркады" appears and "SGH-X100/Аркады/Тетра" does not.
    QStringList out;
    // A std::function, since the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item,
                                                                     const QString& path) {
      // A hidden node ends its whole branch, whatever the state of the nodes below it.
      if (item->isHidden()) return;
      const QString p = path.isEmpty() ? item->text(0) : path + QLatin1Char('/') + item->text(0);
      out << p;
      if (!item->isExpanded()) return;
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), p);
    };
    for (int i = 0; i < form->TreeView1->topLevelItemCount(); ++i)
      walk(form->TreeView1->topLevelItem(i), QString());
    return out;
  }
};

TEST_F(TreeSearchTest, TypingShowsMatchesInClosedFoldersAndEmptyingRestoresTheTree) {
  // The user opened the model only; Pong sits two closed folders deeper.
  Item(QStringLiteral("SGH-X100"))->setExpanded(true);
  form->TreeView1->setCurrentItem(nullptr);
  const QStringList before = Seen();
  ASSERT_EQ(before, (QStringList{QStringLiteral("SGH-X100"), QStringLiteral("SGH-X100/Аркады"),
                                 QStringLiteral("SGH-X100/Гонки"), NewsNodeText()}));

  // The shortcut goes to the window, not to the field, and has to move the focus there.
  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(form->SearchEdit->hasFocus());
  struct Step {
    const char* typed;  // added to the field
    std::vector<const char*> seen;
  };
  // The steps add up to "р", "ра", "рак" and "ракx". "ра" is still in the name Тетра, in the
  // description of Pong and in the owner of Ночь; "рак" is left only in "ракетки", the description
  // of Pong. With "ракx" nothing matches, and even the model and the news node disappear.
  const std::vector<Step> steps = {
      {"р",
       {"SGH-X100", "SGH-X100/Аркады", "SGH-X100/Аркады/Тетра", "SGH-X100/Аркады/Старые",
        "SGH-X100/Аркады/Старые/Pong", "SGH-X100/Гонки", "SGH-X100/Гонки/Ночь"}},
      {"а",
       {"SGH-X100", "SGH-X100/Аркады", "SGH-X100/Аркады/Тетра", "SGH-X100/Аркады/Старые",
        "SGH-X100/Аркады/Старые/Pong", "SGH-X100/Гонки", "SGH-X100/Гонки/Ночь"}},
      {"к", {"SGH-X100", "SGH-X100/Аркады", "SGH-X100/Аркады/Старые", "SGH-X100/Аркады/Старые/Pong"}},
      {"x", {}},
  };
  for (const Step& s : steps) {
    Type(form->SearchEdit, QString::fromUtf8(s.typed));
    SCOPED_TRACE(form->SearchEdit->text().toStdString());
    QStringList seen;
    for (const char* p : s.seen) seen << QString::fromUtf8(p);
    // Read right after the keys with no wait, so the tree has to be filtered by the time the key
    // events return.
    EXPECT_EQ(Seen(), seen);
  }

  // Back to "рак": the found game can be selected and shows its details.
  QTest::keyClick(form->SearchEdit, Qt::Key_Backspace);
  // Backspace turns "ракx" into "рак", so the tree must also widen again when the query gets
  // shorter.
  ASSERT_EQ(Seen().last(), QStringLiteral("SGH-X100/Аркады/Старые/Pong"));
  Select(QStringLiteral("SGH-X100/Аркады/Старые/Pong"));
  EXPECT_EQ(form->Label8->text(), QStringLiteral("Сергей"));
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Две ракетки"));

  // Escape empties the field: the tree as it was, plus the way to the game
  // that is selected now.
  QTest::keyClick(form->SearchEdit, Qt::Key_Escape);
  EXPECT_TRUE(form->SearchEdit->text().isEmpty());
  // Тетра shows again because its folder is open on the way to Pong, while Гонки is closed, as it
  // was before the search.
  EXPECT_EQ(Seen(),
            (QStringList{QStringLiteral("SGH-X100"), QStringLiteral("SGH-X100/Аркады"),
                         QStringLiteral("SGH-X100/Аркады/Тетра"), QStringLiteral("SGH-X100/Аркады/Старые"),
                         QStringLiteral("SGH-X100/Аркады/Старые/Pong"), QStringLiteral("SGH-X100/Гонки"),
                         NewsNodeText()}));
}

TEST_F(TreeSearchTest, ASearchRunningWhileTheCatalogueReloadsAppliesToTheNewTree) {
  // The query is in lower case and the owner in the catalogue starts with a capital, so the match
  // must ignore case.
  Type(form->SearchEdit, QStringLiteral("игорь"));
  EXPECT_EQ(Seen(), (QStringList{QStringLiteral("SGH-X100"), QStringLiteral("SGH-X100/Аркады"),
                                 QStringLiteral("SGH-X100/Аркады/Тетра")}));
  QStringList changed = kCatalogue;
  // Gives Ночь the owner searched for, so that the same query has one more match after the reload.
  // indexOf compares whole lines, so the text must equal the one Game makes.
  changed.replace(changed.indexOf(QStringLiteral("<owner=\"Ира\">")), QStringLiteral("<owner=\"Игорь\">"));
  WriteText1251(program / "Javadata.xml", changed);
  // The text in the field stays while the tree is built anew, and the query must be applied
  // without another key.
  form->LoadCatalogue();
  EXPECT_EQ(Seen(), (QStringList{QStringLiteral("SGH-X100"), QStringLiteral("SGH-X100/Аркады"),
                                 QStringLiteral("SGH-X100/Аркады/Тетра"), QStringLiteral("SGH-X100/Гонки"),
                                 QStringLiteral("SGH-X100/Гонки/Ночь")}));
  form->SearchEdit->clear();
  // The user opened nothing in this test, so the model is closed again once the search has gone.
  EXPECT_EQ(Seen(), (QStringList{QStringLiteral("SGH-X100"), NewsNodeText()}));
}

TEST_F(TreeSearchTest, FoldersBeyondTheOpeningBudgetShowClosedAndOnlyTheirMatchesWhenOpened) {
  // Two folders of more games than the search opens by itself together.
  const int perFolder = TTreeSearch::kOpenBudget * 3 / 4;
  QStringList lines{
      QStringLiteral("<model name=\"SGH-X100\" disp=\"128\" desc=\"\" vers=\"1\" pic=\"x100\">")};
  for (const char* folder : {"Первая", "Вторая"}) {
    lines << QStringLiteral("<folder name=\"%1\" desc=\"\" pic=\"a\">").arg(QString::fromUtf8(folder));
    // The description alone decides a match: games 0, 3, 6 and so on get "синяя", and neither the
    // names nor the owner contain it. The bytes passed as the name are a temporary that lives
    // until the statement ends, long enough because Game copies them into a QString.
    for (int i = 0; i < perFolder; ++i)
      lines << Game(QStringLiteral("%1 %2").arg(QString::fromUtf8(folder)).arg(i).toUtf8().constData(), "x",
                    i % 3 == 0 ? "синяя" : "красная");
    lines << QStringLiteral("</folder>");
  }
  lines << QStringLiteral("<end>");
  WriteText1251(program / "Javadata.xml", lines);
  form->LoadCatalogue();
  Type(form->SearchEdit, QStringLiteral("синяя"));
  // Looked up after the reload, as these pointers belong to the tree that LoadCatalogue has just
  // built.
  QTreeWidgetItem* first = Item(QStringLiteral("SGH-X100/Первая"));
  QTreeWidgetItem* second = Item(QStringLiteral("SGH-X100/Вторая"));
  form->TreeView1->setCurrentItem(nullptr);
  // A third of the games, rounded up because game 0 matches: 75 games give 25 matches. Both
  // folders together then match only half the budget, so the second one stays closed even though
  // its matches alone would fit.
  const int matches = (perFolder + 2) / 3;
  EXPECT_TRUE(first->isExpanded());
  EXPECT_FALSE(second->isExpanded());
  EXPECT_FALSE(second->isHidden());
  // The 3 are the model and the two folders; the news node is hidden during a search.
  EXPECT_EQ(Seen().size(), 3 + matches);
  // Opens the folder as a user would; its games must be filtered at this point, as the search left
  // it closed.
  second->setExpanded(true);
  const QStringList seen = Seen();
  EXPECT_EQ(seen.size(), 3 + 2 * matches);
  // The slash keeps the folder's own path out of the count.
  EXPECT_EQ(seen.filter(QStringLiteral("Вторая/")).size(), matches);
  EXPECT_TRUE(seen.contains(QStringLiteral("SGH-X100/Вторая/Вторая 3")));
  EXPECT_FALSE(seen.contains(QStringLiteral("SGH-X100/Вторая/Вторая 4")));

  // Emptied: what the search opened closes again, what the user opened
  // stays, and opening the model shows every game of that folder again.
  form->SearchEdit->clear();
  EXPECT_EQ(Seen(), (QStringList{QStringLiteral("SGH-X100"), NewsNodeText()}));
  EXPECT_FALSE(first->isExpanded());
  // Still open inside the closed model, which is why opening the model alone is enough to show its
  // games below.
  EXPECT_TRUE(second->isExpanded());
  first->parent()->setExpanded(true);
  EXPECT_EQ(Seen().filter(QStringLiteral("Вторая/")).size(), perFolder);
}

// Coming to the field makes the index; a folder opened before anything is
// typed shows what it holds (it crashed, reading a query that had not run).
TEST_F(TreeSearchTest, AFolderOpenedAfterTheFieldHadFocusShowsItsContents) {
  QTreeWidgetItem* model = form->TreeView1->topLevelItem(0);
  // Closed first, so that opening it later is a real change and the tree reacts to it.
  model->setExpanded(false);
  form->SearchEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->SearchEdit->hasFocus(); }));
  // The focus leaves the field with nothing typed, so there is an index but no query when the
  // model opens.
  form->TreeView1->setFocus();
  model->setExpanded(true);
  const QStringList seen = Seen();
  EXPECT_TRUE(seen.contains(QStringLiteral("SGH-X100/Аркады"))) << seen.join(u' ').toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("SGH-X100/Гонки")));
  // The focus is still in the tree; Type sends its events to the field directly. The search must
  // work normally after the folder was opened without a query.
  Type(form->SearchEdit, QStringLiteral("Ночь"));
  EXPECT_TRUE(Seen().contains(QStringLiteral("SGH-X100/Гонки/Ночь")));
}

}  // namespace
}  // namespace ui_test
