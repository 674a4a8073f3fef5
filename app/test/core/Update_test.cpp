// SPDX-License-Identifier: GPL-2.0-or-later
// The update commands against a real nginx (and tinyproxy) on loopback,
// with catalogue archives made by the zip tool.
#include "core/Update.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/test/core/HttpFixture.h"
#include "app/test/core/QuietUpdateView.h"
#include "platform/test/TestFiles.h"

// Drives the updater's commands from end to end and checks them from both sides: what the server
// was asked, and what the user was told and the disk holds afterwards. The fixture joins a web
// server, a temporary program folder, a catalogue and a recording view to one updater. Tests lay
// out server and local files, run a command, then compare the request log, the view's lists and
// the files. State gathers in the view and the request log, so a test that runs several commands
// clears what it compares between them. Small socket servers stand in where nginx would answer too
// well.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using testhttp::ReadAll;
using testhttp::Sh;

// Registered while static objects are built, so the environment is in place before googletest runs
// its first test. Googletest owns the object from then on and deletes it; the pointer here only
// gives the call a place at namespace scope.
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testhttp::TQtEnvironment("Update_test"));

// Makes the missing parent folders first, so a test can name a file anywhere in a fresh tree. The
// assertion ends only this helper, not the calling test, which goes on with a failure recorded.
void Write(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(testhttp::WriteText(path, data)) << path.toStdString();
}

// The window, as the commands see it.
class TTestView : public TQuietUpdateView {
 public:
  using TQuietUpdateView::TQuietUpdateView;

  void LogLine(const QString& text) override { log << text; }
  // Records the question first, then takes the next queued answer. With the queue used up it
  // answers Yes, so a test that expects no question must check the questions list: the update
  // itself would simply go on.
  TSizeAnswer AskSizeChanged(const QString& question) override {
    questions << question;
    if (answers.empty()) return TSizeAnswer::Yes;
    const TSizeAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowInformation(const QString& text) override { infos << text; }
  void ShowError(const QString& text) override { errors << text; }
  // The hook is empty unless a test sets it, and calling an empty std::function throws, hence the
  // check. It runs inside the transfer, which lets a test step in while a body is still arriving.
  void SetProgress(qint64 maximum, qint64 position) override {
    if (onProgress) onProgress(maximum, position);
  }
  void GameDownloaded() override { ++gamesDownloaded; }
  // Reports failure by a non-empty text, as a window would for a picture it cannot open. The path
  // is recorded in either case, so a test sees what the command wanted shown.
  QString ScreenshotDownloaded(const QString& path) override {
    shown << path;
    return QFileInfo(path).isFile() ? QString() : QStringLiteral("cannot open ") + path;
  }

  QStringList log, questions, infos, errors, shown;
  // Answers for the coming size questions, taken from the front.
  std::deque<TSizeAnswer> answers;
  std::function<void(qint64, qint64)> onProgress;
  int gamesDownloaded = 0;
};

// One catalogue entry as the tests need it: file has no extension, since MakeServer makes
// tetra.jad and tetra.jar out of "tetra", while screen is a whole file name such as tetra.gif.
struct TGame {
  QString name, file, screen;
};

// Googletest builds a new fixture for each test, so servers, folders, catalogue and settings start
// fresh and no test sees another's files or log.
class UpdateTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test meets a server that did not
  // start or a folder that was not made.
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.Error().toStdString();
    ASSERT_TRUE(prog_.isValid());
    for (const char* d : {"Base/dir", "Base/screen", "Base/games"})
      QDir(prog_.path()).mkpath(QString::fromLatin1(d));
    // The address ends in a slash: the expected texts below join a relative path such as
    // Base/news.new straight to it.
    settings_.ServerAddress = nginx_.Url();
    // The tests expect mode 1 to take the archive and the news, mode 2 the screenshots as well,
    // and mode 3 also the two files of each game.
    settings_.UpdateMode = 1;
    updater_.TrustedKeyPath = prog_.path() + QStringLiteral("/../no-key.pub");
  }

  // Where a server path lies on disk. Writing there changes what nginx serves, and reading it
  // gives the expected bytes for a downloaded copy.
  QString Server(const QString& rel) const { return nginx_.Root() + QLatin1Char('/') + rel; }
  QString Local(const QString& rel) const { return prog_.path() + QLatin1Char('/') + rel; }

  // Builds a one-folder catalogue in the line format the loader reads, with CRLF line ends and
  // Windows-1251 bytes for the Cyrillic names. Every game states the size 100; the test of body
  // limits computes its limit from that number.
  static QByteArray Catalogue(const std::vector<TGame>& games, const QString& version) {
    QString text = QStringLiteral(
                       "<model name=\"SGH-X100\" disp=\"128\" desc=\"\" vers=\"%1\" pic=\"x100\">\r\n"
                       "<folder name=\"Аркады\" desc=\"\" pic=\"arcade\">\r\n")
                       .arg(version);
    // The three values go in through one arg call, which fills the places in a single pass. With
    // chained calls a name holding "%2" would be taken for a place to fill.
    for (const TGame& g : games)
      text += QStringLiteral(
                  "<game name=\"%1\">\r\n<size=\"100\">\r\n<file=\"%2\">\r\n<screen=\"%3\">\r\n"
                  "<owner=\"x\">\r\n<desc=\"d\">\r\n</game>\r\n")
                  .arg(g.name, g.file, g.screen);
    text += QStringLiteral("</folder>\r\n<end>\r\n");
    return *EncodeWindows1251(text);
  }

  // The server tree: the catalogue archive, news, the folder-picture list
  // with its pictures, and each game's screenshot and two files.
  void MakeServer(const std::vector<TGame>& games,
                  const QByteArray& dirList = "arcade\r\nx100\r\n<end>\r\n") {
    // The server's catalogue is version 2.0 and the local one from OldCatalogue 1.0, so version
    // and game count tell which of them is loaded. The staged XML stays beside the archive as the
    // copy to compare with.
    Write(Server(QStringLiteral("stage/Javadata.xml")), Catalogue(games, QStringLiteral("2.0")));
    // The old archive goes first because zip adds to an existing one instead of starting anew.
    // Zipping from inside stage stores the entry as plain Javadata.xml, without a folder before
    // it.
    Sh(nginx_.Root(), QStringLiteral("rm -f Javadata.zip; cd stage && zip -q ../Javadata.zip Javadata.xml"));
    Write(Server(QStringLiteral("Base/news.new")), "news of the day\r\n");
    Write(Server(QStringLiteral("Base/dir/dir.lst")), dirList);
    // More pictures than the default list names: a, b and good serve the tests that pass a list of
    // their own. Each body carries its name, so a picture saved under the wrong name would show.
    for (const char* pic : {"arcade", "x100", "a", "b", "good"})
      Write(Server(QStringLiteral("Base/dir/%1.gif").arg(QString::fromLatin1(pic))),
            QByteArray("GIF89a picture ") + pic);
    for (const TGame& g : games) {
      // An entry whose screen name climbs out of its folder stays in the catalogue but gets no
      // files, as writing them would put them outside Base/screen and Base/games.
      if (g.screen.contains(QLatin1String(".."))) continue;
      Write(Server(QStringLiteral("Base/screen/") + g.screen), "screen of " + g.file.toUtf8());
      Write(Server(QStringLiteral("Base/games/") + g.file + QStringLiteral(".jad")),
            "MIDlet-Name: " + g.file.toUtf8());
      Write(Server(QStringLiteral("Base/games/") + g.file + QStringLiteral(".jar")),
            "PK jar of " + g.file.toUtf8() + " 0123456789");
    }
  }
  // The order matters: the expected request lists follow it, and OldCatalogue takes the first
  // entry as its only game.
  std::vector<TGame> ThreeGames() const {
    return {{QStringLiteral("Тетра"), QStringLiteral("tetra"), QStringLiteral("tetra.gif")},
            {QStringLiteral("Змейка"), QStringLiteral("snake"), QStringLiteral("snake.gif")},
            {QStringLiteral("Гонки"), QStringLiteral("racer"), QStringLiteral("racer.gif")}};
  }
  // The local catalogue before the update.
  void OldCatalogue() {
    // One game against the server's three, so a game count of 1 after an update means the old
    // catalogue is still the one in use.
    Write(Local(QStringLiteral("Javadata.xml")), Catalogue({ThreeGames()[0]}, QStringLiteral("1.0")));
  }
  // Keeps only the fetches and cuts "GET " off, leaving the path. Size queries are HEAD requests
  // and drop out; a test that must see those too reads Lines() or Requests().
  QStringList Gets() {
    QStringList out;
    for (const QString& l : nginx_.Lines())
      if (l.startsWith(QLatin1String("GET "))) out << l.mid(4);
    return out;
  }

  // Members are built in this order and destroyed in reverse. The view holds a reference to the
  // catalogue and the updater is given both of them and the folder's path, so each must come after
  // what it uses.
  testhttp::TNginx nginx_;
  QTemporaryDir prog_;
  TCatalogue catalogue_;
  TTestView view_{catalogue_, prog_.path()};
  TUpdater updater_{view_, catalogue_, prog_.path()};
  TUpdateSettings settings_;
};

