// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace {

// Every byte stands for one character of the Basic Multilingual Plane.
const std::array<char16_t, 256>& Windows1251Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      t[size_t(b)] =
          QString::fromStdString(platform::Cp1251ToUtf8(std::string_view(&byte, 1))).at(0).unicode();
    }
    return t;
  }();
  return table;
}

// Calls each(line) for every line of text (ended by CR LF, a lone CR or a
// lone LF; no empty line after a final break) until it returns false.  The
// breaks are found by the views' own (vectorised) searches.
template <typename View, typename Each>
void ForEachLine(View text, Each&& each) {
  using Char = typename View::value_type;
  const qsizetype n = text.size();
  qsizetype lf = -1;  // the next LF from start on (n when none)
  for (qsizetype start = 0; start < n;) {
    if (lf < start) {
      lf = text.indexOf(Char(u'\n'), start);
      if (lf < 0) lf = n;
    }
    const qsizetype cr = text.first(lf).indexOf(Char(u'\r'), start);
    const qsizetype end = cr < 0 ? lf : cr;
    if (!each(text.sliced(start, end - start)) || end == n) return;
    start = end + 1;
    if (end == cr && start < n && text[start] == Char(u'\n')) ++start;
  }
}

// The value that begins at `start` of a line and runs up to the next double
// quote; empty when it is not closed.
template <typename View>
View ValueFrom(View line, qsizetype start) {
  if (start > line.size()) return {};
  const qsizetype end = line.indexOf(typename View::value_type(u'"'), start);
  if (end < 0) return {};
  return line.sliced(start, end - start);
}

// The value of attribute `attr` on a line, as a piece of the line; empty
// when there is none.
template <typename View>
View AttributeIn(View line, View attr) {
  if (attr.isEmpty()) return {};
  const qsizetype at = line.indexOf(attr);
  if (at < 0) return {};
  return ValueFrom(line, at + attr.size() + 2);  // behind the letters and `="`
}

// Catalogue lines are told apart by their first characters; the tags are
// ASCII, so they are compared on the file's bytes.
bool Begins(QByteArrayView line, QByteArrayView tag) {
  return line.size() >= tag.size() && std::memcmp(line.data(), tag.data(), size_t(tag.size())) == 0;
}

// A game's detail line is "<" and the name of its one attribute, so the
// attribute's letters first occur right behind the "<".
struct TGameDetail {
  QByteArrayView Tag;
  QString TJavaBaseItem::*Field;
};
constexpr TGameDetail kGameDetails[] = {
    {"<size", &TJavaBaseItem::Size},   {"<file", &TJavaBaseItem::File}, {"<screen", &TJavaBaseItem::Screen},
    {"<owner", &TJavaBaseItem::Owner}, {"<desc", &TJavaBaseItem::Desc},
};

// One Windows-1251 piece of a line decoded through the table.
QString Decoded(QByteArrayView bytes, const std::array<char16_t, 256>& table = Windows1251Table()) {
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (const char byte : bytes) *out++ = table[static_cast<unsigned char>(byte)];
  return text;
}

// An outline line: `blanks` blanks, the piece in UTF-8 and a line break.
void AppendOutlineLine(QByteArray& out, int blanks, QByteArrayView bytes) {
  const std::array<char16_t, 256>& table = Windows1251Table();
  const qsizetype at = out.size();
  out.resize(at + blanks + 3 * bytes.size() + 1);  // a character takes at most three bytes
  char* p = out.data() + at;
  p = std::fill_n(p, blanks, ' ');
  for (const char byte : bytes) {
    const char16_t c = table[static_cast<unsigned char>(byte)];
    if (c < 0x80) {
      *p++ = char(c);
    } else if (c < 0x800) {
      *p++ = char(0xC0 | (c >> 6));
      *p++ = char(0x80 | (c & 0x3F));
    } else {
      *p++ = char(0xE0 | (c >> 12));
      *p++ = char(0x80 | ((c >> 6) & 0x3F));
      *p++ = char(0x80 | (c & 0x3F));
    }
  }
  *p++ = '\n';
  out.resize(p - out.constData());
}

qsizetype LeadingBlanks(QStringView text) {
  qsizetype n = 0;
  while (n < text.size() && (text[n] == u' ' || text[n] == u'\t')) ++n;
  return n;
}

