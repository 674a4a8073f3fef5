#include "app/core/Catalogue.h"

#include <QDir>
#include <QFile>

#include <array>
#include <string>

#include "platform/CodePage.h"

namespace {

// The container that receives a node at depth `level` along `path`.
std::vector<TOutlineNode>& ContainerAt(std::vector<TOutlineNode>& roots,
                                       const std::vector<std::size_t>& path, std::size_t level) {
  std::vector<TOutlineNode>* container = &roots;
  for (std::size_t k = 0; k < level; ++k) container = &(*container)[path[k]].Children;
  return *container;
}

// Calls each(line) for every line of text (ended by CR LF, a lone CR or a
// lone LF; no empty line after a final break) until it returns false.
template <typename Each>
void ForEachLine(QStringView text, Each&& each) {
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    if (!each(text.sliced(start, i - start))) return;
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) each(text.sliced(start));
}

// The tree of an outline, one line after the other.
class TOutlineBuilder {
 public:
  // False when the line was rejected (the result holds the error).
  bool Add(QStringView line);
  TOutlineParseResult Result() { return std::move(result_); }

 private:
  TOutlineParseResult result_;
  std::vector<std::size_t> path_;  // index of the previous node at each level
  int lineNumber_ = 0;
};

bool TOutlineBuilder::Add(QStringView line) {
  ++lineNumber_;
  qsizetype depthChars = 0;
  while (depthChars < line.size() && (line[depthChars] == u' ' || line[depthChars] == u'\t')) ++depthChars;
  const std::size_t depth = static_cast<std::size_t>(depthChars);
  TOutlineNode node{line.sliced(depthChars).toString(), {}};

  if (path_.empty()) {  // the first line is a top-level node whatever its depth
    result_.Roots.push_back(std::move(node));
    path_.push_back(0);
    return true;
  }
  const std::size_t level = path_.size() - 1;
  if (depth > level + 1) {
    result_.Error = QStringLiteral("Неверный уровень (%1) для элемента \"%2\" в строке %3")
                        .arg(depth)
                        .arg(node.Text)
                        .arg(lineNumber_);
    result_.ErrorLine = lineNumber_;
    return false;
  }
  if (depth == level + 1) {
    std::vector<TOutlineNode>& children = ContainerAt(result_.Roots, path_, level + 1);
    children.push_back(std::move(node));
    path_.push_back(children.size() - 1);
  } else {  // a sibling of the previous node, or of its ancestor at `depth`
    path_.resize(depth + 1);
    std::vector<TOutlineNode>& siblings = ContainerAt(result_.Roots, path_, depth);
    siblings.push_back(std::move(node));
    path_[depth] = siblings.size() - 1;
  }
  return true;
}

}  // namespace

QString DecodeWindows1251(QByteArrayView bytes) {
  // Every byte stands for one character of the Basic Multilingual Plane.
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      t[size_t(b)] = QString::fromStdString(platform::Cp1251ToUtf8(std::string_view(&byte, 1))).at(0).unicode();
    }
    return t;
  }();
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (const char byte : bytes) *out++ = table[static_cast<unsigned char>(byte)];
  return text;
}

std::optional<QByteArray> EncodeWindows1251(const QString& text) {
  std::string bytes;
  if (!platform::Utf8ToCp1251Exact(text.toStdString(), bytes)) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  ForEachLine(text, [&](QStringView line) {
    lines.append(line.toString());
    return true;
  });
  return lines;
}