// Runs the same update twice: the first time nearly everything is absent and must be fetched, the
// second time everything is present with the right size.
TEST_F(UpdateTest, FirstUpdateFetchesAllInOrderAndASecondOneNothing) {
  MakeServer(ThreeGames());
  OldCatalogue();
  settings_.UpdateMode = 3;
  settings_.UpdateFolderPictures = true;
  updater_.UpdateCatalogue(settings_);

  // The whole order is fixed: archive, news, picture list, the pictures in list order, then all
  // screenshots before the first game file, and each game's jad before its jar.
  EXPECT_EQ(Gets(), (QStringList{"/Javadata.zip", "/Base/news.new", "/Base/dir/dir.lst",
                                 "/Base/dir/arcade.gif", "/Base/dir/x100.gif", "/Base/screen/tetra.gif",
                                 "/Base/screen/snake.gif", "/Base/screen/racer.gif", "/Base/games/tetra.jad",
                                 "/Base/games/tetra.jar", "/Base/games/snake.jad", "/Base/games/snake.jar",
                                 "/Base/games/racer.jad", "/Base/games/racer.jar"}));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Javadata.xml"))),
            ReadAll(Server(QStringLiteral("stage/Javadata.xml"))));
  EXPECT_EQ(catalogue_.GameCount(), 3);
  EXPECT_EQ(catalogue_.BaseVersion, QStringLiteral("2.0"));
  for (const char* f :
       {"Base/news.new", "Base/dir/x100.gif", "Base/screen/racer.gif", "Base/games/snake.jar"})
    EXPECT_EQ(ReadAll(Local(QString::fromLatin1(f))), ReadAll(Server(QString::fromLatin1(f)))) << f;
  // The archive and the picture list are only means to the update, and neither may stay in the
  // program folder.
  EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Javadata.zip"))));
  EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Base/dir/dir.lst"))));
  const QString news = settings_.ServerAddress + QStringLiteral("Base/news.new");
  const qint64 newsSize = QFileInfo(Server(QStringLiteral("Base/news.new"))).size();
  // The log is long, so the news file's three lines are found by their first one.
  const qsizetype at = view_.log.indexOf(UpdateText::CheckSize().arg(news));
  // Stops the test when the line is missing; the slice below would otherwise start at -1.
  ASSERT_GE(at, 0);
  // The three lines must stand together: size check, fetch, done. The news is 15 characters and a
  // CRLF, so both sizes read 17.
  EXPECT_EQ(
      view_.log.mid(at, 3),
      (QStringList{UpdateText::CheckSize().arg(news),
                   UpdateText::Fetching().arg(QStringLiteral("Base/news.new"), QString::number(newsSize)),
                   UpdateText::Done().arg(news, QString::number(newsSize))}));
  EXPECT_EQ(view_.infos, QStringList{UpdateText::Updated()});
  EXPECT_TRUE(view_.questions.isEmpty());
  EXPECT_TRUE(view_.errors.isEmpty());
  EXPECT_FALSE(view_.working);

  // Nothing changed on the server: the archive (always fetched) and the
  // picture list (deleted after use) come again, the rest is only asked for
  // its size, and nothing is asked of the user.
  nginx_.ClearLog();
  updater_.UpdateCatalogue(settings_);
  EXPECT_EQ(Gets(), (QStringList{"/Javadata.zip", "/Base/dir/dir.lst"}));
  const std::vector<testhttp::TRequest> requests = nginx_.Requests();
  // Two fetches and twelve size queries: one for the news, two for the folder pictures, three for
  // the screenshots and six for the game files, 14 in all.
  EXPECT_EQ(requests.size(), 14u);
  std::set<qint64> connections;
  for (const testhttp::TRequest& r : requests) {
    // A set keeps each connection number once, so its size is the number of connections used.
    connections.insert(r.Connection);
    EXPECT_EQ(r.Agent, QString::fromLatin1(kUpdateAgent));
    EXPECT_EQ(r.Accept, QStringLiteral("*/*"));
    // A dash is how nginx logs a header that was not sent; without Via the request came straight
    // from the updater and not through a proxy.
    EXPECT_EQ(r.Via, QStringLiteral("-"));
  }
  // Connections are kept and used again: the size queries run on a few
  // lanes of one connection each, the fetches on the first.
  EXPECT_LE(connections.size(), size_t(THttpGetFile::kSizeQueryLanes));
  // Fewer connections than requests means that at least one connection carried more than one
  // request.
  EXPECT_LT(connections.size(), requests.size());
  EXPECT_TRUE(view_.questions.isEmpty());
}