// The tree of an outline, one line after the other.
class TOutlineBuilder {
 public:
  // The line `blanks` blanks followed by `text`; false when it was rejected
  // (the result holds the error).
  bool Add(qsizetype blanks, const QString& text);
  TOutlineParseResult Result() { return std::move(result_); }

 private:
  TOutlineParseResult result_;
  int lineNumber_ = 0;
};

bool TOutlineBuilder::Add(qsizetype blanks, const QString& text) {
  ++lineNumber_;
  const qsizetype lead = LeadingBlanks(text);
  const qsizetype depth = blanks + lead;
  QString nodeText = lead == 0 ? text : text.sliced(lead);
  TOutline& nodes = result_.Nodes;
  // The first line is a top-level node whatever its depth; any other may be
  // at most one level below the line before it.
  if (!nodes.empty() && depth > nodes.back().Level + 1) {
    result_.Error =
        QCoreApplication::translate("TCatalogue", "Неверный уровень (%1) для элемента \"%2\" в строке %3")
            .arg(depth)
            .arg(nodeText)
            .arg(lineNumber_);
    result_.ErrorLine = lineNumber_;
    return false;
  }
  nodes.push_back({std::move(nodeText), nodes.empty() ? 0 : int(depth)});
  return true;
}

// Reads the catalogue's lines into the tables, the outline file's text and
// the tree built from that outline.  A line beyond a limit ends the reading
// with Refusal set.
class TCatalogueReader {
 public:
  // Room for what a file of that size usually holds; pages are only taken
  // as they are filled.
  explicit TCatalogueReader(qsizetype fileSize) {
    Games.reserve(size_t(fileSize / 128));
    outline_.reserve(fileSize / 6);
  }

  // False after the "<end>" line, or once the catalogue was refused.
  bool Line(QByteArrayView line);
  // The news leaf closes the outline.
  void Finish() { OutlineName(0, *EncodeWindows1251(NewsNodeText()), NewsNodeText()); }

  std::vector<TFolderItem> Folders;
  std::vector<TJavaBaseItem> Games;
  std::optional<QString> BaseVersion;
  int Disp = 0;
  QString Refusal;  // which limit the file went beyond; empty when none
  const QByteArray& Outline() const { return outline_; }
  TOutlineParseResult Tree() { return tree_.Result(); }

 private:
  // An outline line: `blanks` blanks (none when below zero), then the name
  // given in the file's bytes and decoded.
  void OutlineName(int blanks, QByteArrayView name, const QString& decoded);
  void ReadModel(QByteArrayView line);
  void ReadFolder(QByteArrayView line);
  void ReadGame(QByteArrayView line);
  // A value of the line, decoded; refuses the catalogue when it is too long.
  QString Value(QByteArrayView value);
  QString Attribute(QByteArrayView line, const char* name) {
    return Value(AttributeIn(line, QByteArrayView(name)));
  }
  // One more model, folder or game; false (and refused) beyond the limit.
  bool NewEntry();
  void Refuse(const QString& text) {
    if (Refusal.isEmpty()) Refusal = text;
  }

  const std::array<char16_t, 256>& table_ = Windows1251Table();
  QByteArray outline_;
  TOutlineBuilder tree_;
  bool treeStopped_ = false;
  int depth_ = 0;
  qint64 lineNumber_ = 0;
};

void TCatalogueReader::OutlineName(int blanks, QByteArrayView name, const QString& decoded) {
  blanks = std::max(blanks, 0);
  // Blanks in front of a name make the node deeper still.
  qsizetype level = blanks;
  while (level - blanks < name.size() && (name[level - blanks] == ' ' || name[level - blanks] == '\t'))
    ++level;
  if (level > CatalogueLimit::kDepth + 1) {
    Refuse(CatalogueText::TooDeep().arg(lineNumber_).arg(CatalogueLimit::kDepth));
    return;
  }
  AppendOutlineLine(outline_, blanks, name);
  // The tree stops at a rejected line; the outline file holds every line.
  if (!treeStopped_) treeStopped_ = !tree_.Add(blanks, decoded);
}

QString TCatalogueReader::Value(QByteArrayView value) {
  if (value.size() > CatalogueLimit::kValueBytes) {
    Refuse(CatalogueText::LongValue().arg(lineNumber_).arg(CatalogueLimit::kValueBytes));
    return {};
  }
  return Decoded(value, table_);
}

