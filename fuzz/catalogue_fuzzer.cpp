// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue: "Javadata.xml" loaded into the tables, its outline file and
// the tree, and the outline parser on its own.
//
// So that a short input reaches catalogues as large and deep as an update
// server may send, two escapes expand it before it is written:
//   0x01 E    (at the start of a line) the line before it, 2^E more times;
//   0x02 E c                          the byte c, 2^E times;
// E is the byte taken modulo 24.  Sizes so spread evenly over their orders
// of magnitude: most inputs stay small and quick, some reach nesting and
// values far past their limits.  The whole stays within 1 MiB, a hundred
// thousand entries and more; the limits on the file's size and on the
// count of entries are the unit test's, whose files take seconds here.
#include <QDir>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Catalogue.h"
#include "fuzz/FuzzSupport.h"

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

constexpr size_t kMaxExpanded = 1024 * 1024;

size_t Count(char exponent) { return size_t(1) << (uint8_t(exponent) % 24); }

std::string Expand(std::string_view in) {
  std::string out;
  size_t lineStart = 0;  // in out: where the current line began
  std::string previous;  // the line before it, with its break
  for (size_t i = 0; i < in.size() && out.size() < kMaxExpanded; ++i) {
    const char c = in[i];
    if (c == '\x01' && out.size() == lineStart && i + 1 < in.size()) {
      for (size_t n = Count(in[i + 1]); n > 0 && !previous.empty() && out.size() < kMaxExpanded; --n)
        out += previous;
      lineStart = out.size();
      i += 1;
    } else if (c == '\x02' && i + 2 < in.size()) {
      out.append(std::min(Count(in[i + 1]), kMaxExpanded - out.size()), in[i + 2]);
      i += 2;
    } else {
      out += c;
      if (c == '\n') {
        previous.assign(out, lineStart, std::string::npos);
        lineStart = out.size();
      }
    }
  }
  if (out.size() > kMaxExpanded) out.resize(kMaxExpanded);
  return out;
}

// Nothing read goes beyond the limits.
bool WithinLimits(const TCatalogue& c, const TOutline& tree) {
  if (qint64(c.Folders.size()) + qint64(c.Games.size()) > CatalogueLimit::kEntries) return false;
  for (const TOutlineNode& n : tree)
    if (n.Level > CatalogueLimit::kDepth + 1) return false;
  auto fits = [](const QString& v) { return v.size() <= CatalogueLimit::kValueBytes; };
  for (const TFolderItem& f : c.Folders)
    if (!fits(f.Name) || !fits(f.Desc) || !fits(f.Pic)) return false;
  for (const TJavaBaseItem& g : c.Games)
    if (!fits(g.Name) || !fits(g.Size) || !fits(g.File) || !fits(g.Screen) || !fits(g.Desc) || !fits(g.Owner))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::fs::path folder = fuzz::ScratchDir() / "program";
  const std::string text = Expand(fuzz::AsText(data, size));
  fuzz::fs::remove_all(folder);
  fuzz::fs::create_directories(folder);
  fuzz::WriteBytes(folder / "Javadata.xml", text);

  TCatalogue catalogue;
  const TCatalogueLoadResult result = catalogue.Load(QString::fromStdString(folder.string()));
  // A refused catalogue leaves everything as it was: here, empty.
  if (!result.TreeReplaced)
    FUZZ_CHECK(catalogue.Folders.empty() && catalogue.Games.empty() && result.Tree.empty());
  FUZZ_CHECK(WithinLimits(catalogue, result.Tree));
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