TEST_F(UpdateTest, BlanketAnswersCoverTheOtherChangedFiles) {
  MakeServer(ThreeGames());
  settings_.UpdateMode = 2;
  // "No to all" comes first and changes nothing; "yes to all" then starts from the same state. A
  // blanket answer left over from the first round would spoil the second.
  for (const TSizeAnswer blanket : {TSizeAnswer::NoToAll, TSizeAnswer::YesToAll}) {
    SCOPED_TRACE(blanket == TSizeAnswer::YesToAll ? "yes to all" : "no to all");
    // Three bytes against 15 or so on the server, "screen of tetra" for one, so every screenshot
    // counts as changed.
    for (const TGame& g : ThreeGames()) Write(Local(QStringLiteral("Base/screen/") + g.screen), "old");
    view_.questions.clear();
    // Only one answer is queued. If the blanket did not hold, the second file would add its own
    // question and the list compared below would have more than one entry.
    view_.answers = {blanket};
    nginx_.ClearLog();
    updater_.UpdateCatalogue(settings_);
    EXPECT_EQ(view_.questions,
              QStringList{UpdateText::SizeChanged().arg(QStringLiteral("Base/screen/tetra.gif"))});
    for (const TGame& g : ThreeGames()) {
      const QString rel = QStringLiteral("Base/screen/") + g.screen;
      // Either all three files are the server's or all three are still "old": the answer given for
      // the first must reach the other two.
      EXPECT_EQ(ReadAll(Local(rel)), blanket == TSizeAnswer::YesToAll ? ReadAll(Server(rel)) : "old")
          << rel.toStdString();
    }
    // The blanket lasts for one command. Left set, it would answer the next command's questions
    // without the user being asked.
    EXPECT_FALSE(updater_.YesToAll || updater_.NoToAll);
  }
}

// Without a Content-Length neither a size query nor a fetch can tell when a file is whole, so both
// the archive and the news must stay as they are on disk.
TEST_F(UpdateTest, ServerWithoutLengthsReplacesNothingAndAsksNothing) {
  MakeServer(ThreeGames());
  OldCatalogue();
  const QByteArray oldCatalogue = ReadAll(Local(QStringLiteral("Javadata.xml")));
  Write(Local(QStringLiteral("Base/news.new")), "old news");
  settings_.ServerAddress = nginx_.Url(QStringLiteral("nolen/"));
  updater_.UpdateCatalogue(settings_);
  // The news file's size cannot be had: it is kept, and nothing is asked.
  // The archive, sent without a length, could never be taken as complete:
  // it is stopped at once.
  EXPECT_TRUE(view_.questions.isEmpty());
  EXPECT_TRUE(view_.log.contains(
      UpdateText::FailedNoLength().arg(settings_.ServerAddress + QStringLiteral("Javadata.zip"))));
  EXPECT_TRUE(view_.log.contains(UpdateText::SizeUnknown().arg(QStringLiteral("Base/news.new"))));
  // The archive is the only fetch. The news is present, and with its size unknown there is no
  // ground to replace it.
  EXPECT_EQ(Gets(), QStringList{QStringLiteral("/nolen/Javadata.zip")});
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Javadata.xml"))), oldCatalogue);
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/news.new"))), "old news");
  EXPECT_EQ(catalogue_.GameCount(), 1);
  // Hidden files are listed too, so a partial download left under a dotted name would be found.
  EXPECT_EQ(QDir(Local(QStringLiteral("Base"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("news.new")});
  // One file failed: no success message.
  EXPECT_TRUE(view_.infos.isEmpty());
  // The count is 1, for the archive: a file kept because its size is unknown is logged but does
  // not count as failed.
  EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(1)});
}

TEST_F(UpdateTest, CatalogueOnlyWithoutPicturesFetchesArchiveAndNews) {
  MakeServer(ThreeGames());
  settings_.UpdateMode = 1;
  settings_.UpdateFolderPictures = false;
  updater_.UpdateCatalogue(settings_);
  // Lines() holds every request, so this also shows that absent files are fetched without a size
  // query first: a HEAD for either one would appear here.
  EXPECT_EQ(nginx_.Lines(), (QStringList{"GET /Javadata.zip", "GET /Base/news.new"}));
  EXPECT_EQ(catalogue_.GameCount(), 3);
}

TEST_F(UpdateTest, PictureListStopsAtEndLineOrEndOfFileAndSkipsPathNames) {
  struct Case {
    QByteArray list;
    QStringList pictures;
  };
  // In turn: an end line at the top leaves nothing to fetch, even with a name after it; a list
  // without an end line is read to the end of the file, its last line having no line break; and
  // names with a slash, a backslash or just two dots are passed over, while "good" after them is
  // taken and "arcade" after the end line is not.
  const std::vector<Case> cases = {
      {"<end>\r\narcade\r\n<end>\r\n", {}},
      {"a\r\nb", {"/Base/dir/a.gif", "/Base/dir/b.gif"}},
      {"../x100\r\nsub/a\r\nb\\a\r\n..\r\ngood\r\n<end>\r\narcade\r\n", {"/Base/dir/good.gif"}},
  };
  settings_.UpdateFolderPictures = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.toStdString());
    MakeServer(ThreeGames(), c.list);
    nginx_.ClearLog();
    updater_.UpdateCatalogue(settings_);
    // The pictures expected in one case were not fetched in an earlier one, so each is absent
    // locally and shows up as a GET.
    QStringList pictures = Gets().filter(QStringLiteral(".gif"));
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Base/dir/dir.lst"))));
    // Skipping a name is no failure: the update still ends without an error.
    EXPECT_TRUE(view_.errors.isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("x100.gif"))));
}

TEST_F(UpdateTest, GameFileNamesWithPathPartsAreSkipped) {
  std::vector<TGame> games = ThreeGames();
  // The two fields use different separators, a slash in the file name and a backslash in the
  // screenshot's, and both have to be refused.
  games.push_back({QStringLiteral("Злая"), QStringLiteral("../evil"), QStringLiteral("..\\evil.gif")});
  MakeServer(games);
  // Base/games/../evil.jad leads to this file, so a request that did go out would be answered and
  // leave a local copy to find.
  Write(Server(QStringLiteral("Base/evil.jad")), "evil");
  settings_.UpdateMode = 3;
  updater_.UpdateCatalogue(settings_);
  // Lines() is read and not Gets(), so that a mere size query for the name fails the test as well.
  for (const QString& line : nginx_.Lines())
    EXPECT_FALSE(line.contains(QLatin1String("evil"))) << line.toStdString();
  // Two files for each of the three plain games; the fourth game adds none.
  EXPECT_EQ(Gets().filter(QStringLiteral("/Base/games/")).size(), 6);
  EXPECT_TRUE(view_.log.contains(UpdateText::SkippedName().arg(QStringLiteral("../evil"))));
  EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Base/evil.jad"))));

  // The single game download refuses the name too and fetches a plain one.
  nginx_.ClearLog();
  updater_.DownloadGame(settings_, QStringLiteral("../evil"));
  // Nothing was cleared since the start, so the single error also shows that the update before it
  // ended without one, although it skipped a name.
  EXPECT_EQ(view_.errors.size(), 1);
  EXPECT_EQ(view_.gamesDownloaded, 0);
  // With the local copies gone the files are fetched at once; present with the same size, they
  // would only be asked for their size and no GET would be seen.
  QFile::remove(Local(QStringLiteral("Base/games/snake.jad")));
  QFile::remove(Local(QStringLiteral("Base/games/snake.jar")));
  updater_.DownloadGame(settings_, QStringLiteral("snake"));
  // The log was cleared before the refused name, so this list also shows that the refused name was
  // never fetched.
  EXPECT_EQ(Gets(), (QStringList{"/Base/games/snake.jad", "/Base/games/snake.jar"}));
  EXPECT_EQ(view_.gamesDownloaded, 1);
  EXPECT_EQ(view_.infos.last(), UpdateText::GameDone());
  EXPECT_FALSE(view_.working);
}