bool TCatalogueReader::NewEntry() {
  if (qint64(Folders.size()) + qint64(Games.size()) < CatalogueLimit::kEntries) return true;
  Refuse(CatalogueText::TooMany().arg(lineNumber_).arg(CatalogueLimit::kEntries));
  return false;
}

void TCatalogueReader::ReadModel(QByteArrayView line) {
  if (!NewEntry()) return;
  TFolderItem item;
  const QByteArrayView name = AttributeIn(line, QByteArrayView("name"));
  item.Name = Value(name);
  OutlineName(0, name, item.Name);
  const QByteArrayView disp = AttributeIn(line, QByteArrayView("disp"));
  if (disp == "128") Disp = 128;
  if (disp == "160") Disp = 160;
  item.Desc = Attribute(line, "desc");
  BaseVersion = Attribute(line, "vers");
  item.Pic = Attribute(line, "pic");
  Folders.push_back(std::move(item));
  depth_ = 0;
}

void TCatalogueReader::ReadFolder(QByteArrayView line) {
  if (!NewEntry()) return;
  if (++depth_ > CatalogueLimit::kDepth) {
    Refuse(CatalogueText::TooDeep().arg(lineNumber_).arg(CatalogueLimit::kDepth));
    return;
  }
  TFolderItem item;
  const QByteArrayView name = AttributeIn(line, QByteArrayView("name"));
  item.Name = Value(name);
  OutlineName(depth_, name, item.Name);
  item.Desc = Attribute(line, "desc");
  item.Pic = Attribute(line, "pic");
  Folders.push_back(std::move(item));
}

void TCatalogueReader::ReadGame(QByteArrayView line) {
  if (!NewEntry()) return;
  TJavaBaseItem game;
  const QByteArrayView name = AttributeIn(line, QByteArrayView("name"));
  game.Name = Value(name);
  OutlineName(depth_ + 1, name, game.Name);
  Games.push_back(std::move(game));
}

bool TCatalogueReader::Line(QByteArrayView line) {
  ++lineNumber_;
  if (line.size() < 2 || line[0] != '<') return true;
  if (Begins(line, "<model")) {
    ReadModel(line);
  } else if (Begins(line, "<folder")) {
    ReadFolder(line);
  } else if (Begins(line, "</folder")) {
    --depth_;
  } else if (Begins(line, "<game")) {
    ReadGame(line);
  } else if (!Games.empty()) {
    // Detail lines belong to the game read last; before the first game
    // there is none and they are skipped.
    for (const auto& [tag, field] : kGameDetails) {
      if (!Begins(line, tag)) continue;
      Games.back().*field = Value(ValueFrom(line, tag.size() + 2));
      break;
    }
  }
  return Refusal.isEmpty() && !Begins(line, "<end>");
}

}  // namespace

QString DecodeWindows1251(QByteArrayView bytes) { return Decoded(bytes); }

std::optional<QByteArray> EncodeWindows1251(const QString& text) {
  std::string bytes;
  if (!platform::Utf8ToCp1251Exact(text.toStdString(), bytes)) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  ForEachLine(QStringView(text), [&](QStringView line) {
    lines.append(line.toString());
    return true;
  });
  return lines;
}

QString CatalogueAttribute(QStringView line, QStringView attr) { return AttributeIn(line, attr).toString(); }

bool IsSafeCatalogueFileName(const QString& name) {
  if (name.isEmpty() || name == QStringLiteral(".")) return false;
  if (name.contains(QStringLiteral(".."))) return false;
  for (QChar c : name) {
    if (c == u'/' || c == u'\\') return false;
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

TOutlineParseResult ParseOutline(const QStringList& lines) {
  TOutlineBuilder builder;
  for (const QString& line : lines)
    if (!builder.Add(0, line)) break;
  return builder.Result();
}

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// The catalogue file's bytes; nullopt with result.Error set when it cannot
// be had or is beyond the size limit.
std::optional<QByteArray> ReadCatalogueBytes(const QString& path, const QString& shown,
                                             TCatalogueLoadResult& result) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.Error = QCoreApplication::translate("TCatalogue", "Не могу открыть файл %1: %2")
                       .arg(Native(path), file.errorString());
    return std::nullopt;
  }
  // A device or pipe has no size to check and may never end.
  if (!QFileInfo(path).isFile()) {
    result.Error = CatalogueText::Refused().arg(shown, CatalogueText::NotAFile());
    return std::nullopt;
  }
  // Room for the file as it stands; one growing meanwhile is read on, to
  // one byte past the limit at most.
  const qint64 size = file.size();
  QByteArray bytes;
  if (size <= CatalogueLimit::kFileBytes) bytes = file.read(size + 1);
  if (bytes.size() > size) bytes += file.read(CatalogueLimit::kFileBytes + 1 - bytes.size());
  if (size > CatalogueLimit::kFileBytes || bytes.size() > CatalogueLimit::kFileBytes) {
    result.Error =
        CatalogueText::Refused().arg(shown, CatalogueText::TooBig().arg(CatalogueLimit::kFileBytes));
    return std::nullopt;
  }
  if (file.error() != QFileDevice::NoError) {
    result.Error = QCoreApplication::translate("TCatalogue", "Ошибка чтения файла %1: %2")
                       .arg(Native(path), file.errorString());
    return std::nullopt;
  }
  return bytes;
}

