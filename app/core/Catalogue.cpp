#include "core/Catalogue.h"

#include <QDir>
#include <QFile>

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
    result_.Error = QStringLiteral("Неверный уровень (%1) для элемента \"%2\" в строке %3")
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
// the tree built from that outline.
class TCatalogueReader {
 public:
  // Room for what a file of that size usually holds; pages are only taken
  // as they are filled.
  explicit TCatalogueReader(qsizetype fileSize) {
    Games.reserve(size_t(fileSize / 128));
    outline_.reserve(fileSize / 6);
  }

  // False after the "<end>" line.
  bool Line(QByteArrayView line);
  // The news leaf closes the outline.
  void Finish() { OutlineName(0, *EncodeWindows1251(kNewsNodeText), kNewsNodeText); }

  std::vector<TFolderItem> Folders;
  std::vector<TJavaBaseItem> Games;
  std::optional<QString> BaseVersion;
  int Disp = 0;
  const QByteArray& Outline() const { return outline_; }
  TOutlineParseResult Tree() { return tree_.Result(); }

 private:
  // An outline line: `blanks` blanks (none when below zero), then the name
  // given in the file's bytes and decoded.
  void OutlineName(int blanks, QByteArrayView name, const QString& decoded);

  const std::array<char16_t, 256>& table_ = Windows1251Table();
  QByteArray outline_;
  TOutlineBuilder tree_;
  bool treeStopped_ = false;
  int depth_ = 0;
};

void TCatalogueReader::OutlineName(int blanks, QByteArrayView name, const QString& decoded) {
  blanks = std::max(blanks, 0);
  AppendOutlineLine(outline_, blanks, name);
  // The tree stops at a rejected line; the outline file holds every line.
  if (!treeStopped_) treeStopped_ = !tree_.Add(blanks, decoded);
}

bool TCatalogueReader::Line(QByteArrayView line) {
  if (line.size() < 2 || line[0] != '<') return true;
  auto attr = [line](const char* name) { return AttributeIn(line, QByteArrayView(name)); };
  if (Begins(line, "<model")) {
    TFolderItem item;
    const QByteArrayView name = attr("name");
    item.Name = Decoded(name);
    OutlineName(0, name, item.Name);
    const QByteArrayView disp = attr("disp");
    if (disp == "128") Disp = 128;
    if (disp == "160") Disp = 160;
    item.Desc = Decoded(attr("desc"));
    BaseVersion = Decoded(attr("vers"));
    item.Pic = Decoded(attr("pic"));
    Folders.push_back(std::move(item));
    depth_ = 0;
  } else if (Begins(line, "<folder")) {
    ++depth_;
    TFolderItem item;
    const QByteArrayView name = attr("name");
    item.Name = Decoded(name);
    OutlineName(depth_, name, item.Name);
    item.Desc = Decoded(attr("desc"));
    item.Pic = Decoded(attr("pic"));
    Folders.push_back(std::move(item));
  } else if (Begins(line, "</folder")) {
    --depth_;
  } else if (Begins(line, "<game")) {
    TJavaBaseItem game;
    const QByteArrayView name = attr("name");
    game.Name = Decoded(name);
    OutlineName(depth_ + 1, name, game.Name);
    Games.push_back(std::move(game));
  } else if (!Games.empty()) {
    // Detail lines belong to the game read last; before the first game
    // there is none and they are skipped.
    for (const auto& [tag, field] : kGameDetails) {
      if (!Begins(line, tag)) continue;
      Games.back().*field = Decoded(ValueFrom(line, tag.size() + 2), table_);
      break;
    }
  }
  return !Begins(line, "<end>");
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

TCatalogueLoadResult TCatalogue::Load(const QString& programFolder) {
  TCatalogueLoadResult result;
  const QDir folder(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
  const QString cataloguePath = folder.filePath(QStringLiteral("Javadata.xml"));
  const QString outlinePath = folder.filePath(QStringLiteral("javabase.tmp"));

  QFile catalogueFile(cataloguePath);
  if (!catalogueFile.open(QIODevice::ReadOnly)) {
    result.Error = QStringLiteral("Не могу открыть файл %1: %2")
                       .arg(QDir::toNativeSeparators(cataloguePath), catalogueFile.errorString());
    return result;
  }
  // The file's bytes are the one copy of the catalogue in memory: lines and
  // attributes are found in them, and only the values are decoded.
  QByteArray bytes = catalogueFile.readAll();
  if (catalogueFile.error() != QFileDevice::NoError) {
    result.Error = QStringLiteral("Ошибка чтения файла %1: %2")
                       .arg(QDir::toNativeSeparators(cataloguePath), catalogueFile.errorString());
    return result;
  }
  catalogueFile.close();

  QFile outlineFile(outlinePath);
  if (!outlineFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    result.Error = QStringLiteral("Не могу создать файл %1: %2")
                       .arg(QDir::toNativeSeparators(outlinePath), outlineFile.errorString());
    return result;
  }

  TCatalogueReader reader(bytes.size());
  ForEachLine(QByteArrayView(bytes), [&reader](QByteArrayView line) { return reader.Line(line); });
  bytes = QByteArray();
  reader.Finish();
  result.Disp = reader.Disp;

  const QByteArray& outline = reader.Outline();
  const bool written = outlineFile.write(outline) == outline.size();
  outlineFile.close();
  if (!written || outlineFile.error() != QFileDevice::NoError) {
    result.Error = QStringLiteral("Ошибка записи файла %1: %2")
                       .arg(QDir::toNativeSeparators(outlinePath), outlineFile.errorString());
    outlineFile.remove();
    return result;
  }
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
