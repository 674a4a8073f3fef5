// The catalogue: "Javadata.xml" loaded into the tables, its outline file and
// the tree, and the outline parser on its own.
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/core/Catalogue.h"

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
  FUZZ_CHECK(result.Disp == 0 || result.Disp == 128 || result.Disp == 160);
  for (const TJavaBaseItem& game : catalogue.Games) FUZZ_CHECK(catalogue.FindGame(game.Name) != nullptr);

  const QStringList lines = DecodeWindows1251(QByteArrayView(data, qsizetype(size))).split(u'\n');
  const TOutlineParseResult outline = ParseOutline(lines);
  FUZZ_CHECK(outline.Nodes.size() <= size_t(lines.size()));
  FUZZ_CHECK(outline.Error.isEmpty() == (outline.ErrorLine == 0));
  return 0;
}