bool WriteOutline(const QString& path, const QByteArray& outline, TCatalogueLoadResult& result) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    result.Error = QCoreApplication::translate("TCatalogue", "Не могу создать файл %1: %2")
                       .arg(Native(path), file.errorString());
    return false;
  }
  const bool written = file.write(outline) == outline.size();
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    result.Error = QCoreApplication::translate("TCatalogue", "Ошибка записи файла %1: %2")
                       .arg(Native(path), file.errorString());
    file.remove();
    return false;
  }
  return true;
}

}  // namespace

TCatalogueLoadResult TCatalogue::LoadFile(const QString& cataloguePath, const QString& outlinePath,
                                          const QString& shownAs) {
  TCatalogueLoadResult result;
  const QString shown = shownAs.isEmpty() ? Native(cataloguePath) : shownAs;
  // The file's bytes are the one copy of the catalogue in memory: lines and
  // attributes are found in them, and only the values are decoded.
  std::optional<QByteArray> bytes = ReadCatalogueBytes(cataloguePath, shown, result);
  if (!bytes) return result;

  TCatalogueReader reader(bytes->size());
  ForEachLine(QByteArrayView(*bytes), [&reader](QByteArrayView line) { return reader.Line(line); });
  bytes.reset();
  if (!reader.Refusal.isEmpty()) {
    result.Error = CatalogueText::Refused().arg(shown, reader.Refusal);
    return result;
  }
  reader.Finish();
  if (!WriteOutline(outlinePath, reader.Outline(), result)) return result;
  result.Disp = reader.Disp;
  Folders = std::move(reader.Folders);
  Games = std::move(reader.Games);
  if (reader.BaseVersion) BaseVersion = *reader.BaseVersion;

  TOutlineParseResult tree = reader.Tree();
  result.TreeReplaced = true;
  result.Tree = std::move(tree.Nodes);
  if (!tree.Error.isEmpty()) {
    result.Error = tree.Error;  // the outline stays in place for inspection
    return result;
  }
  QFile::remove(outlinePath);
  return result;
}

TCatalogueLoadResult TCatalogue::Load(const QString& programFolder) {
  const QDir folder(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
  const QString outline = folder.filePath(QStringLiteral("javabase.tmp"));
  TCatalogueLoadResult result = LoadFile(folder.filePath(QStringLiteral("Javadata.xml")), outline);
  const QString good = folder.filePath(kGoodCatalogueName);
  if (result.TreeReplaced || !QFileInfo(good).isFile()) return result;
  TCatalogueLoadResult fallback = LoadFile(good, outline);
  if (!fallback.TreeReplaced) return result;
  fallback.Error = result.Error + QLatin1Char('\n') + CatalogueText::OpenedGood().arg(kGoodCatalogueName) +
                   (fallback.Error.isEmpty() ? QString() : QLatin1Char('\n') + fallback.Error);
  return fallback;
}

const TJavaBaseItem* TCatalogue::FindGame(const QString& name) const {
  for (const TJavaBaseItem& game : Games)
    if (game.Name == name) return &game;
  return nullptr;
}

const TFolderItem* TCatalogue::FindFolder(const QString& name) const {
  const TFolderItem* found = nullptr;
  for (const TFolderItem& folder : Folders)
    if (folder.Name == name) found = &folder;
  return found;
}

TCatalogueLoadResult LoadCatalogue(TCatalogue& catalogue, const QString& programFolder) {
  return catalogue.Load(programFolder);
}
