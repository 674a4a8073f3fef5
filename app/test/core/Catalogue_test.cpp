// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Catalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Texts of a tree, one line per node: depth in blanks, then the text.
QStringList Flat(const TOutline& nodes) {
  // One blank per level, so a node at level 2 named "G" becomes "  G". A single list comparison
  // thus checks text, order and nesting together.
  QStringList out;
  for (const TOutlineNode& n : nodes) out.append(QString(n.Level, u' ') + n.Text);
  return out;
}

// The children of node `parent`, or the top-level nodes for -1.
std::size_t ChildCount(const TOutline& nodes, int parent) {
  // Children sit one level below their parent; for -1 the wanted level is 0.
  const int level = parent < 0 ? 0 : nodes[std::size_t(parent)].Level + 1;
  std::size_t count = 0;
  // Nodes are in preorder, so a subtree is the run of nodes behind its parent that are at least as
  // deep as the children. The first shallower node ends it. For -1 the run goes to the end of the
  // list.
  for (std::size_t i = parent < 0 ? 0 : std::size_t(parent) + 1; i < nodes.size() && nodes[i].Level >= level;
       ++i)
    if (nodes[i].Level == level) ++count;
  return count;
}

class CatalogueTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TCatalogue cat;

  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // Writes Javadata.xml in Windows-1251 with CR LF line ends.
  void Write(const QStringList& lines, bool finalBreak = true) {
    QString text = lines.join(QStringLiteral("\r\n"));
    // Left out, the last line ends with the file instead of a line break.
    if (finalBreak) text += QStringLiteral("\r\n");
    WriteText(text);
  }
  // Takes the text with its line breaks as given, for tests that choose their own. The assertions
  // end only this helper; the test is marked as failed, but the caller goes on.
  void WriteText(const QString& text) {
    std::optional<QByteArray> bytes = EncodeWindows1251(text);
    ASSERT_TRUE(bytes.has_value());
    QFile f(Path("Javadata.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(*bytes), bytes->size());
  }

  // For text that is already in bytes, such as the large catalogues of the limit tests, which need
  // no encoding step.
  void WriteBytes(const QByteArray& bytes) {
    QFile f(Path("Javadata.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  TCatalogueLoadResult Load() { return cat.Load(dir.path()); }
};

TEST(Windows1251, BytesAndCharacters) {
  const QByteArray news("\xCD\xEE\xE2\xEE\xF1\xF2\xE8", 7);
  EXPECT_EQ(DecodeWindows1251(news), QStringLiteral("Новости"));
  EXPECT_EQ(EncodeWindows1251(QStringLiteral("Новости")), news);
  EXPECT_EQ(EncodeWindows1251(QStringLiteral("Ёё€№")), QByteArray("\xA8\xB8\x88\xB9", 4));
  // Windows-1251 assigns no character to byte 0x98. It is decoded to U+0098, so that it can be
  // encoded again; the loop over 256 bytes below depends on that.
  EXPECT_EQ(DecodeWindows1251(QByteArray("\x98", 1)), QString(QChar(0x0098)));
  // A character without a Windows-1251 form makes the whole text fail instead of being replaced,
  // so a caller must check the result before using it.
  EXPECT_FALSE(EncodeWindows1251(QStringLiteral("漢")).has_value());
  EXPECT_FALSE(EncodeWindows1251(QString(QChar(0xFFFD))).has_value());
  // Every byte survives decode + encode.
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  EXPECT_EQ(EncodeWindows1251(DecodeWindows1251(all)), all);
}

TEST(CatalogueAttributeTest, Cases) {
  // The attribute is found by its letters, not by parsing the tag. In the "has pic" case the first
  // "pic" lies inside the description; behind it come a quote and a blank, and the text from there
  // to the next quote is "pic=". A missing or unclosed value gives an empty string, the same as an
  // empty one.
  struct Case {
    const char* line;
    const char* attr;
    const char* value;
  } cases[] = {
      {"<game name=\"Tetris\">", "name", "Tetris"},
      {"<size=\"1234\">", "size", "1234"},
      {"<folder name=\"F\" desc=\"no end", "desc", ""},                   // unclosed
      {"<folder name=\"F\">", "pic", ""},                                 // missing
      {"<folder name=\"F\" desc=\"has pic\" pic=\"p\">", "pic", "pic="},  // first occurrence wins
      {"<file=\"\">", "file", ""},
      {"<owner", "owner", ""},  // letters at the very end
  };
  for (const Case& c : cases)
    EXPECT_EQ(CatalogueAttribute(QString::fromUtf8(c.line), QString::fromUtf8(c.attr)),
              QString::fromUtf8(c.value))
        << c.line;
}

TEST_F(CatalogueTest, ModelFolderGamesAndDetails) {
  // A tag counts only at the very start of its line, so the indented game is skipped. "</game>"
  // has no effect: the next game ends the details of the one before.
  Write({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
         "<model name=\"SGH-X100\" disp=\"160\" desc=\"Телефон\" vers=\"2.5\" pic=\"x100\">",
         "<folder name=\"Игры\" desc=\"Все игры\" pic=\"games\">", "<game name=\"Тетрис\">",
         "<size=\"65536\">", "<file=\"tetris\">", "<screen=\"tetris.gif\">", "<owner=\"Петя\">",
         "<desc=\"Падающие фигуры\">", "</game>", "  <game name=\"indented lines are skipped\">",
         "<game name=\"Змейка\">", "</folder>", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  ASSERT_TRUE(r.TreeReplaced);
  EXPECT_EQ(r.Disp, 160);
  EXPECT_EQ(cat.BaseVersion, QStringLiteral("2.5"));
  // The model takes an entry in the folder table too, ahead of its folders.
  ASSERT_EQ(cat.FolderCount(), 2);
  EXPECT_EQ(cat.Folders[0].Name, QStringLiteral("SGH-X100"));
  EXPECT_EQ(cat.Folders[0].Desc, QStringLiteral("Телефон"));
  EXPECT_EQ(cat.Folders[0].Pic, QStringLiteral("x100"));
  EXPECT_EQ(cat.Folders[1].Name, QStringLiteral("Игры"));
  EXPECT_EQ(cat.Folders[1].Pic, QStringLiteral("games"));
  ASSERT_EQ(cat.GameCount(), 2);
  const TJavaBaseItem& g = cat.Games[0];
  EXPECT_EQ(g.Name, QStringLiteral("Тетрис"));
  EXPECT_EQ(g.Size, QStringLiteral("65536"));
  EXPECT_EQ(g.File, QStringLiteral("tetris"));
  EXPECT_EQ(g.Screen, QStringLiteral("tetris.gif"));
  EXPECT_EQ(g.Owner, QStringLiteral("Петя"));
  EXPECT_EQ(g.Desc, QStringLiteral("Падающие фигуры"));
  EXPECT_EQ(cat.Games[1].Name, QStringLiteral("Змейка"));
  // Details are not carried over from the game before; this one has no file line, so the field is
  // empty.
  EXPECT_TRUE(cat.Games[1].File.isEmpty());
  // The news leaf is added by the loader and stands at the top level, outside the model.
  EXPECT_EQ(Flat(r.Tree), (QStringList{"SGH-X100", " Игры", "  Тетрис", "  Змейка", "Новости"}));
  // The outline is a work file and is gone after a successful load.
  EXPECT_FALSE(QFile::exists(Path("javabase.tmp")));
}

TEST_F(CatalogueTest, DepthBelowZeroPutsLaterNodesAtTopLevel) {
  // The depth really goes below zero. The model and F1 bring it to 2, and three closing lines take
  // it to -1. F2 is shown at the top level and raises it to 0, so G stands beside F2 and not under
  // it. A depth stopped at zero would put G one level lower.
  Write({"<model name=\"M\" disp=\"999\">", "<folder name=\"F1\">", "</folder>", "</folder>", "</folder>",
         "<folder name=\"F2\">", "<game name=\"G\">", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_EQ(r.Disp, 0);  // other disp values change nothing
  EXPECT_EQ(Flat(r.Tree), (QStringList{"M", " F1", "F2", "G", "Новости"}));
}

TEST_F(CatalogueTest, CatalogueStartingWithAGameShowsItAtTopLevel) {
  // With no model to open the tree, the first game takes the top-level place and the second lands
  // one level below it, as its child.
  Write({"<game name=\"G1\">", "<game name=\"G2\">"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_EQ(Flat(r.Tree), (QStringList{"G1", " G2", "Новости"}));
}

TEST_F(CatalogueTest, NameWithLeadingBlanksIsShiftedAndLosesThem) {
  // Blanks in front of a name add to those that express the level: 1 for a game under a model plus
  // 1 from the name puts B at level 2, under A.
  Write({"<model name=\"M\">", "<game name=\"A\">", "<game name=\" B\">", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_EQ(Flat(r.Tree), (QStringList{"M", " A", "  B", "Новости"}));
  // The table keeps the name with its blank while the tree shows it without, so the text of the
  // node does not find the game.
  EXPECT_EQ(cat.FindGame(QStringLiteral("B")), nullptr);
  ASSERT_NE(cat.FindGame(QStringLiteral(" B")), nullptr);
}

TEST_F(CatalogueTest, InvalidLevelStopsTheTreeAndKeepsTheOutline) {
  // The name's two blanks and the one for its level put "  deep" at level 3, straight after M at
  // level 0. A node may go only one level deeper than the one before it, so the tree ends here.
  Write({"<model name=\"M\">", "<game name=\"  deep\">", "<game name=\"after\">", "<folder name=\"Ёлка €\">",
         "<end>"});
  TCatalogueLoadResult r = Load();
  // The tree counts as replaced although there is an error: it holds the nodes read before the bad
  // line. A caller has to look at both fields.
  EXPECT_TRUE(r.TreeReplaced);
  EXPECT_TRUE(r.Error.contains(QStringLiteral("deep"))) << r.Error.toStdString();
  EXPECT_EQ(Flat(r.Tree), (QStringList{"M"}));
  EXPECT_EQ(cat.GameCount(), 2);  // the tables hold the whole catalogue
  // Unlike after a successful load, the outline stays on disk.
  EXPECT_TRUE(QFile::exists(Path("javabase.tmp")));
  // The outline kept for inspection holds every line, in UTF-8.
  QFile outline(Path("javabase.tmp"));
  ASSERT_TRUE(outline.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(outline.readAll()), QStringLiteral("M\n   deep\n after\n Ёлка €\nНовости\n"));
}

TEST_F(CatalogueTest, DuplicatesAndNewsGame) {
  // Of two games with one name the first is found, of two folders the last. The model shares the
  // folder table, so its "Dup" gives way to the folder's.
  Write({"<model name=\"Dup\" desc=\"first\">", "<folder name=\"Dup\" desc=\"second\">",
         "<game name=\"Same\">", "<size=\"1\">", "<game name=\"Same\">", "<size=\"2\">",
         "<game name=\"Новости\">", "<file=\"news\">", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  ASSERT_NE(cat.FindGame(QStringLiteral("Same")), nullptr);
  EXPECT_EQ(cat.FindGame(QStringLiteral("Same"))->Size, QStringLiteral("1"));
  ASSERT_NE(cat.FindFolder(QStringLiteral("Dup")), nullptr);
  EXPECT_EQ(cat.FindFolder(QStringLiteral("Dup"))->Desc, QStringLiteral("second"));
  // The news leaf has no entry of its own in the game table. If the catalogue has a game of that
  // name, looking up the leaf's text finds that game.
  ASSERT_NE(cat.FindGame(NewsNodeText()), nullptr);
  EXPECT_EQ(cat.FindGame(NewsNodeText())->File, QStringLiteral("news"));
  // The game called "Новости" stays at level 2, and the loader still adds its own leaf at the top
  // level.
  EXPECT_EQ(Flat(r.Tree), (QStringList{"Dup", " Dup", "  Same", "  Same", "  Новости", "Новости"}));
}

TEST_F(CatalogueTest, SecondSmallerCatalogueLeavesNoStaleEntries) {
  Write({"<model name=\"Big\" vers=\"1\">", "<folder name=\"F\">", "<game name=\"Old1\">",
         "<game name=\"Old2\">", "<game name=\"Old3\">", "<end>"});
  ASSERT_TRUE(Load().Error.isEmpty());
  ASSERT_EQ(cat.GameCount(), 3);
  // The second catalogue goes through the same `cat`, so an entry of the first that survived would
  // be counted or found below.
  Write({"<folder name=\"Small\">", "</folder>", "<game name=\"New\">", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  EXPECT_EQ(cat.GameCount(), 1);
  EXPECT_EQ(cat.FolderCount(), 1);
  EXPECT_EQ(cat.FindGame(QStringLiteral("Old2")), nullptr);
  EXPECT_EQ(cat.FindFolder(QStringLiteral("Big")), nullptr);
  EXPECT_EQ(cat.BaseVersion, QStringLiteral("1"));  // no model line: the version stays
}

TEST_F(CatalogueTest, EndLineAndEndOfFile) {
  // Without "<end>" and without a final line break the last line still counts.
  Write({"<model name=\"M\">", "<game name=\"G\">", "<desc=\"last\">"}, /*finalBreak=*/false);
  // The missing break matters because a reader that takes a line only at its break would lose the
  // description.
  ASSERT_TRUE(Load().Error.isEmpty());
  ASSERT_EQ(cat.GameCount(), 1);
  EXPECT_EQ(cat.Games[0].Desc, QStringLiteral("last"));
  // "<end>" may carry anything after it; nothing behind it is read.
  Write({"<model name=\"M\">", "<game name=\"G\">", "<end> of the list", "<game name=\"Ghost\">"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty());
  EXPECT_EQ(cat.GameCount(), 1);
  EXPECT_EQ(Flat(r.Tree), (QStringList{"M", " G", "Новости"}));
}

TEST_F(CatalogueTest, EveryKindOfLineBreakEndsALine) {
  // Each text holds, line by line: a model, a folder, a game with its size
  // and description, an empty line, a second game, "<end>".
  struct Case {
    // CR LF is one break, but LF followed by CR is two, so the "\n\r" in the mixed text makes the
    // empty line, as "\r\r" does in the CR text. The empty line must not end the reading, or game
    // H would be lost.
    const char* name;
    const char* text;
  } cases[] = {
      {"CR LF",
       "<model name=\"M\">\r\n<folder name=\"F\">\r\n<game name=\"G\">\r\n<size=\"1\">\r\n"
       "<desc=\"d\">\r\n\r\n<game name=\"H\">\r\n<end>\r\n"},
      {"LF",
       "<model name=\"M\">\n<folder name=\"F\">\n<game name=\"G\">\n<size=\"1\">\n<desc=\"d\">\n\n"
       "<game name=\"H\">\n<end>"},
      {"CR",
       "<model name=\"M\">\r<folder name=\"F\">\r<game name=\"G\">\r<size=\"1\">\r<desc=\"d\">\r\r"
       "<game name=\"H\">\r<end>\r"},
      {"mixed",
       "<model name=\"M\">\r<folder name=\"F\">\n<game name=\"G\">\r\n<size=\"1\">\r<desc=\"d\">\n\r"
       "<game name=\"H\">\r\n<end>"},
  };
  // The same tables are used in each round. The count stays at 2 only because every load starts
  // them anew.
  for (const Case& c : cases) {
    WriteText(QString::fromUtf8(c.text));
    TCatalogueLoadResult r = Load();
    ASSERT_TRUE(r.Error.isEmpty()) << c.name << ": " << r.Error.toStdString();
    EXPECT_EQ(Flat(r.Tree), (QStringList{"M", " F", "  G", "  H", "Новости"})) << c.name;
    ASSERT_EQ(cat.GameCount(), 2) << c.name;
    EXPECT_EQ(cat.Games[0].Size, QStringLiteral("1")) << c.name;
    EXPECT_EQ(cat.Games[0].Desc, QStringLiteral("d")) << c.name;
  }
}

TEST_F(CatalogueTest, MissingOrUnclosedAttributesGiveEmptyValues) {
  // An unclosed value costs only that value, not the line: the game whose name lacks its closing
  // quote still gets an entry, and the size after it belongs to that entry.
  Write({"<size=\"7\">",  // before any game: skipped
         "<model name=\"M\" desc=\"open", "<folder name=\"F\" pic=\"p\">", "<game name=\"G", "<size=\"12\">",
         "<file=\"g", "<screen>", "<end>"});
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  ASSERT_EQ(cat.FolderCount(), 2);
  EXPECT_EQ(cat.Folders[0].Desc, QString());
  EXPECT_EQ(cat.Folders[0].Pic, QString());
  EXPECT_EQ(cat.Folders[1].Pic, QStringLiteral("p"));
  ASSERT_EQ(cat.GameCount(), 1);
  EXPECT_EQ(cat.Games[0].Name, QString());
  EXPECT_EQ(cat.Games[0].Size, QStringLiteral("12"));
  EXPECT_EQ(cat.Games[0].File, QString());
  EXPECT_EQ(cat.Games[0].Screen, QString());
}

TEST_F(CatalogueTest, BeyondTheOriginalTableSizesEverythingIsKept) {
  QStringList lines{"<model name=\"M\">"};
  // Each folder is closed at once, so none lies inside another, and the games that follow stand
  // directly under the model.
  for (int f = 0; f < 300; ++f) lines << QStringLiteral("<folder name=\"F%1\">").arg(f) << "</folder>";
  for (int g = 0; g < 5000; ++g)
    lines << QStringLiteral("<game name=\"G%1\">").arg(g) << QStringLiteral("<file=\"g%1\">").arg(g);
  lines << "<end>";
  Write(lines);
  TCatalogueLoadResult r = Load();
  ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
  // 300 folders and the model.
  EXPECT_EQ(cat.FolderCount(), 301);
  ASSERT_EQ(cat.GameCount(), 5000);
  EXPECT_EQ(cat.Games[4999].Name, QStringLiteral("G4999"));
  EXPECT_EQ(cat.Games[4999].File, QStringLiteral("g4999"));
  // The model and the news leaf.
  ASSERT_EQ(ChildCount(r.Tree, -1), 2u);
  // 300 folders and 5000 games, all direct children of the model at index 0.
  EXPECT_EQ(ChildCount(r.Tree, 0), 5300u);
}

TEST_F(CatalogueTest, MissingCatalogueChangesNothing) {
  Write({"<model name=\"M\">", "<game name=\"G\">", "<end>"});
  ASSERT_TRUE(Load().Error.isEmpty());
  // There is no Javadata.good in the folder either, so nothing can be opened in place of the
  // missing file.
  ASSERT_TRUE(QFile::remove(Path("Javadata.xml")));
  TCatalogueLoadResult r = Load();
  // Tells the caller to keep the tree it shows; it still matches the tables, which keep the game
  // of the first load.
  EXPECT_FALSE(r.TreeReplaced);
  EXPECT_TRUE(r.Error.contains(QStringLiteral("Javadata.xml"))) << r.Error.toStdString();
  EXPECT_EQ(cat.GameCount(), 1);
  EXPECT_FALSE(QFile::exists(Path("javabase.tmp")));
}

TEST(OutlineTest, TabsAndShallowerLines) {
  // A tab counts as one level, just like a blank, so "\t C" is at level 2. Going back may skip
  // levels, as E does from 3 to 0; going deeper may not.
  TOutlineParseResult r = ParseOutline({"A", "\tB", "\t C", "\t\t\tD", "E"});
  EXPECT_TRUE(r.Error.isEmpty());
  EXPECT_EQ(Flat(r.Nodes), (QStringList{"A", " B", "  C", "   D", "E"}));
  // X would go from level 1 to 3. ErrorLine counts from 1, and the nodes before the bad line are
  // returned.
  r = ParseOutline({"A", " B", "  C", " D", "   X"});
  EXPECT_EQ(r.ErrorLine, 5);
  EXPECT_EQ(Flat(r.Nodes), (QStringList{"A", " B", "  C", " D"}));
}

TEST(CatalogueFileNameTest, Cases) {
  // Only a plain name passes: no slash or backslash, no control character such as a tab, not empty
  // and not ".". Two dots in a row are refused wherever they stand, so "a..b" fails as well;
  // blanks and Cyrillic letters are allowed.
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"tetris", true}, {"shot.gif", true}, {"Игра 2", true}, {"../x", false}, {"/etc/passwd", false},
      {"a\\b", false},  {"..", false},      {".", false},     {"", false},     {"a..b", false},
      {"x\ty", false},  {"dir/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeCatalogueFileName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

TEST_F(CatalogueTest, HostileFileNamesAreKeptAsTextAndRefusedByTheCheck) {
  // The loader does not judge names. Code that turns File, Screen or Pic into a path has to call
  // IsSafeCatalogueFileName first.
  Write({"<model name=\"M\" pic=\"../../pic\">", "<game name=\"G\">", "<file=\"../../etc/passwd\">",
         "<screen=\"/etc/shadow\">", "<end>"});
  ASSERT_TRUE(Load().Error.isEmpty());
  ASSERT_EQ(cat.GameCount(), 1);
  EXPECT_EQ(cat.Games[0].File, QStringLiteral("../../etc/passwd"));
  EXPECT_FALSE(IsSafeCatalogueFileName(cat.Games[0].File));
  EXPECT_FALSE(IsSafeCatalogueFileName(cat.Games[0].Screen));
  EXPECT_FALSE(IsSafeCatalogueFileName(cat.Folders[0].Pic));
}

// Catalogues at and beyond each limit, made as bytes.  One past a limit is
// refused whole, with a line naming the limit and where it was passed, and
// leaves the tables and the tree as they were; at the limit all is read.
QByteArray Nested(int depth, const QByteArray& inner = "<game name=\"G\">\r\n") {
  QByteArray text = "<model name=\"M\" vers=\"2\">\r\n";
  for (int i = 0; i < depth; ++i) text += "<folder name=\"F\">\r\n";
  text += inner;
  for (int i = 0; i < depth; ++i) text += "</folder>\r\n";
  return text + "<end>\r\n";
}

TEST_F(CatalogueTest, EachLimitIsReadUpToAndRefusedOnePast) {
  // Exactly at the limit; the case below adds a single "d" to go past it.
  const QByteArray value(CatalogueLimit::kValueBytes, 'd');
  QByteArray many;
  // Starts at 1 because the model line is an entry too: kEntries - 1 games and the model reach the
  // limit, and the folder added for `past` is one more. Each entry is one line, so the refusal
  // names line kEntries + 1. A bare "<game" without attributes is enough to count.
  for (qint64 i = 1; i < CatalogueLimit::kEntries; ++i) many += "<game\n";
  const struct {
    const char* what;
    QByteArray at, past;
    QString refusal;  // what the refusal says after the file's name
  } cases[] = {
      {"nesting", Nested(CatalogueLimit::kDepth), Nested(CatalogueLimit::kDepth + 1),
       CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth)},
      {"blanks in front of a name",
       Nested(CatalogueLimit::kDepth, "<game name=\" x\">\r\n").replace(" x", "x"),
       Nested(CatalogueLimit::kDepth, "<game name=\" x\">\r\n"),
       CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth)},
      {"value", "<game name=\"G\">\r\n<desc=\"" + value + "\">\r\n",
       "<game name=\"G\">\r\n<desc=\"" + value + "d\">\r\n",
       CatalogueText::LongValue().arg(2).arg(CatalogueLimit::kValueBytes)},
      {"entries", "<model name=\"M\">\n" + many, "<model name=\"M\">\n" + many + "<folder\n",
       CatalogueText::TooMany().arg(CatalogueLimit::kEntries + 1).arg(CatalogueLimit::kEntries)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh tables for each case, so the count taken below comes from this case's own catalogue at
    // the limit.
    cat = TCatalogue();
    WriteBytes(c.at);
    const TCatalogueLoadResult at = Load();
    EXPECT_TRUE(at.Error.isEmpty()) << at.Error.toStdString();
    EXPECT_TRUE(at.TreeReplaced);
    // Remembered from the accepted catalogue, to show that the refused one, whose file has by then
    // replaced it, leaves the tables alone.
    const int games = cat.GameCount();
    WriteBytes(c.past);
    const TCatalogueLoadResult past = Load();
    // The whole message is compared, which also shows that nothing was added to it: the folder has
    // no good copy to open.
    EXPECT_EQ(past.Error,
              CatalogueText::Refused().arg(QDir::toNativeSeparators(Path("Javadata.xml")), c.refusal));
    EXPECT_FALSE(past.TreeReplaced);
    EXPECT_TRUE(past.Tree.empty());
    EXPECT_EQ(cat.GameCount(), games);
    EXPECT_FALSE(QFile::exists(Path("javabase.tmp")));
  }
}

// The catalogue that took the program to 19.8 GB: one attribute of 64 MiB
// and 200,000 folders inside each other (72 MB), each part alone too.
TEST_F(CatalogueTest, AHugeAttributeOrDeepNestingIsRefusedAtOnce) {
  const QByteArray huge = "<game name=\"G\">\r\n<desc=\"" + QByteArray(64 * 1024 * 1024, 'x') + "\">\r\n";
  const QString path = QDir::toNativeSeparators(Path("Javadata.xml"));
  const struct {
    const char* what;
    QByteArray text;
    QString refusal;
  } cases[] = {
      {"both", Nested(200000, huge),
       CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth)},
      {"attribute", Nested(1, huge), CatalogueText::LongValue().arg(4).arg(CatalogueLimit::kValueBytes)},
      {"nesting", Nested(200000),
       CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(c.text);
    EXPECT_EQ(Load().Error, CatalogueText::Refused().arg(path, c.refusal));
  }
  // A file beyond the size limit is not even read: here a sparse one.
  WriteBytes("<model name=\"M\">\r\n");
  // One byte past the limit is the smallest size to be refused. Growing the file through resize
  // avoids building its content in memory.
  ASSERT_TRUE(QFile::resize(Path("Javadata.xml"), CatalogueLimit::kFileBytes + 1));
  EXPECT_EQ(Load().Error,
            CatalogueText::Refused().arg(path, CatalogueText::TooBig().arg(CatalogueLimit::kFileBytes)));
  // Every load in this test was refused, so no entry of any of them may have reached the tables.
  EXPECT_EQ(cat.GameCount(), 0);
}

// A start whose catalogue is refused or missing opens the copy the last
// update checked, and says both; without a copy the tree stays empty.
TEST_F(CatalogueTest, ABrokenCatalogueOpensTheLastGoodCopy) {
  const QString path = QDir::toNativeSeparators(Path("Javadata.xml"));
  WriteBytes(Nested(CatalogueLimit::kDepth + 1));
  TCatalogueLoadResult r = Load();
  EXPECT_FALSE(r.TreeReplaced);
  // With an empty reason and its last character cut off, the expected text is only the opening of
  // the message. This checks that the file is named, without the reason.
  EXPECT_TRUE(r.Error.startsWith(CatalogueText::Refused().arg(path, QString()).chopped(1)))
      << r.Error.toStdString();

  QFile good(Path("Javadata.good"));
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.write("<model name=\"Good\" vers=\"7\">\r\n<game name=\"G\">\r\n<end>\r\n");
  // Closed by hand because `good` lives until the end of the test; otherwise the text might still
  // be in its buffer when Load() reads the file.
  good.close();
  const QString refusal = CatalogueText::Refused().arg(
      path, CatalogueText::TooDeep().arg(CatalogueLimit::kDepth + 2).arg(CatalogueLimit::kDepth));
  // The order matters: the first round needs the refused Javadata.xml in place, the second deletes
  // it.
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing);
    // Emptied so that the tree and the version checked below can only come from the good copy.
    cat = TCatalogue();
    if (missing) QFile::remove(Path("Javadata.xml"));
    r = Load();
    EXPECT_TRUE(r.TreeReplaced);
    EXPECT_EQ(Flat(r.Tree), (QStringList{"Good", " G", "Новости"}));
    EXPECT_EQ(cat.BaseVersion, QStringLiteral("7"));
    // A load that succeeds through the copy still has an error text, so an Error that is not empty
    // does not mean that the tree was left alone; TreeReplaced tells that.
    EXPECT_TRUE(r.Error.endsWith(CatalogueText::OpenedGood().arg(kGoodCatalogueName)))
        << r.Error.toStdString();
    // The refusal opens the message only while there is a file to refuse. Once it is missing, the
    // text starts in another way.
    EXPECT_EQ(r.Error.startsWith(refusal), !missing) << r.Error.toStdString();
  }
}

}  // namespace
