// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/SourceTree.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include "games/Descriptor.h"
#include "platform/CodePage.h"
#include "tools/tellurin-catalogue/AtOnce.h"

namespace catalogue {

namespace {

// Turns a folder tree on disk into the TSourceTree the builder works from, and reads the text
// files that lie beside games. ScanSource lists the top entries and gives each its own TScanner
// through ForEachAtOnce; a folder there becomes a model, and TScanner::Folder walks it by
// recursion. What fits nowhere goes into a list of skipped paths with a reason, so a bad file does
// not stop the scan. Extensions and fixed names are compared in lower case. ReadGameText stands
// apart, for a .txt that a scan has already paired with a game.
constexpr std::array<std::string_view, 13> kPictureExtensions = {".gif",  ".png", ".jpg",  ".jpeg", ".bmp",
                                                                 ".webp", ".tif", ".tiff", ".pcx",  ".ppm",
                                                                 ".pgm",  ".pbm", ".xpm"};

constexpr size_t kMaxTextBytes = 256 * 1024;

std::string Lower(const fs::path& p) { return platform::Utf8Lower(p.string()); }

// Reads at most kMaxTextBytes and gives back UTF-8. A file whose size cannot be had yields "":
// file_size then returns the largest uintmax_t, which the + 1 wraps to 0, so the buffer is empty.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  std::string bytes(std::min<uintmax_t>(fs::file_size(path, ec) + 1, kMaxTextBytes), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  // The byte order mark has to go, or a "Name:" behind it would not be found at position 0.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.erase(0, 3);
  return platform::Utf8Valid(bytes) ? bytes : platform::Cp1251ToUtf8(bytes);
}

// directory_iterator promises no order, hence the sort. A folder that cannot be opened gives an
// empty list, as the error goes into ec and is not thrown.
std::vector<fs::directory_entry> SortedEntries(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().front() != '.') entries.push_back(e);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

class TScanner {
 public:
  TScanner(const fs::path& src, std::vector<TSkipped>& skipped) : src_(src), skipped_(skipped) {}

  // Two passes over the same entries: the first builds a game around each .jad and marks its files
  // as used, the second sorts out what no game took. Games thus have first claim: beside
  // folder.jad and folder.jar, folder.txt is that game's text and not the folder's.
  TSourceFolder Folder(const fs::directory_entry& dirEntry) {
    TSourceFolder f;
    f.Dir = dirEntry.path();
    f.Name = f.Dir.filename().string();
    const auto entries = SortedEntries(f.Dir);
    std::map<std::string, fs::path> byName;  // lowered file name -> path
    // Of names that differ just in case the later in byte order stays: "A.JAR" sorts before
    // "a.jar", so a.jar is found.
    for (const auto& e : entries)
      if (!e.is_directory()) byName[Lower(e.path().filename())] = e.path();
    std::set<fs::path> used;  // a set: folders hold thousands of files
    for (const auto& e : entries) {
      const fs::path& p = e.path();
      if (e.is_directory()) {
        f.Folders.push_back(Folder(e));
        continue;
      }
      const std::string ext = Lower(p.extension());
      if (ext != ".jad") continue;
      TSourceGame g;
      g.File = p.stem().string();
      g.Jad = p;
      const std::string base = Lower(p.stem());
      auto jar = byName.find(base + ".jar");
      if (jar == byName.end()) {
        Skip(p, "no .jar beside it");
        // Marked although skipped, or the second pass would report the same .jad again.
        used.insert(p);
        continue;
      }
      g.Jar = jar->second;
      if (auto text = byName.find(base + ".txt"); text != byName.end()) g.Text = text->second;
      // The order of kPictureExtensions decides here: with good.gif and good.png the .gif is
      // taken, and the second pass reports good.png.
      for (std::string_view pic : kPictureExtensions)
        if (auto shot = byName.find(base + std::string(pic)); shot != byName.end() && !g.Screenshot)
          g.Screenshot = shot->second;
      for (const auto& p2 :
           {std::optional<fs::path>(g.Jad), std::optional<fs::path>(g.Jar), g.Text, g.Screenshot})
        if (p2) used.insert(*p2);
      f.Games.push_back(std::move(g));
    }
    for (const auto& e : entries) {
      const fs::path& p = e.path();
      if (e.is_directory() || used.count(p)) continue;
      const std::string stem = Lower(p.stem());
      if (Lower(p.filename()) == "folder.txt") {
        ReadMeta(p, f.Meta);
      } else if (stem == "folder" && IsPictureFile(p) && !f.Picture) {
        // Here byte order decides; a second folder picture falls through to the last branch.
        f.Picture = p;
      } else if (Lower(p.extension()) == ".jar") {
        Skip(p, "no .jad beside it");
      } else {
        Skip(p, "not a game, a picture of one or its text");
      }
    }
    return f;
  }