QString CatalogueAttribute(QStringView line, QStringView attr) {
  const qsizetype at = line.indexOf(attr, 0, Qt::CaseSensitive);
  if (at < 0 || attr.isEmpty()) return {};
  const qsizetype start = at + attr.size() + 2;  // behind the letters and `="`
  if (start > line.size()) return {};
  const qsizetype end = line.indexOf(u'"', start);
  if (end < 0) return {};
  return line.sliced(start, end - start).toString();
}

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
    if (!builder.Add(line)) break;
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
  // The file's bytes live only until they are decoded: one copy of the
  // catalogue in memory.
  QString text;
  {
    const QByteArray bytes = catalogueFile.readAll();
    if (catalogueFile.error() != QFileDevice::NoError) {
      result.Error = QStringLiteral("Ошибка чтения файла %1: %2")
                         .arg(QDir::toNativeSeparators(cataloguePath), catalogueFile.errorString());
      return result;
    }
    catalogueFile.close();
    text = DecodeWindows1251(bytes);
  }

  QFile outlineFile(outlinePath);
  if (!outlineFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    result.Error = QStringLiteral("Не могу создать файл %1: %2")
                       .arg(QDir::toNativeSeparators(outlinePath), outlineFile.errorString());
    return result;
  }

  std::vector<TFolderItem> folders;
  std::vector<TJavaBaseItem> games;
  QByteArray outline;
  auto outlineLine = [&outline](int blanks, const QString& name) {
    if (blanks > 0) outline.append(blanks, ' ');
    outline.append(name.toUtf8());
    outline.append('\n');
  };
  std::optional<QString> baseVersion;
  int depth = 0;
  auto attr = [](QStringView line, const char16_t* name) { return CatalogueAttribute(line, QStringView(name)); };

  ForEachLine(text, [&](QStringView line) {
    if (!line.startsWith(u'<')) return true;
    if (line.startsWith(QLatin1String("<model"))) {
      TFolderItem item;
      item.Name = attr(line, u"name");
      outlineLine(0, item.Name);
      const QString disp = attr(line, u"disp");
      if (disp == QLatin1String("128")) result.Disp = 128;
      if (disp == QLatin1String("160")) result.Disp = 160;
      item.Desc = attr(line, u"desc");
      baseVersion = attr(line, u"vers");
      item.Pic = attr(line, u"pic");
      folders.push_back(std::move(item));
      depth = 0;
    }
    if (line.startsWith(QLatin1String("<folder"))) {
      ++depth;
      TFolderItem item;
      item.Name = attr(line, u"name");
      outlineLine(depth, item.Name);
      item.Desc = attr(line, u"desc");
      item.Pic = attr(line, u"pic");
      folders.push_back(std::move(item));
    }
    if (line.startsWith(QLatin1String("</folder"))) --depth;
    if (line.startsWith(QLatin1String("<game"))) {
      TJavaBaseItem game;
      game.Name = attr(line, u"name");
      outlineLine(depth + 1, game.Name);
      games.push_back(std::move(game));
    }
    // Detail lines belong to the game read last; before the first game
    // there is none and they are skipped.
    if (!games.empty()) {
      TJavaBaseItem& game = games.back();
      if (line.startsWith(QLatin1String("<size"))) game.Size = attr(line, u"size");
      if (line.startsWith(QLatin1String("<file"))) game.File = attr(line, u"file");
      if (line.startsWith(QLatin1String("<screen"))) game.Screen = attr(line, u"screen");
      if (line.startsWith(QLatin1String("<owner"))) game.Owner = attr(line, u"owner");
      if (line.startsWith(QLatin1String("<desc"))) game.Desc = attr(line, u"desc");
    }
    return !line.startsWith(QLatin1String("<end>"));
  });
  text = QString();
  outlineLine(0, kNewsNodeText);

  const bool written = outlineFile.write(outline) == outline.size();
  outlineFile.close();
  if (!written || outlineFile.error() != QFileDevice::NoError) {
    result.Error = QStringLiteral("Ошибка записи файла %1: %2")
                       .arg(QDir::toNativeSeparators(outlinePath), outlineFile.errorString());
    outlineFile.remove();
    return result;
  }
  Folders = std::move(folders);
  Games = std::move(games);
  if (baseVersion) BaseVersion = *baseVersion;

  // The tree is built from the outline file as written.
  QFile reread(outlinePath);
  if (!reread.open(QIODevice::ReadOnly)) {
    result.Error = QStringLiteral("Не могу открыть файл %1: %2")
                       .arg(QDir::toNativeSeparators(outlinePath), reread.errorString());
    return result;
  }
  outline = reread.readAll();
  reread.close();
  TOutlineBuilder builder;
  ForEachLine(QString::fromUtf8(outline), [&](QStringView line) { return builder.Add(line); });
  outline = QByteArray();
  TOutlineParseResult tree = builder.Result();

  result.TreeReplaced = true;
  result.Tree = std::move(tree.Roots);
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
