#include "app/core/Catalogue.h"

#include <QDir>
#include <QFile>

#include <string>

#include "platform/CodePage.h"

namespace {

QString Blanks(int count) { return count > 0 ? QString(count, u' ') : QString(); }

// The container that receives a node at depth `level` along `path`.
std::vector<TOutlineNode>& ContainerAt(std::vector<TOutlineNode>& roots,
                                       const std::vector<std::size_t>& path, std::size_t level) {
  std::vector<TOutlineNode>* container = &roots;
  for (std::size_t k = 0; k < level; ++k) container = &(*container)[path[k]].Children;
  return *container;
}

}  // namespace

QString DecodeWindows1251(QByteArrayView bytes) {
  return QString::fromStdString(
      platform::Cp1251ToUtf8(std::string_view(bytes.data(), static_cast<size_t>(bytes.size()))));
}

std::optional<QByteArray> EncodeWindows1251(const QString& text) {
  std::string bytes;
  if (!platform::Utf8ToCp1251Exact(text.toStdString(), bytes)) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

QString CatalogueAttribute(const QString& line, const QString& attr) {
  const qsizetype at = line.indexOf(attr, 0, Qt::CaseSensitive);
  if (at < 0 || attr.isEmpty()) return {};
  const qsizetype start = at + attr.size() + 2;  // behind the letters and `="`
  if (start > line.size()) return {};
  const qsizetype end = line.indexOf(u'"', start);
  if (end < 0) return {};
  return line.mid(start, end - start);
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
  TOutlineParseResult result;
  std::vector<std::size_t> path;  // index of the previous node at each level
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    qsizetype depthChars = 0;
    while (depthChars < line.size() && (line[depthChars] == u' ' || line[depthChars] == u'\t'))
      ++depthChars;
    const std::size_t depth = static_cast<std::size_t>(depthChars);
    TOutlineNode node{line.mid(depthChars), {}};

    if (path.empty()) {  // the first line is a top-level node whatever its depth
      result.Roots.push_back(std::move(node));
      path.push_back(0);
      continue;
    }
    const std::size_t level = path.size() - 1;
    if (depth > level + 1) {
      result.Error = QStringLiteral("Неверный уровень (%1) для элемента \"%2\" в строке %3")
                         .arg(depth)
                         .arg(node.Text)
                         .arg(i + 1);
      result.ErrorLine = static_cast<int>(i + 1);
      return result;
    }
    if (depth == level + 1) {
      std::vector<TOutlineNode>& children = ContainerAt(result.Roots, path, level + 1);
      children.push_back(std::move(node));
      path.push_back(children.size() - 1);
    } else {  // a sibling of the previous node, or of its ancestor at `depth`
      path.resize(depth + 1);
      std::vector<TOutlineNode>& siblings = ContainerAt(result.Roots, path, depth);
      siblings.push_back(std::move(node));
      path[depth] = siblings.size() - 1;
    }
  }
  return result;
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
  const QByteArray bytes = catalogueFile.readAll();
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

  std::vector<TFolderItem> folders;
  std::vector<TJavaBaseItem> games;
  QStringList outline;
  std::optional<QString> baseVersion;
  int depth = 0;
  auto attr = [](const QString& line, const char* name) {
    return CatalogueAttribute(line, QString::fromLatin1(name));
  };

  const QStringList lines = SplitLines(DecodeWindows1251(bytes));
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("<model"))) {
      TFolderItem item;
      item.Name = attr(line, "name");
      outline.append(item.Name);
      const QString disp = attr(line, "disp");
      if (disp == QLatin1String("128")) result.Disp = 128;
      if (disp == QLatin1String("160")) result.Disp = 160;
      item.Desc = attr(line, "desc");
      baseVersion = attr(line, "vers");
      item.Pic = attr(line, "pic");
      folders.push_back(std::move(item));
      depth = 0;
    }
    if (line.startsWith(QLatin1String("<folder"))) {
      ++depth;
      TFolderItem item;
      item.Name = attr(line, "name");
      outline.append(Blanks(depth) + item.Name);
      item.Desc = attr(line, "desc");
      item.Pic = attr(line, "pic");
      folders.push_back(std::move(item));
    }
    if (line.startsWith(QLatin1String("</folder"))) --depth;
    if (line.startsWith(QLatin1String("<game"))) {
      TJavaBaseItem game;
      game.Name = attr(line, "name");
      outline.append(Blanks(depth + 1) + game.Name);
      games.push_back(std::move(game));
    }
    // Detail lines belong to the game read last; before the first game
    // there is none and they are skipped.
    if (!games.empty()) {
      TJavaBaseItem& game = games.back();
      if (line.startsWith(QLatin1String("<size"))) game.Size = attr(line, "size");
      if (line.startsWith(QLatin1String("<file"))) game.File = attr(line, "file");
      if (line.startsWith(QLatin1String("<screen"))) game.Screen = attr(line, "screen");
      if (line.startsWith(QLatin1String("<owner"))) game.Owner = attr(line, "owner");
      if (line.startsWith(QLatin1String("<desc"))) game.Desc = attr(line, "desc");
    }
    if (line.startsWith(QLatin1String("<end>"))) break;
  }
  outline.append(kNewsNodeText);

  QByteArray outlineBytes = outline.join(u'\n').toUtf8();
  outlineBytes.append('\n');
  const bool written = outlineFile.write(outlineBytes) == outlineBytes.size();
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
  TOutlineParseResult tree = ParseOutline(SplitLines(QString::fromUtf8(reread.readAll())));
  reread.close();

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