  void Skip(const fs::path& p, std::string reason) {
    skipped_.push_back({fs::relative(p, src_).string(), std::move(reason)});
  }

 private:
  void ReadMeta(const fs::path& p, std::map<std::string, std::string>& meta) {
    games::TDescriptorResult r = games::ParseDescriptor(ReadText(p), games::TDescriptorKind::Jad);
    if (!r.Descriptor) {
      Skip(p, r.Error);
      return;
    }
    for (const auto& [k, v] : r.Descriptor->Attributes) meta[k] = v;
  }

  const fs::path& src_;
  std::vector<TSkipped>& skipped_;
};

}  // namespace

bool IsPictureFile(const fs::path& path) {
  const std::string ext = Lower(path.extension());
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), ext) != kPictureExtensions.end();
}

TSourceTree ScanSource(const fs::path& src) {
  TSourceTree tree;
  const auto entries = SortedEntries(src);
  // The models are scanned at once, each with its own list of what it
  // skipped; the lists are joined in the order of the entries.
  std::vector<std::vector<TSkipped>> skipped(entries.size());
  // Sized up front, so each call writes its own slot and needs no lock. A slot stays empty when
  // the entry is not a folder.
  std::vector<std::optional<TSourceFolder>> models(entries.size());
  ForEachAtOnce(entries.size(), [&](size_t i) {
    TScanner scanner(src, skipped[i]);
    const fs::path& p = entries[i].path();
    if (entries[i].is_directory())
      models[i] = scanner.Folder(entries[i]);
    else if (Lower(p.filename()) != "news.txt" && !IsPictureFile(p))
      scanner.Skip(p, "not news, a picture or a model folder");
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    const fs::path& p = entries[i].path();
    if (models[i])
      tree.Models.push_back(std::move(*models[i]));
    else if (Lower(p.filename()) == "news.txt")
      tree.News = p;
    else if (IsPictureFile(p))
      tree.Pictures.push_back(p);
    tree.Skipped.insert(tree.Skipped.end(), skipped[i].begin(), skipped[i].end());
  }
  return tree;
}

// The first line that is neither Name: nor Owner: ends the header, so a later "Name:" is
// description. The values keep the space after the colon: "Name: Good" gives " Good".
TGameText ReadGameText(const fs::path& path) {
  TGameText t;
  const std::string text = ReadText(path);
  std::istringstream in(text);
  std::string line, description;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      if (line.rfind("Name:", 0) == 0) {
        t.Name = line.substr(5);
        continue;
      }
      if (line.rfind("Owner:", 0) == 0) {
        t.Owner = line.substr(6);
        continue;
      }
      header = false;
      if (line.empty() && (!t.Name.empty() || !t.Owner.empty())) continue;  // the blank line after the header
    }
    // Lines are joined by a space: "a" and "b" give "a b", and a blank line between them gives two
    // spaces.
    description += (description.empty() ? "" : " ") + line;
  }
  t.Description = description;
  return t;
}

}  // namespace catalogue
