// SPDX-License-Identifier: GPL-2.0-or-later
// tellurin-catalogue: makes an update server's tree for Tellurin from a
// folder of games.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <filesystem>
#include <system_error>

#include "host/ExitCodes.h"
#include "tools/tellurin-catalogue/Builder.h"
#include "tools/tellurin-catalogue/Pictures.h"
#include "tools/tellurin-catalogue/Signing.h"

using enum host::ExitCode;

namespace {

// Runs the tool in one of two ways: it makes a key pair, or it builds OUT from SRC and then sees
// to the archive's signature. ParseOptions fills TOptions and decides whether to go on, main calls
// the builder and prints its report, and SignOrDropSignature follows once the archive is in place.
// Errors go to stderr, while what was left out goes to stdout, even with -q. Usage errors and
// failed builds share one exit code.
constexpr const char* kUsage =
    "Usage: tellurin-catalogue [-q] [--sign KEY] SRC OUT\n"
    "       tellurin-catalogue --make-key KEY\n"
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
    "  -q, --quiet       print only what was left out\n"
    "  --sign KEY        sign OUT/Javadata.zip with the secret key KEY into\n"
    "                    OUT/Javadata.zip.sig (without it, a signature the new\n"
    "                    archive no longer matches is removed)\n"
    "  --make-key KEY    make a key pair: the secret key KEY (mode 0600) and the\n"
    "                    public key KEY.pub, which Tellurin is given to trust\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit codes: 0 built with every game, 10 built, some left out (incomplete),\n"
    "2 bad usage or the tree could not be built.\n";

}  // namespace

namespace {

// An empty signKey or makeKey means the option was not given. count is the number of plain
// arguments, held at 3 once there are more than args has room for.
struct TOptions {
  bool quiet = false;
  std::string signKey, makeKey;
  std::string args[2];
  int count = 0;
};

// Parses the command line; returns -1 to go on, else the exit code.
int ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Help ends the parse at once, so what follows it is not looked at; an unknown option before
    // it still fails.
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--sign" || a == "--make-key") {
      // The next word is taken as the key whatever it looks like: "--sign -q" names a key file
      // called -q.
      if (i + 1 == argc) {
        std::fprintf(stderr, "tellurin-catalogue: %s needs a key file (see --help)\n", a.c_str());
        return kExitUsage;
      }
      (a == "--sign" ? o.signKey : o.makeKey) = argv[++i];
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not get here: its size is 1, so it counts as a plain argument.
      std::fprintf(stderr, "tellurin-catalogue: unknown option %s (see --help)\n", a.c_str());
      return kExitUsage;
    } else if (o.count < 2) {
      o.args[o.count++] = a;
    } else {
      // args has two places, so a third argument is counted but not stored; 3 is enough to fail
      // the test below.
      o.count = 3;
    }
  }
  // --make-key allows no plain argument and no --sign; without it there must be exactly two. "SRC"
  // alone leaves count at 1 and "A B C" at 3, and both fail.
  if (!o.makeKey.empty() ? o.count != 0 || !o.signKey.empty() : o.count != 2) {
    std::fputs(o.makeKey.empty() ? "tellurin-catalogue: give SRC and OUT (see --help)\n"
                                 : "tellurin-catalogue: --make-key takes only the key file (see --help)\n",
               stderr);
    return kExitUsage;
  }
  return -1;
}

// Signs the new archive, or removes a signature it no longer matches.
// False when the signature could not be written.
bool SignOrDropSignature(const TOptions& o, const catalogue::TBuildReport& r) {
  const std::filesystem::path archive = std::filesystem::path(o.args[1]) / "Javadata.zip";
  // With a key the archive is signed even when this build left it unchanged, so a tree first built
  // without one gets its signature on a later run.
  if (!o.signKey.empty()) {
    const std::string error = catalogue::SignArchive(archive, o.signKey);
    if (!error.empty()) std::fprintf(stderr, "tellurin-catalogue: %s\n", error.c_str());
    return error.empty();
  }
  std::error_code ec;
  bool rewritten = false;
  for (const std::string& w : r.Written) rewritten = rewritten || w == "Javadata.zip";
  // An archive that was not rewritten keeps its signature. remove returns false when there was no
  // such file, so the note is not printed then.
  if (rewritten && std::filesystem::remove(catalogue::SignaturePath(archive), ec) && !o.quiet)
    std::printf("note: removed Javadata.zip.sig, which the new archive no longer matches\n");
  return true;
}

}  // namespace

// TZ is set before the build starts its threads, since setenv must not run beside code that reads
// the environment. The 0 leaves a TZ that is already set as it is.
int main(int argc, char** argv) {
  // Without TZ the C library reads the zone file again at every local time
  // it works out, under one lock: the zip reader does so for every member
  // of every game, on all threads at once.  Naming the same zone lets it
  // read the file once.
  setenv("TZ", ":/etc/localtime", 0);
  TOptions o;
  // -1 lies below the exit codes, so the 0 of --help ends the run here too.
  if (const int code = ParseOptions(argc, argv, o); code >= 0) return code;
  if (!o.makeKey.empty()) {
    const std::string error = catalogue::MakeKeyPair(o.makeKey);
    if (!error.empty()) {
      std::fprintf(stderr, "tellurin-catalogue: %s\n", error.c_str());
      return kExitUsage;
    }
    if (!o.quiet) std::printf("secret key %s, public key %s.pub\n", o.makeKey.c_str(), o.makeKey.c_str());
    return kExitOk;
  }
  catalogue::InitPictures(argv[0]);
  const catalogue::TBuildReport r = catalogue::BuildCatalogue(o.args[0], o.args[1]);
  // Printed before the error is looked at, so a build that failed still tells what it had left
  // out.
  for (const auto& s : r.Skipped) std::printf("skipped %s: %s\n", s.Path.c_str(), s.Reason.c_str());
  if (!o.quiet)
    for (const auto& note : r.Notes) std::printf("note: %s\n", note.c_str());
  if (!r.Error.empty()) {
    std::fprintf(stderr, "tellurin-catalogue: %s\n", r.Error.c_str());
    return kExitUsage;
  }
  // A failed build has returned above, so the signature beside an old archive is not touched.
  if (!SignOrDropSignature(o, r)) return kExitUsage;
  if (!o.quiet)
    std::printf("%d game%s in the catalogue, %zu left out; %zu files written, %zu unchanged, %zu removed%s\n",
                r.Games, r.Games == 1 ? "" : "s", r.Skipped.size(), r.Written.size(), r.Unchanged,
                r.Removed.size(), o.signKey.empty() ? "" : "; archive signed");
  // One skipped file is enough for kExitIncomplete, though the tree was built.
  return r.Skipped.empty() ? kExitOk : kExitIncomplete;
}