TEST_F(UpdateTest, PathsLeavingTheProgramFolderAreNeverAskedFor) {
  updater_.DownloadScreenshot(settings_, QStringLiteral("none.gif"));  // a command sets the server
  nginx_.ClearLog();
  view_.log.clear();
  // One path for each way out or odd form: a parent step, an absolute path, a drive letter, an
  // empty part, a single dot, a backslash, no file name at the end, and nothing at all.
  for (const char* path : {"../Javadata.zip", "/etc/passwd", "C:/x.gif", "Base//news.new", "Base/./news.new",
                           "Base\\news.new", "Base/screen/", ""})
    EXPECT_EQ(updater_.DownloadFile(QString::fromLatin1(path), UpdateLimit::kNewsBytes),
              TDownloadResult::Refused)
        << path;
  // Refusal comes before any traffic and before any log line: neither a size query nor a
  // "checking" line may appear.
  EXPECT_TRUE(nginx_.Lines().isEmpty());
  EXPECT_TRUE(view_.log.isEmpty());
}

TEST_F(UpdateTest, ProxyCarriesEveryRequestWhenOnAndNoneWhenOff) {
  const QString password = QStringLiteral("Pr0xyPa55w0rd");
  testhttp::TTinyproxy proxy(QStringLiteral("alice"), password);
  ASSERT_TRUE(proxy.Running()) << proxy.Error().toStdString();
  MakeServer(ThreeGames());
  settings_.UpdateMode = 2;
  // Host, port and login stay filled in for both rounds, so UseProxy alone decides whether the
  // proxy is used.
  settings_.ProxyHost = QStringLiteral("127.0.0.1");
  settings_.ProxyPort = proxy.Port();
  settings_.ProxyUser = QStringLiteral("alice");
  settings_.ProxyPassword = password;
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    settings_.UseProxy = on;
    // The proxy's log cannot be cleared like nginx's here, so each round remembers its length and
    // looks only at what came after.
    const qsizetype before = proxy.Requests().size();
    // Removed before each round so that the screenshots are fetched both times; in the second
    // round they would otherwise be present and only asked for their size.
    for (const TGame& g : ThreeGames()) QFile::remove(Local(QStringLiteral("Base/screen/") + g.screen));
    nginx_.ClearLog();
    view_.log.clear();
    updater_.UpdateCatalogue(settings_);
    const std::vector<testhttp::TRequest> requests = nginx_.Requests();
    ASSERT_EQ(requests.size(), 5u);  // archive, news (present: size only), three screenshots
    for (const testhttp::TRequest& r : requests) {
      // The proxy adds its name in the Via header, which makes nginx's own log show which way each
      // request came.
      EXPECT_EQ(r.Via.contains(QLatin1String("tinyproxy")), on) << r.Uri.toStdString();
      EXPECT_EQ(r.Status, 200);
      // The proxy login is meant for the proxy alone: neither of the two login headers may reach
      // the web server.
      EXPECT_EQ(r.Authorization, QStringLiteral("-"));
      EXPECT_EQ(r.ProxyAuthorization, QStringLiteral("-"));
    }
    const QStringList through = proxy.Requests().mid(before);
    if (on) {
      for (const testhttp::TRequest& r : requests)
        EXPECT_TRUE(through.contains(r.Method + QLatin1Char(' ') + nginx_.Url().chopped(1) + r.Uri))
            << r.Uri.toStdString();
    } else {
      EXPECT_TRUE(through.isEmpty());
    }
    EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/racer.gif"))),
              ReadAll(Server(QStringLiteral("Base/screen/racer.gif"))));
    // Neither the log the user sees nor the proxy's own log may show the password.
    for (const QString& line : view_.log) EXPECT_FALSE(line.contains(password));
  }
  EXPECT_FALSE(proxy.LogText().contains(password));
}

