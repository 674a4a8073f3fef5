// SPDX-License-Identifier: GPL-2.0-or-later
// The game catalogue: "Javadata.xml" (Windows-1251, line oriented) read into
// the folder and game tables, and the indented outline ("javabase.tmp") the
// catalogue tree is built from.
#ifndef TELLURIN_CATALOGUE_H
#define TELLURIN_CATALOGUE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One phone model or folder.
struct TFolderItem {
  QString Name;  // node text
  QString Desc;  // description
  QString Pic;   // picture base name: "Base/dir/" + Pic + ".gif"
};

// One game.
struct TJavaBaseItem {
  QString Name;    // node text
  QString Size;    // size in bytes, as text
  QString File;    // file base name: "Base/games/" + File + ".jad" / ".jar"
  QString Screen;  // screenshot file name under "Base/screen/"
  QString Desc;    // description
  QString Owner;   // sender
};

// A node of the catalogue tree.  The tree is a list of nodes in preorder (a
// node before its children, children in order); Level is 0 for a top-level
// node and one more than its parent's level for any other.  A node is a model
// or folder exactly when it has children; a leaf is looked up as a game (or
// is the news page).
struct TOutlineNode {
  QString Text;
  int Level = 0;
};
using TOutline = std::vector<TOutlineNode>;

// True when node i of a preorder list has children: the next node is deeper.
inline bool HasChildren(const TOutline& nodes, std::size_t i) {
  return i + 1 < nodes.size() && nodes[i + 1].Level > nodes[i].Level;
}

// Text of the news leaf appended as the last top-level node.
inline QString NewsNodeText() { return QCoreApplication::translate("TCatalogue", "Новости"); }

// Outline files: one node per line, depth = number of leading blanks or tabs.
struct TOutlineParseResult {
  TOutline Nodes;     // the nodes built before an error too
  QString Error;      // empty when every line was accepted
  int ErrorLine = 0;  // 1-based line of the rejected line, 0 when none
};
TOutlineParseResult ParseOutline(const QStringList& lines);

// What a catalogue may hold.  A file beyond any of these is refused whole:
// it comes from the update server, and the load's memory stays linear in
// the file and bounded.
namespace CatalogueLimit {
inline constexpr qint64 kFileBytes = 128 * 1024 * 1024;  // the file
inline constexpr qsizetype kValueBytes = 64 * 1024;      // one attribute's value
inline constexpr int kDepth = 64;                        // folders inside folders
inline constexpr qint64 kEntries = 1000000;              // models, folders and games together
}  // namespace CatalogueLimit

namespace CatalogueText {
inline QString Refused() { return QCoreApplication::translate("CatalogueText", "База %1 отклонена: %2."); }
inline QString TooBig() { return QCoreApplication::translate("CatalogueText", "файл больше %1 байт"); }
inline QString NotAFile() { return QCoreApplication::translate("CatalogueText", "это не обычный файл"); }
inline QString LongValue() {
  return QCoreApplication::translate("CatalogueText", "строка %1: значение длиннее %2 байт");
}
inline QString TooDeep() {
  return QCoreApplication::translate("CatalogueText", "строка %1: папки вложены глубже %2 уровней");
}
inline QString TooMany() {
  return QCoreApplication::translate("CatalogueText", "строка %1: записей (моделей, папок и игр) больше %2");
}
inline QString OpenedGood() {
  return QCoreApplication::translate("CatalogueText", "Открыта последняя исправная база %1.");
}
}  // namespace CatalogueText

// The copy of the last catalogue an update checked and put in place; a
// start whose catalogue cannot be loaded opens this one.
inline const QString kGoodCatalogueName = QStringLiteral("Javadata.good");

// Outcome of a catalogue load.
struct TCatalogueLoadResult {
  // The tree view's content is to be replaced by Tree.  False when the
  // catalogue could not be opened: tables, tree and outline stay as they were.
  bool TreeReplaced = false;
  TOutline Tree;
  // Empty when all went well; else a clear Russian text for the error box
  // (catalogue not readable, outline not writable, invalid outline level).
  QString Error;
  // 128 or 160 from the last model line whose "disp" was one of these, else 0
  // (0: the screenshot panel keeps its size).  Picture height = Disp, panel
  // height = Disp + 9.
  int Disp = 0;
};

// The tables and what else a load produces; owned by the main window.
// The tables grow as needed: a catalogue with more than 250 model/folder
// lines or 1000 game lines is read completely.  A load empties the tables
// first, so no entry of an earlier catalogue survives.
class TCatalogue {
 public:
  static constexpr int kDesignFolders = 250;  // the original fixed table sizes
  static constexpr int kDesignGames = 1000;

  std::vector<TFolderItem> Folders;  // file order
  std::vector<TJavaBaseItem> Games;  // file order
  QString BaseVersion;               // "vers" of the last model line; kept when none

  int FolderCount() const { return static_cast<int>(Folders.size()); }
  int GameCount() const { return static_cast<int>(Games.size()); }

  // Reads programFolder + "/Javadata.xml", writes its outline to
  // programFolder + "/javabase.tmp" and deletes it again once the tree is
  // built (kept when the outline was rejected).  The tree is built from the
  // outline's lines in memory, exactly as from the file.  A catalogue that
  // cannot be read or is refused leaves everything as it was; the last good
  // copy (kGoodCatalogueName) is then loaded instead when there is one, and
  // the error says both.
  TCatalogueLoadResult Load(const QString& programFolder);
  // The same for one catalogue file and outline file, without the copy;
  // its errors name the catalogue shownAs (default: its path).
  TCatalogueLoadResult LoadFile(const QString& cataloguePath, const QString& outlinePath,
                                const QString& shownAs = QString());

  // First game in file order whose Name equals name exactly; nullptr if none.
  const TJavaBaseItem* FindGame(const QString& name) const;
  // The browser applies every folder entry of that name, so the last one
  // wins: returns the last match; nullptr if none.
  const TFolderItem* FindFolder(const QString& name) const;
};

// Free-function form of TCatalogue::Load.
TCatalogueLoadResult LoadCatalogue(TCatalogue& catalogue, const QString& programFolder);

// Reads attribute `attr` from a catalogue line as the file format defines it
// (first occurrence of the letters, value two characters after them, up to
// the next double quote).  A missing attribute or an unclosed value gives "".
QString CatalogueAttribute(QStringView line, QStringView attr);

// True when `name` (a File, Screen or Pic value) may be joined to a program
// folder path: not empty, no "/" or "\", no "..", not ".", no control
// characters.  Every use of a catalogue name in a path must pass this test.
bool IsSafeCatalogueFileName(const QString& name);

// Windows-1251 <-> Unicode.  Decoding never fails and loses nothing (the one
// unassigned byte, 0x98, becomes U+0098); encoding gives nullopt when a
// character has no Windows-1251 form.
QString DecodeWindows1251(QByteArrayView bytes);
std::optional<QByteArray> EncodeWindows1251(const QString& text);

// Splits at CR LF, lone CR or lone LF; no empty piece after a final break.
QStringList SplitLines(const QString& text);

#endif
