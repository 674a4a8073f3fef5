// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/tellurin-catalogue/Builder.h"

#include <zip.h>
#include <zlib.h>

#include <QString>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/Catalogue.h"
#include "games/GameCheck.h"
#include "games/Jar.h"
#include "games/PhoneProfiles.h"
#include "platform/CodePage.h"
#include "tools/tellurin-catalogue/AtOnce.h"
#include "tools/tellurin-catalogue/CatalogueText.h"
#include "tools/tellurin-catalogue/OutputTree.h"
#include "tools/tellurin-catalogue/Pictures.h"

namespace catalogue {

namespace {

constexpr size_t kMaxIconBytes = 1024 * 1024;
constexpr int kDefaultScreen = 128;

std::optional<std::string> ReadFile(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The letters are compared by range, so the locale plays no part and letters outside ASCII fail.
// Ids become GIF file names and lines of dir.lst, so dots, slashes, line ends and empty ids are
// refused.
bool IsPlainId(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// At most five digits reach std::stoi, so it can neither overflow nor throw: "144" gives 144,
// while "", "-5" and "100000" give the fallback.
int Number(const std::string& s, int fallback) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return fallback;
  return std::stoi(s);
}

// Text lines with CR LF ends.
std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // A CR LF pair is one line end: skipping its LF keeps "a\r\nb" from gaining an empty line. A
      // lone CR or LF becomes CR LF as well.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string NewsText(const fs::path& path, std::string& error) {
  auto bytes = ReadFile(path, error);
  if (!bytes) return {};
  if (bytes->substr(0, 3) == "\xEF\xBB\xBF") bytes->erase(0, 3);
  // Bytes that are not valid UTF-8 are taken as code page 1251. Either way the text is UTF-8 while
  // its line ends are set, and code page 1251 when returned.
  const std::string utf8 = platform::Utf8Valid(*bytes) ? *bytes : platform::Cp1251ToUtf8(*bytes);
  return platform::Utf8ToCp1251(CrLf(utf8));
}

// A zip archive holding the catalogue, made in a work file beside it.
std::optional<std::string> CatalogueArchive(const fs::path& out, const std::string& xml, std::string& error) {
  const fs::path work = out / ".Javadata.zip.build";
  std::error_code ec;
  fs::remove(work, ec);
  int code = 0;
  zip_t* z = zip_open(work.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  bool ok = z != nullptr;
  if (ok) {
    // The last argument, 0, leaves the buffer with the caller: libzip does not free it and reads
    // it when zip_close writes the archive, so xml has to stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
    ok = src && zip_file_add(z, "Javadata.xml", src, 0) >= 0;
    // A successful zip_file_add hands the source over to the archive, so it is freed here only
    // when that step failed.
    if (!ok) zip_source_free(src);
    ok = ok ? zip_close(z) == 0 : (zip_discard(z), false);
  }
  std::optional<std::string> bytes;
  if (ok) bytes = ReadFile(work, error);
  if (!ok) error = "cannot make the catalogue archive in " + out.string();
  fs::remove(work, ec);
  return bytes;
}

struct TModel {
  std::string Name;
  int Width = kDefaultScreen, Height = kDefaultScreen;
};

// What a game's entry needs that takes time and depends on nothing but its
// own files: worked out for all games at once before the catalogue is put
// together in order.
struct TPrepared {
  games::TGameCheck Check;
  TGameText Text;
  TOutputTree::TCopyLook Jad, Jar;
  std::string ShotSignature;
  std::string NameProblem;
  bool ShotMade = false;  // the tree needs the screenshot: Shot holds it
  std::optional<std::string> Shot;
  std::string ShotError;
};

// One build, made by a single call of Run. Prepare first fills prepared_ on several threads; then
// one thread walks the models in order, and each accepted game goes to tree_ as files and to text_
// as an entry. A refused game, folder or picture is put in the report and the walk goes on.
class TBuild {
 public:
  TBuild(const fs::path& src, const fs::path& out, TBuildReport& report)
      : src_(src), out_(out), tree_(out), report_(report) {}

  void Run() {
    // prepared_ and files_ hold pointers to the games inside source, so its folders and games must
    // not be moved, added or removed until Run is done.
    TSourceTree source = ScanSource(src_);
    report_.Skipped = source.Skipped;
    // This has to come before the models: NewestDate and Game fetch their results with
    // prepared_.at, which throws for a game that was not prepared.
    Prepare(source);
    for (const fs::path& p : source.Pictures) {
      const std::string id = p.stem().string();
      if (!IsPlainId(id)) {
        Skip(p, "a folder picture's name must be plain letters, digits, '_' or '-'");
        continue;
      }
      Picture(p, id, {"", kDefaultScreen, kDefaultScreen});
    }
    for (const TSourceFolder& m : source.Models) Model(m);

    std::string error;
    std::string news = source.News ? NewsText(*source.News, error) : std::string();
    if (!error.empty()) Note(error);
    Put("Base/news.new", news);
    std::string list;
    // The list is made after the models, as their pictures add ids too. The set yields sorted ids
    // without repeats: b, a and b again give the lines a, b and <end>.
    for (const std::string& id : pictures_) list += id + "\r\n";
    Put("Base/dir/dir.lst", list + "<end>\r\n");
    const std::string xml = text_.Bytes();
    // The signature rests on the XML alone, by its length and CRC, so equal text gives an equal
    // signature from one build to the next.
    const std::string signature = "zip:" + std::to_string(xml.size()) + ":" + Hex32(Crc(xml));
    if (!tree_.PutMade(
            "Javadata.zip", signature, [&](std::string& e) { return CatalogueArchive(out_, xml, e); }, error))
      report_.Error = error;
    // A build that failed leaves the old tree as it was.
    if (report_.Error.empty() && !tree_.Finish(error)) report_.Error = error;
    for (const std::string& n : text_.Notes) Note(n);
    report_.Written = tree_.Written();
    report_.Removed = tree_.Removed();
    report_.Unchanged = tree_.Unchanged();
  }

 private:
  std::string Rel(const fs::path& p) const { return fs::relative(p, src_).string(); }
  void Skip(const fs::path& p, const std::string& why) { report_.Skipped.push_back({Rel(p), why}); }
  void Note(const std::string& n) { report_.Notes.push_back(n); }
  // A failure here does not stop the walk, but it sets report_.Error, and Run then leaves out
  // tree_.Finish.
  void Put(const std::string& rel, const std::string& bytes) {
    std::string error;
    if (!tree_.Put(rel, bytes, error)) report_.Error = error;
  }

  // Base/dir/<id>.gif from a picture file; true when it is there.
  bool Picture(const fs::path& p, const std::string& id, const TModel& m) {
    std::string error;
    const std::string rel = "Base/dir/" + id + ".gif";
    const std::string signature = "pic:" + FileStamp(p) + ":" + Size(m) + ":" + p.string();
    auto make = [&](std::string& e) { return MakeGifOf(p, m, e); };
    if (!tree_.PutMade(rel, signature, make, error)) {
      Skip(p, error);
      return false;
    }
    pictures_.insert(id);
    return true;
  }

  static std::string Size(const TModel& m) {
    return std::to_string(m.Width) + "x" + std::to_string(m.Height);
  }

  // The picture name of a model or folder: its Pic line, else its own name
  // when that is plain, else one made from its path.
  std::string PictureOf(const TSourceFolder& f, const TModel& m) {
    auto given = f.Meta.find("Pic");
    std::string id = given != f.Meta.end() ? given->second : f.Name;
    // A name with a space or a Cyrillic letter, for example, becomes "dir" and eight hex digits.
    // The CRC is taken of the path relative to the source, so the id stays the same when the whole
    // source is moved.
    if (!IsPlainId(id)) id = "dir" + Hex32(Crc(Rel(f.Dir)));
    if (f.Picture && !Picture(*f.Picture, id, m)) return {};
    // A Pic line without a picture file still gives its id, which lets a folder name a picture
    // made elsewhere, such as one from source.Pictures. With neither there is no picture.
    return f.Picture || given != f.Meta.end() ? id : std::string();
  }

  static std::string Meta(const TSourceFolder& f, const char* key) {
    auto it = f.Meta.find(key);
    return it == f.Meta.end() ? std::string() : it->second;
  }

  // The screen of a model's folder: its profile's, the height as Disp says.
  static TModel ModelOf(const TSourceFolder& f) {
    TModel m{f.Name, kDefaultScreen, kDefaultScreen};
    if (auto profile = games::FindPhoneProfile(f.Name)) {
      m.Width = profile->ScreenWidth;
      m.Height = profile->ScreenHeight;
    }
    // Disp changes the height alone: "144" makes it 144, and text that is not a number leaves it.
    // Without a Disp line the height goes out as text and comes back unchanged.
    m.Height = Number(Disp(f, m), m.Height);
    return m;
  }

  static std::string Disp(const TSourceFolder& f, const TModel& m) {
    return Meta(f, "Disp").empty() ? std::to_string(m.Height) : Meta(f, "Disp");
  }

  void Prepare(const TSourceTree& source) {
    std::vector<std::pair<const TSourceGame*, TModel>> games;
    for (const TSourceFolder& model : source.Models) {
      const TModel m = ModelOf(model);
      std::vector<const TSourceFolder*> todo = {&model};
      while (!todo.empty()) {
        const TSourceFolder* cur = todo.back();
        todo.pop_back();
        for (const TSourceGame& g : cur->Games) games.emplace_back(&g, m);
        for (const TSourceFolder& sub : cur->Folders) todo.push_back(&sub);
      }
    }
    // Every entry is made before the threads start. The workers then only look entries up, so the
    // map does not change shape under them, and each call writes to its own game's entry.
    for (const auto& [g, m] : games) prepared_[g];
    ForEachAtOnce(games.size(), [&](size_t i) {
      const auto& [g, m] = games[i];
      TPrepared& p = prepared_.at(g);
      p.NameProblem = NameProblem(*g);
      p.Check = games::CheckGame(g->Jad.string(), g->Jar.string(), m.Name, g->File);
      if (g->Text) p.Text = ReadGameText(*g->Text);
      // LookAtCopy and NeedsMaking are called on the one tree_ from several threads at once and
      // have to stay fit for that. The calls that put files into the tree come later, from one
      // thread.
      p.Jad = tree_.LookAtCopy(GameRel(*g, ".jad"), g->Jad);
      p.Jar = tree_.LookAtCopy(GameRel(*g, ".jar"), g->Jar);
      if (g->Screenshot) p.ShotSignature = ShotSignature(*g->Screenshot, m);
      if (g->Screenshot && tree_.NeedsMaking(ShotRel(*g), p.ShotSignature)) {
        p.ShotMade = true;
        p.Shot = MakeGifOf(*g->Screenshot, m, p.ShotError);
      }
    });
  }

  static std::string GameRel(const TSourceGame& g, const char* ext) { return "Base/games/" + g.File + ext; }
  static std::string ShotRel(const TSourceGame& g) { return "Base/screen/" + g.File + ".gif"; }
  // The stamp, the screen size and the path all go in, so a change to one of them changes the
  // signature. The prefix keeps it apart from that of an icon, which can stand at the same place
  // in the tree.
  static std::string ShotSignature(const fs::path& shot, const TModel& m) {
    return "shot:" + FileStamp(shot) + ":" + Size(m) + ":" + shot.string();
  }
  static std::optional<std::string> MakeGifOf(const fs::path& picture, const TModel& m, std::string& error) {
    auto bytes = ReadFile(picture, error);
    return bytes ? MakeGif(*bytes, m.Width, m.Height, error) : std::nullopt;
  }

  void Model(const TSourceFolder& f) {
    if (!games::FindPhoneProfile(f.Name))
      Note("model " + f.Name + " is not one the checks know: its games' profiles are not checked");
    const TModel m = ModelOf(f);
    const std::string disp = Disp(f, m);
    std::string version = Meta(f, "Version");
    if (version.empty()) version = NewestDate(f);
    // PictureOf runs before text_.Model is entered, so the GIF may be made even for a model that
    // is then refused. A refused model takes its games with it, as Contents is not reached.
    const std::string problem = text_.Model(f.Name, disp, Meta(f, "Desc"), version, PictureOf(f, m));
    if (!problem.empty()) {
      Skip(f.Dir, problem);
      return;
    }
    Contents(f, m);
  }

  void Folder(const TSourceFolder& f, const TModel& m) {
    const std::string problem = text_.OpenFolder(f.Name, Meta(f, "Desc"), PictureOf(f, m));
    if (!problem.empty()) {
      Skip(f.Dir, problem);
      return;
    }
    Contents(f, m);
    // This pairs with an OpenFolder that succeeded; a refused folder has returned above without a
    // close.
    text_.CloseFolder();
  }

  void Contents(const TSourceFolder& f, const TModel& m) {
    for (const TSourceGame& g : f.Games) Game(g, m);
    for (const TSourceFolder& sub : f.Folders) Folder(sub, m);
  }

  // The date of the newest game file under a model, "yyyy.mm.dd".
  std::string NewestDate(const TSourceFolder& f) const {
    // It stays 0 for a model without game files, which gives 1970.01.01. Games that are refused
    // later count too. The date is in UTC, so it does not depend on the machine's time zone.
    std::time_t newest = 0;
    std::vector<const TSourceFolder*> todo = {&f};
    while (!todo.empty()) {
      const TSourceFolder* cur = todo.back();
      todo.pop_back();
      for (const TSourceGame& g : cur->Games)
        for (const auto* look : {&prepared_.at(&g).Jad, &prepared_.at(&g).Jar})
          if (!look->Stamp.empty()) newest = std::max(newest, look->Stat.st_mtim.tv_sec);
      for (const TSourceFolder& sub : cur->Folders) todo.push_back(&sub);
    }
    std::tm tm{};
    gmtime_r(&newest, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
    return buf;
  }

  // Why a game's file name cannot be used, or "".
  static std::string NameProblem(const TSourceGame& g) {
    if (auto p = games::PhoneNameProblem(g.File)) return games::DescribeProblem(*p);
    std::string cp1251;
    if (!IsSafeCatalogueFileName(QString::fromUtf8(g.File)) || g.File.find('"') != std::string::npos ||
        !platform::Utf8ToCp1251Exact(g.File, cp1251))
      return "the file name " + g.File + " cannot stand in the catalogue";
    return {};
  }

  // Why a game's file name is taken by another game, or "".
  std::string TakenProblem(const TSourceGame& g) {
    auto taken = files_.find(g.File);
    if (taken == files_.end()) return {};
    std::string e;
    if (ReadFile(taken->second->Jad, e) == ReadFile(g.Jad, e) &&
        ReadFile(taken->second->Jar, e) == ReadFile(g.Jar, e))
      return {};  // the same game in two places: the first one's files serve both
    return "the file name " + g.File + " is taken by " + Rel(taken->second->Jad);
  }

  void Game(const TSourceGame& g, const TModel& m) {
    const TPrepared& prepared = prepared_.at(&g);
    if (!prepared.NameProblem.empty()) {
      Skip(g.Jad, prepared.NameProblem);
      return;
    }
    const games::TGameCheck& check = prepared.Check;
    if (!check.Passed()) {
      std::string why;
      for (const games::TProblem& p : check.Problems)
        why += (why.empty() ? "" : "; ") + games::DescribeProblem(p);
      Skip(g.Jad, why);
      return;
    }
    if (const std::string problem = TakenProblem(g); !problem.empty()) {
      Skip(g.Jad, problem);
      return;
    }
    std::string error;
    // The same game found in a second folder passes TakenProblem and gets an entry of its own
    // there, but its files are not put in again.
    if (!files_.count(g.File)) {
      if (!tree_.PutCopy(GameRel(g, ".jad"), prepared.Jad, error) ||
          !tree_.PutCopy(GameRel(g, ".jar"), prepared.Jar, error)) {
        Skip(g.Jad, error);
        return;
      }
      // The name is taken only after both copies went in, so a game whose copying failed does not
      // block a later one of the same name.
      files_.emplace(g.File, &g);
    }
    const games::TGameFacts facts = check.Facts();
    const TGameText& text = prepared.Text;
    TCatalogueGame entry;
    entry.Name = !text.Name.empty() ? text.Name : !facts.Name.empty() ? facts.Name : g.File;
    entry.Size = std::to_string(prepared.Jar.Stat.st_size);
    entry.File = g.File;
    entry.Screen = Screenshot(g, prepared, m);
    entry.Owner = !text.Owner.empty() ? text.Owner : facts.Vendor;
    entry.Desc = !text.Description.empty() ? text.Description : facts.Description;
    text_.Game(entry);
    ++report_.Games;
  }

  // Base/screen/<file>.gif from the screenshot beside the game, else from
  // the MIDlet's icon in the .jar; its name, or "" when there is neither.
  std::string Screenshot(const TSourceGame& g, const TPrepared& prepared, const TModel& m) {
    std::string name = g.File + ".gif";
    const std::string rel = ShotRel(g);
    std::string error;
    if (g.Screenshot) {
      // Whether the tree needs it was found with the game's checks.
      if (!prepared.ShotMade) {
        // Prepare found nothing to make, so prepared.Shot is empty and PutMade would have no
        // picture to hand over.
        tree_.KeepMade(rel, prepared.ShotSignature);
        return name;
      }
      auto made = [&](std::string& e) {
        e = prepared.ShotError;
        return prepared.Shot;
      };
      if (tree_.PutMade(rel, prepared.ShotSignature, made, error)) return name;
      // A screenshot that cannot be used is reported, and the icon is tried in its place.
      Skip(*g.Screenshot, error);
    }
    const games::TGameCheck& check = prepared.Check;
    std::string icon = check.Facts().Icon;
    if (icon.empty() && check.Manifest)
      for (const games::TMidletEntry& midlet : check.Manifest->Midlets())
        if (!midlet.Icon.empty()) {
          icon = midlet.Icon;
          break;
        }
    if (icon.empty()) {
      Note(Rel(g.Jad) + ": no screenshot and no icon");
      return {};
    }
    // Members of a .jar are stored without a leading slash, so "/icon.png" has to be asked for as
    // "icon.png".
    if (icon.front() == '/') icon.erase(0, 1);
    const fs::path jar = g.Jar;
    auto make = [&](std::string& e) -> std::optional<std::string> {
      auto bytes = games::ReadJarMember(jar.string(), icon, kMaxIconBytes, e);
      if (!bytes) return std::nullopt;
      // Only PNG, as MIDlet icons are: a game's bytes choose no other reader.
      if (bytes->rfind("\x89PNG\r\n\x1a\n", 0) != 0) {
        e = icon + " in " + jar.string() + " is not a PNG picture";
        return std::nullopt;
      }
      return MakeGif(*bytes, m.Width, m.Height, e);
    };
    // The jar's stamp stands for the icon's content, so the signature is known without unpacking
    // the jar. A failure here costs the game its picture but not its entry.
    if (tree_.PutMade(rel, "icon:" + prepared.Jar.Stamp + ":" + Size(m) + ":" + icon, make, error))
      return name;
    Note(Rel(g.Jad) + ": no screenshot: " + error);
    return {};
  }

  fs::path src_, out_;
  TOutputTree tree_;
  TBuildReport& report_;
  TCatalogueText text_;
  std::set<std::string> pictures_;
  std::map<std::string, const TSourceGame*> files_;
  std::map<const TSourceGame*, TPrepared> prepared_;
};

}  // namespace

TBuildReport BuildCatalogue(const fs::path& src, const fs::path& out) {
  TBuildReport report;
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    report.Error = "no such folder: " + src.string();
    return report;
  }
  // weakly_canonical resolves links and ".." and accepts an output folder that does not exist yet,
  // so two spellings of one place compare equal.
  const fs::path a = fs::weakly_canonical(src, ec), b = fs::weakly_canonical(out, ec);
  // The paths are compared part by part: /a/b/c is inside /a/b because the outer path runs out
  // first, while /a/bc is not, as bc differs from b. A path counts as inside itself, so equal
  // folders are refused too.
  auto inside = [](const fs::path& inner, const fs::path& outer) {
    auto r = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return r.first == outer.end();
  };
  if (inside(a, b) || inside(b, a)) {
    report.Error = "the source and the output folder must not lie inside each other";
    return report;
  }
  fs::create_directories(out, ec);
  if (ec) {
    report.Error = "cannot make " + out.string() + ": " + ec.message();
    return report;
  }
  TBuild(src, out, report).Run();
  return report;
}

}  // namespace catalogue
