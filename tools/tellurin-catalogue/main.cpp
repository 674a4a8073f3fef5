// tellurin-catalogue: makes an update server's tree for Tellurin from a
// folder of games.
#include <cstdio>
#include <cstring>
#include <string>

#include "Builder.h"
#include "Pictures.h"
#include "host/ExitCodes.h"

using enum host::ExitCode;

namespace {

constexpr const char* kUsage =
    "Usage: tellurin-catalogue [-q] SRC OUT\n"
    "\n"
    "Makes OUT the tree an update server gives Tellurin, from the games in SRC:\n"
    "  SRC/news.txt                 the news (UTF-8)\n"
    "  SRC/<name>.png|gif|jpg...    pictures for the folder-picture list\n"
    "  SRC/<model>/                 one folder per phone model (SGH-X100, ...)\n"
    "  .../<folder>/                folders of games, folders inside them\n"
    "  .../folder.txt               Desc:, Pic: (and for a model Disp:, Version:)\n"
    "  .../folder.png|gif|jpg...    the model's or folder's picture\n"
    "  .../<game>.jad + <game>.jar  a game\n"
    "  .../<game>.png|gif|jpg...    its screenshot (else the icon in its .jar)\n"
    "  .../<game>.txt               Name: and Owner: lines, then its description\n"
    "\n"
    "Every game is checked as an install checks it, against its model; a game\n"
    "that fails, or whose name does not fit the phone, is left out. Run again\n"
    "on a changed SRC, only the files that changed are written again.\n"
    "\n"
    "Prints what was left out and why, then a summary line.\n"
    "  -q, --quiet   print only what was left out\n"
    "  -h, --help    this text\n"
    "\n"
    "Exit codes: 0 built with every game, 10 built, some left out (incomplete),\n"
    "2 bad usage or the tree could not be built.\n";

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  std::string args[2];
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "tellurin-catalogue: unknown option %s (see --help)\n", a.c_str());
      return kExitUsage;
    } else if (n < 2) {
      args[n++] = a;
    } else {
      n = 3;
    }
  }
  if (n != 2) {
    std::fputs("tellurin-catalogue: give SRC and OUT (see --help)\n", stderr);
    return kExitUsage;
  }
  catalogue::InitPictures(argv[0]);
  const catalogue::TBuildReport r = catalogue::BuildCatalogue(args[0], args[1]);
  for (const auto& s : r.Skipped) std::printf("skipped %s: %s\n", s.Path.c_str(), s.Reason.c_str());
  if (!quiet)
    for (const auto& note : r.Notes) std::printf("note: %s\n", note.c_str());
  if (!r.Error.empty()) {
    std::fprintf(stderr, "tellurin-catalogue: %s\n", r.Error.c_str());
    return kExitUsage;
  }
  if (!quiet)
    std::printf("%d game%s in the catalogue, %zu left out; %zu files written, %zu unchanged, %zu removed\n",
                r.Games, r.Games == 1 ? "" : "s", r.Skipped.size(), r.Written.size(), r.Unchanged,
                r.Removed.size());
  return r.Skipped.empty() ? kExitOk : kExitIncomplete;
}