TEST_F(UpdateTest, FailedFetchOrBadArchiveKeepsTheCatalogue) {
  // An archive without a catalogue to take goes on with the update, which
  // then ends as a failure: the archive counts as a failed file.
  struct Case {
    const char* name;
    QString archiveScript;  // run in the server root
    bool errorBox;          // the update stops at the archive
  };
  // The second archive is 5000 zero bytes, with no zip structure at all. The third is a sound
  // archive holding only the news. The fourth stores its catalogue uncompressed, so four bytes
  // overwritten at offset 200, past the entry's header, spoil the content while the structure
  // stays readable and the checksum no longer fits. The first two stop the update; the last two
  // let it go on.
  const std::vector<Case> cases = {
      {"missing", QStringLiteral("rm -f Javadata.zip"), true},
      {"not an archive", QStringLiteral("head -c 5000 /dev/zero > Javadata.zip"), true},
      {"no catalogue inside", QStringLiteral("rm -f Javadata.zip; zip -q Javadata.zip Base/news.new"), false},
      {"damaged catalogue",
       QStringLiteral("rm -f Javadata.zip; seq 1 3000 > stage/Javadata.xml; "
                      "(cd stage && zip -q -0 ../Javadata.zip Javadata.xml); "
                      "printf 'XXXX' | dd of=Javadata.zip bs=1 seek=200 conv=notrunc 2>/dev/null"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripts change the archive, and one the staged catalogue as well, so each case starts
    // from a rebuilt server tree.
    MakeServer(ThreeGames());
    Sh(nginx_.Root(), c.archiveScript);
    OldCatalogue();
    const QByteArray before = ReadAll(Local(QStringLiteral("Javadata.xml")));
    view_.errors.clear();
    view_.infos.clear();
    updater_.UpdateCatalogue(settings_);
    EXPECT_EQ(ReadAll(Local(QStringLiteral("Javadata.xml"))), before);
    // One box in every case, whether the update stopped at the archive or went on to the end.
    EXPECT_EQ(view_.errors.size(), 1);
    if (!c.errorBox) {
      EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(1)});
      EXPECT_TRUE(view_.log.contains(UpdateText::NoCatalogueInArchive().arg(UpdatePath::kArchive)));
    } else if (c.name == std::string("missing")) {
      // The cause names the host with its port, the file and the status. It is set as a whole into
      // the sentence saying that the update stopped.
      EXPECT_EQ(view_.errors[0], UpdateText::UpdateStopped().arg(UpdateText::Status().arg(
                                     QStringLiteral("127.0.0.1:%1").arg(nginx_.Port()),
                                     QStringLiteral("Javadata.zip"), QStringLiteral("404"))));
    } else {
      EXPECT_EQ(view_.errors[0], ZipText::kNotValid.arg(Local(QStringLiteral("Javadata.zip"))));
    }
    EXPECT_TRUE(view_.infos.isEmpty());
    EXPECT_FALSE(view_.working);
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Javadata.zip"))));
    // The folder holds what it held before and nothing more, hidden entries included: no archive
    // and no half-written file.
    EXPECT_EQ(QDir(prog_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Base"), QStringLiteral("Javadata.xml")}));
  }
}

// A loopback port held for the test: listening, it takes connections into
// its backlog and never answers; not listening, it refuses them. Held, no
// other test's server can take it meanwhile.
class TSilentServer {
 public:
  // Binding with port 0 lets the kernel pick a free one, which getsockname then reads back. If a
  // step fails, port_ stays -1, which is why tests check for a port above 0. With listens false
  // the port is bound but listen is skipped, so connections to it are refused.
  explicit TSilentServer(bool listens = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (!listens || ::listen(fd_, 16) == 0) &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~TSilentServer() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
};

TEST_F(UpdateTest, AServerOrProxyThatCannotServeEndsTheCommandWithOneLineNamingHostAndCause) {
  MakeServer(ThreeGames());
  const QString password = QStringLiteral("right");
  testhttp::TTinyproxy proxy(QStringLiteral("alice"), password);
  ASSERT_TRUE(proxy.Running()) << proxy.Error().toStdString();
  // Lives to the end of the test, as does the refusing one below: closing either socket would free
  // its port for another process.
  TSilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  const TSilentServer refusing(false);
  ASSERT_GT(refusing.Port(), 0);
  const int refusedPort = refusing.Port();
  const QString web = QStringLiteral("127.0.0.1:%1").arg(nginx_.Port());
  const QString viaProxy = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
  // Kept so that the short time-out of the silent case can be undone for the cases after it.
  const int answeringServersTimeoutMs = updater_.HTTPGetFile.TransferTimeoutMs;

  struct Case {
    const char* name;
    QString server;
    QString proxyPassword;  // empty: no proxy
    QString cause;
    bool silent = false;  // the server's answer never comes
  };
  // The cause names whoever failed: the web server in the first three cases, the proxy in the
  // last, where the web server itself is sound but the login does not match.
  const std::vector<Case> cases = {
      {"unreachable",
       QStringLiteral("http://127.0.0.1:%1/").arg(silent.Port()),
       {},
       UpdateText::Unreachable().arg(QStringLiteral("127.0.0.1:%1").arg(silent.Port())),
       true},
      {"refused",
       QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort),
       {},
       UpdateText::Refused().arg(QStringLiteral("127.0.0.1:%1").arg(refusedPort))},
      {"error status",
       nginx_.Url(QStringLiteral("nothing-here/")),
       {},
       UpdateText::Status().arg(web, QStringLiteral("Javadata.zip"), QStringLiteral("404"))},
      {"proxy login", nginx_.Url(), QStringLiteral("wrong"), UpdateText::ProxyLogin().arg(viaProxy)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the silent server is given up on quickly: a loaded machine may
    // keep a real server's answer longer than that.
    updater_.HTTPGetFile.TransferTimeoutMs = c.silent ? 500 : answeringServersTimeoutMs;
    OldCatalogue();
    // Present on disk, so a command that went on after the archive would at least ask for its size
    // and log that.
    Write(Local(QStringLiteral("Base/news.new")), "old news");
    const QByteArray before = ReadAll(Local(QStringLiteral("Javadata.xml")));
    view_.log.clear();
    view_.errors.clear();
    view_.infos.clear();
    nginx_.ClearLog();
    settings_.ServerAddress = c.server;
    // An empty password in the table means a case without the proxy, whose other settings are
    // filled in regardless.
    settings_.UseProxy = !c.proxyPassword.isEmpty();
    settings_.ProxyHost = QStringLiteral("127.0.0.1");
    settings_.ProxyPort = proxy.Port();
    settings_.ProxyUser = QStringLiteral("alice");
    settings_.ProxyPassword = c.proxyPassword;
    updater_.UpdateCatalogue(settings_);
    const QString text = UpdateText::UpdateStopped().arg(c.cause);
    // Exactly two lines: the one file tried, and the cause. An update that went on after the
    // archive would add a line for each further file.
    EXPECT_EQ(view_.log, (QStringList{UpdateText::CheckSize().arg(c.server + QStringLiteral("Javadata.zip")),
                                      QLatin1Char(' ') + text}));
    // The box has the same sentence as the log, without the leading space.
    EXPECT_EQ(view_.errors, QStringList{text});
    EXPECT_TRUE(view_.infos.isEmpty());
    EXPECT_FALSE(view_.working);
    EXPECT_EQ(ReadAll(Local(QStringLiteral("Javadata.xml"))), before);
    EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/news.new"))), "old news");
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Javadata.zip"))));

    // The single downloads stop the same way, before their second file.
    QFile::remove(Local(QStringLiteral("Base/games/snake.jad")));
    view_.log.clear();
    view_.errors.clear();
    updater_.DownloadGame(settings_, QStringLiteral("snake"));
    EXPECT_EQ(view_.errors.size(), 1);
    // Two lines again, the size check of the jad and the cause; a try at the jar would add more.
    EXPECT_EQ(view_.log.size(), 2);
    if (c.cause.contains(QLatin1String("HTTP"))) continue;  // that one names the game's file
    EXPECT_EQ(view_.errors, QStringList{UpdateText::DownloadStopped().arg(c.cause)});
  }
  // A login that fails must not show in the proxy's log either.
  EXPECT_FALSE(proxy.LogText().contains(QStringLiteral("wrong")));
}

TEST_F(UpdateTest, AFileMissingOnTheServerIsLoggedAndTheUpdateEndsAsAFailure) {
  std::vector<TGame> games = ThreeGames();
  MakeServer(games);
  QFile::remove(Server(QStringLiteral("Base/screen/snake.gif")));
  // Two kinds of missing file: tetra.gif has a local copy, so its size is asked for, while
  // snake.gif has none and is fetched directly.
  Write(Local(QStringLiteral("Base/screen/tetra.gif")), "old");
  QFile::remove(Server(QStringLiteral("Base/screen/tetra.gif")));
  settings_.UpdateMode = 2;
  updater_.UpdateCatalogue(settings_);
  // Asked for its size (present here) or fetched (absent): both answered 404.
  for (const char* missing : {"Base/screen/tetra.gif", "Base/screen/snake.gif"})
    EXPECT_TRUE(view_.log.contains(
        UpdateText::FailedStatus().arg(settings_.ServerAddress + QString::fromLatin1(missing)).arg(404)))
        << missing;
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/tetra.gif"))), "old");
  // The files after a missing one are still handled: racer.gif, last in the catalogue, has
  // arrived.
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/racer.gif"))),
            ReadAll(Server(QStringLiteral("Base/screen/racer.gif"))));
  EXPECT_EQ(catalogue_.GameCount(), 3);
  EXPECT_TRUE(view_.infos.isEmpty());
  // Both missing files count, whichever request found it out.
  EXPECT_EQ(view_.errors, QStringList{UpdateText::SomeFailed().arg(2)});
}

TEST_F(UpdateTest, TheSampleServerAddressIsNamedWhenItCannotServe) {
  settings_.ServerAddress = kSampleServerAddress;
  // Keeps the test short where the network gives no answer at all.
  updater_.HTTPGetFile.TransferTimeoutMs = 2000;
  OldCatalogue();
  updater_.UpdateCatalogue(settings_);
  ASSERT_EQ(view_.errors.size(), 1);
  // Only the start and the end of the message are compared. The cause between them depends on how
  // the address fails on the network the test runs on.
  EXPECT_TRUE(view_.errors[0].startsWith(UpdateText::UpdateStopped().left(12)))
      << view_.errors[0].toStdString();
  EXPECT_TRUE(view_.errors[0].endsWith(UpdateText::SampleAddress().arg(kSampleServerAddress)))
      << view_.errors[0].toStdString();
  EXPECT_EQ(view_.log.size(), 2);
  EXPECT_TRUE(view_.infos.isEmpty());
}

TEST_F(UpdateTest, NamesWithPercentSignsAreFetchedAndLoggedAsTheyAre) {
  // The name holds "%1", which QString::arg would take for a place to fill if the name were put in
  // by one call and the size by the next.
  Write(Server(QStringLiteral("Base/screen/p%1q.gif")), "GIF89a");
  updater_.DownloadScreenshot(settings_, QStringLiteral("p%1q.gif"));
  const QString address = settings_.ServerAddress + QStringLiteral("Base/screen/p%1q.gif");
  // The texts are written out in full and not built with arg, so the expected lines cannot go
  // through the same replacement as the ones under test. The six bytes are those of "GIF89a".
  EXPECT_EQ(view_.log,
            (QStringList{QStringLiteral(" Проверяю размер файла ") + address + QLatin1Char('.'),
                         QStringLiteral(" Получение файла Base/screen/p%1q.gif (рамер 6 байт)."),
                         QStringLiteral(" Файл ") + address + QStringLiteral(" успешно скачан! (6байт.)")}));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/p%1q.gif"))), "GIF89a");
}

// A disk that fills up during the last bytes of a download: the fetch fails
// and nothing takes the file's name, wherever the limit falls.
TEST_F(UpdateTest, ADownloadCutByAFullDiskFailsAndLeavesNoFile) {
  const QByteArray picture(50000, 'g');
  Write(Server(QStringLiteral("Base/screen/big.gif")), picture);
  // With 50000 bytes to write, the limits cut the file 1000 bytes before its end, in the middle,
  // and almost at once. The first is the delicate one, as the failure may come only when the last
  // buffered bytes are written out.
  for (const rlim_t limit : {rlim_t(49000), rlim_t(20000), rlim_t(100)}) {
    SCOPED_TRACE(limit);
    view_.errors.clear();
    {
      // In a block of its own, so that the limit is gone before the checks run.
      testfiles::FileSizeLimit full(limit);
      updater_.DownloadScreenshot(settings_, QStringLiteral("big.gif"));
    }
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Base/screen/big.gif"))));
    EXPECT_EQ(view_.errors.size(), 1) << view_.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(Local(QStringLiteral("Base/screen"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
  }
}

TEST_F(UpdateTest, ARedirectIsFollowedAndOnlyTheFinalAnswerIsKept) {
  const QString rel = QStringLiteral("Base/screen/tetra.gif");
  Write(Server(rel), "GIF89a the real picture");
  // Addresses under moved/ are answered with a 301 to the same path without that prefix.
  settings_.ServerAddress = nginx_.Url(QStringLiteral("moved/"));
  // Absent here: fetched at once; present with another size: its size is
  // asked through the redirect too, and the answer fetched.
  for (const char* local : {"", "old"}) {
    SCOPED_TRACE(local);
    QFile::remove(Local(rel));
    if (*local) Write(Local(rel), local);
    nginx_.ClearLog();
    view_.questions.clear();
    updater_.DownloadScreenshot(settings_, QStringLiteral("tetra.gif"));
    EXPECT_EQ(ReadAll(Local(rel)), ReadAll(Server(rel)));
    // The local "old" has 3 bytes and the picture 23, so the second round asks once; the first has
    // no local file to ask about.
    EXPECT_EQ(view_.questions.size(), *local ? 1 : 0);
    QStringList statuses;
    // Method, address and status together, since both the order of the requests and the 301
    // answers matter here.
    for (const testhttp::TRequest& r : nginx_.Requests())
      statuses << r.Method + QLatin1Char(' ') + r.Uri + QLatin1Char(' ') + QString::number(r.Status);
    QStringList expected;
    if (*local)
      expected << "HEAD /moved/Base/screen/tetra.gif 301"
               << "HEAD /Base/screen/tetra.gif 200";
    // The fetch starts again from the address in the settings, not from where the size query
    // ended, and so meets the 301 itself.
    expected << "GET /moved/Base/screen/tetra.gif 301"
             << "GET /Base/screen/tetra.gif 200";
    EXPECT_EQ(statuses, expected);
  }
  // One success message for each round; the redirect answers in between bring none.
  EXPECT_EQ(view_.infos.size(), 2);
  EXPECT_TRUE(view_.errors.isEmpty());
}

TEST_F(UpdateTest, TransferBrokenOffLeavesTheLocalFileAsItWas) {
  // Large enough that the slow server is still sending when the first progress report comes.
  Write(Server(QStringLiteral("Base/screen/big.gif")), QByteArray(3 * 1024 * 1024, 'g'));
  Write(Local(QStringLiteral("Base/screen/big.gif")), "old picture");
  settings_.ServerAddress = nginx_.Url(QStringLiteral("slow/"));
  // The server is killed at the first report with bytes received, which leaves the transfer with a
  // beginning and no end. Reports with 0 bytes are passed over, as nothing would have arrived yet.
  view_.onProgress = [this](qint64, qint64 done) {
    if (done > 0) nginx_.Kill();
  };
  updater_.DownloadScreenshot(settings_, QStringLiteral("big.gif"));
  // The question is answered Yes by default, so the user had agreed to the replacement, and the
  // old file must survive even so.
  EXPECT_EQ(view_.questions,
            QStringList{UpdateText::SizeChanged().arg(QStringLiteral("Base/screen/big.gif"))});
  EXPECT_TRUE(view_.log.contains(
      UpdateText::Failed().arg(settings_.ServerAddress + QStringLiteral("Base/screen/big.gif"))));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/big.gif"))), "old picture");
  // Only the old picture is listed: what had arrived is gone, under a hidden name too.
  EXPECT_EQ(QDir(Local(QStringLiteral("Base/screen"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("big.gif")});
  // The screenshot is still shown after the failed fetch, from the local copy that was kept.
  EXPECT_EQ(view_.shown, QStringList{Local(QStringLiteral("Base/screen/big.gif"))});
  EXPECT_FALSE(view_.working);
}

// What a hostile server sends past what the update takes: each fetch is
// stopped with a line naming the limit, or the redirect's target, and
// leaves no file behind.  A game's files may be twice its catalogue size
// and a margin; pictures have a fixed limit.
TEST_F(UpdateTest, BodiesPastTheirLimitsAndRedirectsElsewhereAreStopped) {
  MakeServer(ThreeGames());
  updater_.UpdateCatalogue(settings_);
  ASSERT_EQ(catalogue_.GameCount(), 3);  // each of size 100
  // With the catalogue's size of 100 this is 200 bytes plus the margin. The line after it checks
  // that the updater's own function gives the same number.
  const qint64 gameLimit = 2 * 100 + UpdateLimit::kGameMarginBytes;
  ASSERT_EQ(GameFileLimit(QStringLiteral("100")), gameLimit);
  // One byte past the limit, here and for the picture below; the end of this test sends exactly
  // the limit, so both sides of the border are covered.
  Write(Server(QStringLiteral("Base/games/tetra.jar")), QByteArray(gameLimit + 1, 'j'));
  Write(Server(QStringLiteral("Base/screen/snake.gif")), QByteArray(UpdateLimit::kPictureBytes + 1, 'g'));
  // 50 GiB announced, on no disk at all (sparse).
  ASSERT_TRUE(QFile::resize(Server(QStringLiteral("Base/screen/racer.gif")), 50LL << 30));
  const QString port = QString::number(nginx_.Port());
  const struct {
    const char* what;
    QString prefix;  // of the server address
    QString game, screen;
    QString path;  // the file stopped
    QString line;  // what the log says of it (after the address)
    int gets;      // requests for that file
  } cases[] = {
      {"a game past its size",
       {},
       QStringLiteral("tetra"),
       {},
       QStringLiteral("Base/games/tetra.jar"),
       UpdateText::FailedTooLarge(),
       1},
      {"a picture past the limit",
       {},
       {},
       QStringLiteral("snake.gif"),
       QStringLiteral("Base/screen/snake.gif"),
       UpdateText::FailedTooLarge(),
       1},
      {"50 GiB announced",
       {},
       {},
       QStringLiteral("racer.gif"),
       QStringLiteral("Base/screen/racer.gif"),
       UpdateText::FailedTooLarge(),
       1},
      {"a redirect to another host",
       QStringLiteral("away/"),
       {},
       QStringLiteral("tetra.gif"),
       QStringLiteral("Base/screen/tetra.gif"),
       UpdateText::FailedRedirect(),
       1},
      {"endless redirects",
       QStringLiteral("loop/"),
       {},
       QStringLiteral("tetra.gif"),
       QStringLiteral("Base/screen/tetra.gif"),
       UpdateText::FailedRedirects(),
       1 + THttpGetFile::kMaxRedirects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.ServerAddress = nginx_.Url(c.prefix);
    const QString address = settings_.ServerAddress + c.path;
    QString line = c.line;
    // Each text takes different values: the size limit that was passed, which differs between
    // pictures and game files; the address redirected to; or the number of redirects allowed.
    if (c.line == UpdateText::FailedTooLarge())
      line = line.arg(address).arg(c.game.isEmpty() ? UpdateLimit::kPictureBytes : gameLimit);
    else if (c.line == UpdateText::FailedRedirect())
      line = line.arg(address, QStringLiteral("http://localhost:%1/%2").arg(port, c.path));
    else
      line = line.arg(address).arg(THttpGetFile::kMaxRedirects);
    // With no local copy the file is fetched at once, so the limit has to stop the fetch itself
    // and not a size query.
    QFile::remove(Local(c.path));
    view_.log.clear();
    view_.errors.clear();
    nginx_.ClearLog();
    if (c.game.isEmpty())
      updater_.DownloadScreenshot(settings_, c.screen);
    else
      updater_.DownloadGame(settings_, c.game);
    EXPECT_TRUE(view_.log.contains(line)) << view_.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(view_.errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Local(c.path)));
    // A loop sends the updater back to the same path: one first request and one for each redirect
    // it may follow. In the other cases the first answer already ends it.
    EXPECT_EQ(Gets().count(QLatin1Char('/') + c.prefix + c.path), c.gets) << Gets().join(' ').toStdString();
    // Nothing else was written; the game's small descriptor came whole.
    EXPECT_EQ(QDir(Local(QStringLiteral("Base/screen"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
    // The descriptor comes from the first case and stays through the later ones, which write
    // nothing.
    EXPECT_EQ(QDir(Local(QStringLiteral("Base/games"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tetra.jad")});
  }
  // A local copy's size question is not asked for a file past its limit.
  Write(Local(QStringLiteral("Base/screen/snake.gif")), "old");
  view_.questions.clear();
  view_.log.clear();
  nginx_.ClearLog();
  settings_.ServerAddress = nginx_.Url();
  updater_.DownloadScreenshot(settings_, QStringLiteral("snake.gif"));
  EXPECT_TRUE(view_.questions.isEmpty());
  EXPECT_TRUE(view_.log.contains(UpdateText::FailedTooLarge()
                                     .arg(settings_.ServerAddress + QStringLiteral("Base/screen/snake.gif"))
                                     .arg(UpdateLimit::kPictureBytes)));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/snake.gif"))), "old");
  // The size query alone settles it: the announced size is past the limit, so no fetch starts.
  EXPECT_EQ(Gets(), QStringList());

  // The news within the update, past its own limit.
  Write(Server(QStringLiteral("Base/news.new")), QByteArray(UpdateLimit::kNewsBytes + 1, 'n'));
  // Mode 1 fetched the news at the start of this test; without the removal its size would be asked
  // for instead.
  QFile::remove(Local(QStringLiteral("Base/news.new")));
  view_.log.clear();
  updater_.UpdateCatalogue(settings_);
  EXPECT_TRUE(view_.log.contains(UpdateText::FailedTooLarge()
                                     .arg(settings_.ServerAddress + QStringLiteral("Base/news.new"))
                                     .arg(UpdateLimit::kNewsBytes)))
      << view_.log.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("Base/news.new"))));

  // At its limit a game's file is taken.
  Write(Server(QStringLiteral("Base/games/tetra.jar")), QByteArray(gameLimit, 'j'));
  view_.errors.clear();
  updater_.DownloadGame(settings_, QStringLiteral("tetra"));
  EXPECT_EQ(view_.errors, QStringList());
  // The limit itself still counts as allowed; only the byte after it is too many.
  EXPECT_EQ(QFileInfo(Local(QStringLiteral("Base/games/tetra.jar"))).size(), gameLimit);
}

// A server whose queue of connections is full: a new connection is never
// made, and only the connect time-out ends the wait.
class TFullServer {
 public:
  // A backlog of 0 leaves room for hardly any finished connection, so the three made here fill the
  // queue, and nothing ever accepts them. On an early return port_ is still -1, which the test
  // checks.
  TFullServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    for (int& c : queued_) {
      // A blocking connect would hang here as soon as the queue is full, before the test has
      // begun.
      c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // Non-blocking: in progress, and made by the kernel meanwhile.
      (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(100000);  // let the queued ones land
  }
  // The queued connections are held until now, since closing them sooner could give up the places
  // they take.
  ~TFullServer() {
    for (int c : queued_) ::close(c);
    ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
  int queued_[3] = {-1, -1, -1};
};

// Beside the idle timer: a connection not made in its time, and a body
// coming slower than the low-speed limit, each end the transfer with
// libcurl's own cause, long before the idle timer would.
TEST_F(UpdateTest, TheConnectTimeOutAndTheLowSpeedLimitEndATransfer) {
  // Two minutes for the idle timer, so that it cannot be what ends either transfer below.
  updater_.HTTPGetFile.TransferTimeoutMs = 120000;
  updater_.HTTPGetFile.ConnectTimeoutMs = 300;
  const TFullServer full;
  ASSERT_GT(full.Port(), 0);
  OldCatalogue();
  const QByteArray before = ReadAll(Local(QStringLiteral("Javadata.xml")));
  settings_.ServerAddress = QStringLiteral("http://127.0.0.1:%1/").arg(full.Port());
  updater_.UpdateCatalogue(settings_);
  EXPECT_EQ(view_.errors, QStringList{UpdateText::UpdateStopped().arg(UpdateText::Unreachable().arg(
                              QStringLiteral("127.0.0.1:%1").arg(full.Port())))});
  // libcurl words it "Failed to connect … after 301 ms: …" or "Connection
  // timeout after 300 ms", by where the time ran out: the connect time-out,
  // never the transfer's two minutes.
  const QRegularExpressionMatch after =
      QRegularExpression(QStringLiteral("after ([0-9]+) ms")).match(updater_.HTTPGetFile.LastError.Detail);
  ASSERT_TRUE(after.hasMatch()) << updater_.HTTPGetFile.LastError.Detail.toStdString();
  // At least the 300 ms set above, and under five seconds: room for a loaded machine, yet far from
  // the 120000 ms of the idle timer.
  EXPECT_GE(after.captured(1).toInt(), 300);
  EXPECT_LT(after.captured(1).toInt(), 5000);
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Javadata.xml"))), before);

  // 64 KiB a second against a limit of 1 MiB a second held for a second.
  const QString rel = QStringLiteral("Base/screen/big.gif");
  // At 64 KiB a second these 3 MiB would take 48 seconds, so the low-speed limit has ample time to
  // act before the body ends.
  Write(Server(rel), QByteArray(3 * 1024 * 1024, 'g'));
  Write(Local(rel), "old picture");
  updater_.HTTPGetFile.LowSpeedBytes = 1024 * 1024;
  updater_.HTTPGetFile.LowSpeedSeconds = 1;
  settings_.ServerAddress = nginx_.Url(QStringLiteral("slow/"));
  view_.log.clear();
  updater_.DownloadScreenshot(settings_, QStringLiteral("big.gif"));
  EXPECT_TRUE(view_.log.contains(UpdateText::Failed().arg(settings_.ServerAddress + rel)))
      << view_.log.join(QLatin1Char('\n')).toStdString();
  // These are libcurl's words for the low-speed limit, which tells this end apart from any other
  // failed transfer.
  EXPECT_TRUE(updater_.HTTPGetFile.LastError.Detail.startsWith(QLatin1String("Operation too slow")))
      << updater_.HTTPGetFile.LastError.Detail.toStdString();
  EXPECT_EQ(ReadAll(Local(rel)), "old picture");
}

// One answer, as bytes, to every request on loopback: for what nginx
// never sends, a body running past its announced length.
class TRawServer {
 public:
  // The port is set before the thread starts, and the thread uses this object's members through
  // this, so the object must stay where it is until the destructor has joined the thread. If a
  // step fails no thread is started and port_ stays -1.
  explicit TRawServer(QByteArray answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      // Serves one connection at a time until accept fails, which the destructor brings about.
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        QByteArray request;
        char buf[4096];
        ssize_t n;
        // The request's headers may come in several pieces, so reading goes on until the blank
        // line that ends them, or until the other side closes.
        while (!request.contains("\r\n\r\n") && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
          request.append(buf, n);
        // send may take only a part of the answer, hence the loop. The client hangs up once it has
        // its 11 bytes, and MSG_NOSIGNAL turns that into an error that ends the loop, where
        // SIGPIPE would end the whole test program.
        for (qsizetype sent = 0;
             sent < answer_.size() &&
             (n = ::send(c, answer_.constData() + sent, size_t(answer_.size() - sent), MSG_NOSIGNAL)) > 0;)
          sent += n;
        ::close(c);
      }
    });
  }
  // The order matters: shutdown wakes the thread from accept, join waits for it to finish, and
  // only then is the descriptor closed. Closed earlier, its number could be given to another
  // socket while the thread still uses it.
  ~TRawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    // Not joinable when the constructor returned early, and joining then would throw.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  QByteArray answer_;
  int fd_ = -1;
  int port_ = -1;
  std::thread thread_;
};

// A body running past its announced length is taken only up to it.
TEST_F(UpdateTest, ABodyLongerThanAnnouncedIsTakenOnlyToItsLength) {
  // "GIF89a real" is exactly the 11 bytes announced; the 1 MiB of x after it must not reach the
  // file.
  const TRawServer server("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nGIF89a real" +
                          QByteArray(1 << 20, 'x'));
  ASSERT_GT(server.Port(), 0);
  settings_.ServerAddress = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
  updater_.DownloadScreenshot(settings_, QStringLiteral("long.gif"));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("Base/screen/long.gif"))), "GIF89a real");
  EXPECT_EQ(QDir(Local(QStringLiteral("Base/screen"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("long.gif")});
  // The surplus is no failure: the file counts as complete at its announced length.
  EXPECT_TRUE(view_.errors.isEmpty()) << view_.errors.join('\n').toStdString();
}

}  // namespace
