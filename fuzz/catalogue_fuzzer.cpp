// The catalogue: "Javadata.xml" loaded into the tables, its outline file and
// the tree, and the outline parser on its own.
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Catalogue.h"

namespace {

// A preorder list starts at the top and goes at most one level down a step.
bool WellFormed(const TOutline& nodes) {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Level < 0 || nodes[i].Level > (i == 0 ? 0 : nodes[i - 1].Level + 1)) return false;
  return true;
}

bool SameTree(const TOutline& a, const TOutline& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Level != b[i].Level || a[i].Text != b[i].Text) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::fs::path folder = fuzz::ScratchDir() / "program";
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::fs::remove_all(folder);
  fuzz::fs::create_directories(folder);
  fuzz::WriteBytes(folder / "Javadata.xml", text);

  TCatalogue catalogue;
  const TCatalogueLoadResult result = catalogue.Load(QString::fromStdString(folder.string()));
  // The outline is left behind only when it was rejected.
  const std::vector<std::string> left = fuzz::FolderNames(folder);
  if (result.Error.isEmpty() || !result.TreeReplaced)
    FUZZ_CHECK(left == std::vector<std::string>{"Javadata.xml"});
  FUZZ_CHECK(WellFormed(result.Tree));
  // A kept outline gives, read back as a file, the tree the load built.
  if (!result.Error.isEmpty() && result.TreeReplaced) {
    const std::string kept = fuzz::ReadBytes(folder / "javabase.tmp");
    QStringList keptLines = QString::fromUtf8(kept.data(), qsizetype(kept.size())).split(u'\n');
    keptLines.removeLast();  // behind the final line break
    FUZZ_CHECK(SameTree(ParseOutline(keptLines).Nodes, result.Tree));
  }
  FUZZ_CHECK(result.Disp == 0 || result.Disp == 128 || result.Disp == 160);
  for (const TJavaBaseItem& game : catalogue.Games) FUZZ_CHECK(catalogue.FindGame(game.Name) != nullptr);

  const QStringList lines = DecodeWindows1251(QByteArrayView(data, qsizetype(size))).split(u'\n');
  const TOutlineParseResult outline = ParseOutline(lines);
  FUZZ_CHECK(outline.Nodes.size() <= size_t(lines.size()));
  FUZZ_CHECK(WellFormed(outline.Nodes));
  FUZZ_CHECK(outline.Error.isEmpty() == (outline.ErrorLine == 0));
  return 0;
}
