// SPDX-License-Identifier: GPL-2.0-or-later
// Games handed to the window from outside, on a real X server with a window
// manager, against the simulated phone: files dragged from another X client
// and dropped on the window, a second start of the real program handing its
// files to the running window, a start with files on the command line, the
// menu command's file dialog typed into, and the socket the starts meet on.
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "UiFixture.h"
#include "ui/SingleInstance.h"

namespace ui_test {
namespace {

// Starts a program with its standard output on a pipe read by the caller.
FILE* SpawnReading(std::vector<std::string> args, pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    return nullptr;
  }
  return fdopen(fds[0], "r");
}

// Counts the drag events that reach the window.
class TDragWatch : public QObject {
 public:
  int moves = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::DragMove || event->type() == QEvent::DragEnter) ++moves;
    return false;
  }
};

class FilesFromOutsideTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    StartPhone();
    run = tmp / "run";
    picked = tmp / "picked";
    fs::create_directories(picked);
    // The starts of this test meet here, not in the user's runtime folder.
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // A suite with its .jar beside it, and a lone .jar, in a folder of their own.
    for (const char* ext : {".jad", ".jar"})
      fs::copy_file(program / (std::string("Base/games/tetra") + ext), picked / (std::string("tetra") + ext));
    fs::copy_file(program / "Base/games/chess.jar", picked / "chess-lone.jar");
    for (const auto& entry : fs::directory_iterator(picked))
      pickedBefore[entry.path().filename().string()] = {ReadBytes(entry.path()), fs::last_write_time(entry)};
    Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  void TearDown() override {
    server.reset();
    unsetenv("XDG_RUNTIME_DIR");
    WindowTest::TearDown();
  }

  // This window as the first start: it listens for the others.
  void ListenAsTheFirstStart() {
    TInstanceClaim claim({});
    ASSERT_EQ(claim.Outcome(), TInstanceClaim::TOutcome::First) << claim.Why().toStdString();
    server = claim.Listen();
    ASSERT_TRUE(server) << claim.Why().toStdString();
    server->SetReceiver([this](const QStringList& files) { return form->TakeFilesFromAnotherStart(files); });
  }

  // Runs a shell command while the window serves its events; its exit code
  // (-1 when it did not end), its output in `out`.
  int RunServing(const std::string& command, std::string* out = nullptr) {
    const fs::path output = tmp / "child.out";
    const pid_t pid = testx::Spawn({"sh", "-c", command + " >'" + output.string() + "' 2>&1"});
    int status = 0;
    const bool ended =
        pid > 0 && QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000);
    if (!ended && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out) *out = ReadBytes(output);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The real program, started from the folder of the picked files.
  std::string Tellurin(const std::string& arguments, bool display = true) const {
    return "cd '" + picked.string() + "' && env -u TELLURIN_CALLER_DIR" + (display ? "" : " -u DISPLAY") +
           " '" + TELLURIN_BIN + "' " + arguments;
  }

  bool LogHas(const QString& line) const { return LogTexts().contains(line); }
  std::string Log() const { return LogTexts().join('\n').toStdString(); }

  // Both picked games on the phone as they are on disk, the lone .jar with a
  // descriptor made for it, registered by one rebuild; the picked files as
  // they were.
  void ExpectBothGamesInstalled() {
    const fs::path java = phone / "a/java";
    EXPECT_EQ(ReadBytes(java / "tetra_suite.jad"), ReadBytes(picked / "tetra.jad"));
    EXPECT_EQ(ReadBytes(java / "tetra_suite.jar"), ReadBytes(picked / "tetra.jar"));
    EXPECT_EQ(ReadBytes(java / "chess-lone_suite.jar"), ReadBytes(picked / "chess-lone.jar"));
    const std::string made = ReadBytes(java / "chess-lone_suite.jad");
    EXPECT_NE(made.find("MIDlet-Name: Chess Mini\r\n"), std::string::npos) << made;
    EXPECT_NE(made.find("MIDlet-Jar-Size: " + std::to_string(fs::file_size(picked / "chess-lone.jar"))),
              std::string::npos)
        << made;
    const std::vector<std::string> registry = Registry();
    EXPECT_EQ(std::set<std::string>(registry.begin(), registry.end()),
              std::set<std::string>({"tetra_", "chess-lone_"}));
    EXPECT_EQ(LogTexts().count(QStringLiteral(" Начинается компиляция java.")), 1) << Log();
    ExpectPickedFilesUntouched();
  }

  void ExpectPickedFilesUntouched() const {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> now;
    for (const auto& entry : fs::directory_iterator(picked))
      now[entry.path().filename().string()] = {ReadBytes(entry.path()), fs::last_write_time(entry)};
    EXPECT_TRUE(now == pickedBefore);
  }

  fs::path run, picked;
  std::map<std::string, std::pair<std::string, fs::file_time_type>> pickedBefore;
  std::unique_ptr<TInstanceServer> server;
};

TEST_F(FilesFromOutsideTest, FilesDroppedFromAnotherProgramAreInstalledWithOneRebuild) {
  // The files go as a file manager drags them: from another X client.
  pid_t sourcePid = -1;
  FILE* source = SpawnReading(
      {DRAG_SOURCE_BIN, (picked / "tetra.jad").string(), (picked / "chess-lone.jar").string()}, sourcePid);
  ASSERT_TRUE(source);
  int sx = 0, sy = 0;
  ASSERT_EQ(std::fscanf(source, "%d %d", &sx, &sy), 2);
  TDragWatch watch;
  QApplication::instance()->installEventFilter(&watch);
  const QPoint target = form->Memo1->mapToGlobal(form->Memo1->rect().center());
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  EXPECT_EQ(RunServing("xdotool mousemove --sync " + at(sx, sy) + " mousedown 1"), 0);
  EXPECT_EQ(RunServing("xdotool mousemove --sync " + at(sx + 20, sy + 20)), 0);
  EXPECT_EQ(RunServing("xdotool mousemove --sync " + at(target.x() - 30, target.y())), 0);
  const int movesBefore = watch.moves;
  EXPECT_EQ(RunServing("xdotool mousemove --sync " + at(target.x(), target.y())), 0);
  // The window has answered the drag at the place of the drop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.moves > movesBefore; }, 10000));
  EXPECT_EQ(RunServing("xdotool mouseup 1"), 0);
  EXPECT_TRUE(QTest::qWaitFor([this] { return LogHas(QStringLiteral(" Закачано игр: 2 из 2.")); }, 60000))
      << Log();
  QApplication::instance()->removeEventFilter(&watch);
  char ended[32] = {};
  EXPECT_TRUE(std::fscanf(source, "%31s", ended) == 1 && std::string(ended) == "dropped") << ended;
  std::fclose(source);
  testx::Stop(sourcePid);
  ExpectBothGamesInstalled();
  EXPECT_TRUE(boxes.Errors().empty());
}

// A start while the window runs hands its files (named relative to where it
// was started) to the window, which comes to the front and installs them;
// the start needs no display and ends at once.
TEST_F(FilesFromOutsideTest, ASecondStartHandsItsFilesToTheRunningWindow) {
  ListenAsTheFirstStart();
  form->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([this] { return form->isMinimized(); }, 5000));
  std::string out;
  EXPECT_EQ(RunServing(Tellurin("tetra.jad ./sub/../chess-lone.jar", false), &out), 0) << out;
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_TRUE(QTest::qWaitFor([this] { return LogHas(QStringLiteral(" Закачано игр: 2 из 2.")); }, 60000))
      << Log();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isMinimized(); }, 5000));
  ExpectBothGamesInstalled();
}

TEST_F(FilesFromOutsideTest, AStartWhoseFilesTheWindowRefusesSaysWhyAndFails) {
  TInstanceClaim claim({});
  ASSERT_EQ(claim.Outcome(), TInstanceClaim::TOutcome::First);
  server = claim.Listen();
  ASSERT_TRUE(server);
  server->SetReceiver([](const QStringList&) { return QStringLiteral("Tellurin закрывается"); });
  std::string out;
  EXPECT_EQ(RunServing(Tellurin("tetra.jad"), &out), 4);
  EXPECT_EQ(out, "tellurin: уже запущенный Tellurin не принял файлы: Tellurin закрывается\n");
}

// A start that died left its socket: the next start becomes the first and
// takes the files of the one after it.
TEST_F(FilesFromOutsideTest, TheSocketOfAStartThatDiedIsTakenOver) {
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (run / "tellurin.socket").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(dead);
  ASSERT_TRUE(fs::exists(run / "tellurin.socket"));

  TInstanceClaim claim({});
  ASSERT_EQ(claim.Outcome(), TInstanceClaim::TOutcome::First) << claim.Why().toStdString();
  server = claim.Listen();
  ASSERT_TRUE(server) << claim.Why().toStdString();
  std::vector<QStringList> received;
  server->SetReceiver([&](const QStringList& files) {
    received.push_back(files);
    return QString();
  });
  std::string out;
  EXPECT_EQ(RunServing(Tellurin("tetra.jad"), &out), 0) << out;
  EXPECT_EQ(RunServing(Tellurin(""), &out), 0) << out;  // no files: the window only comes forward
  EXPECT_EQ(received, std::vector<QStringList>({{Q(picked / "tetra.jad")}, {}}));
}

// A runtime folder others may enter is not used: the start keeps to itself.
TEST_F(FilesFromOutsideTest, ARuntimeFolderOpenToOthersIsNotUsed) {
  fs::permissions(run, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  TInstanceClaim claim({});
  EXPECT_EQ(claim.Outcome(), TInstanceClaim::TOutcome::Alone);
  EXPECT_TRUE(claim.Why().contains(Q(run))) << claim.Why().toStdString();
  EXPECT_FALSE(fs::exists(run / "tellurin.socket"));
}

// Scripted runs (the demo, the package test) keep to their own window even
// while another listens, so that they can run side by side.
TEST_F(FilesFromOutsideTest, AScriptedRunDoesNotHandOver) {
  std::vector<QStringList> received;
  TInstanceClaim claim({});
  server = claim.Listen();
  ASSERT_TRUE(server);
  server->SetReceiver([&](const QStringList& files) {
    received.push_back(files);
    return QString();
  });
  std::string out;
  EXPECT_EQ(RunServing("cd '" + program.string() + "' && QT_QPA_PLATFORM=offscreen '" + TELLURIN_BIN +
                           "' --quit '" + (picked / "notes.txt").string() + "'",
                       &out),
            1);
  EXPECT_NE(out.find("notes.txt не закачан: файл не найден"), std::string::npos) << out;
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(server->Listening());
}

// `tellurin FILE...` through the launcher, from the files' folder: the
// launcher runs the program in its data folder, the names are still found.
TEST_F(FilesFromOutsideTest, AStartWithFilesOnTheCommandLineInstallsThem) {
  const fs::path usr = tmp / "usr", data = tmp / "data/tellurin";
  fs::create_directories(data);
  fs::create_directories(usr / "bin");
  fs::create_directories(usr / "lib/tellurin");
  fs::copy_file(fs::path(TEST_SOURCE_DIR) / "packaging/tellurin-launcher.sh", usr / "bin/tellurin");
  fs::permissions(usr / "bin/tellurin", fs::perms::owner_all, fs::perm_options::add);
  fs::create_symlink(TELLURIN_BIN, usr / "lib/tellurin/tellurin");
  for (const char* item : {"Javadata.xml", "Tellurin.ini", "Base"})
    fs::copy(program / item, data / item, fs::copy_options::recursive);
  // The phone where the program's own folder has no link.
  fs::create_directories(tmp / "config/zorvik/ports");
  fs::create_symlink(sim->slavePath(), tmp / "config/zorvik/ports/com3");
  std::string out;
  EXPECT_EQ(RunServing("cd '" + picked.string() + "' && XDG_DATA_HOME='" + (tmp / "data").string() +
                           "' QT_QPA_PLATFORM=offscreen '" + (usr / "bin/tellurin").string() +
                           "' --quit tetra.jad chess-lone.jar",
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("message: Соединение с телефоном не установлено. Соединиться?"), std::string::npos)
      << out;
  EXPECT_NE(out.find(" Закачано игр: 2 из 2."), std::string::npos) << out;
  const fs::path java = phone / "a/java";
  EXPECT_EQ(ReadBytes(java / "tetra_suite.jar"), ReadBytes(picked / "tetra.jar"));
  EXPECT_EQ(ReadBytes(java / "chess-lone_suite.jar"), ReadBytes(picked / "chess-lone.jar"));
  EXPECT_EQ(Registry().size(), 2u);
  ExpectPickedFilesUntouched();
}

// The menu command (Ctrl+I) opens the file dialog; the names typed into it
// are installed.
TEST_F(FilesFromOutsideTest, TheMenuCommandsDialogInstallsTheChosenFiles) {
  const QByteArray home = qgetenv("HOME");
  setenv("HOME", picked.c_str(), 1);  // where the dialog opens first
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  pid_t typing = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || typing > 0) return;
    // A dialog that never takes the names fails the test instead of holding it.
    QTimer::singleShot(30000, dialog, [dialog] { dialog->reject(); });
    typing = testx::Spawn(
        {"sh", "-c", "xdotool type --delay 20 '\"tetra.jad\" \"chess-lone.jar\"' && xdotool key Return"});
  });
  poll.start(100);
  EXPECT_EQ(RunServing("xdotool key ctrl+i"), 0);
  EXPECT_TRUE(QTest::qWaitFor([this] { return LogHas(QStringLiteral(" Закачано игр: 2 из 2.")); }, 60000))
      << Log();
  poll.stop();
  if (typing > 0) waitpid(typing, nullptr, 0);
  qputenv("HOME", home);
  ExpectBothGamesInstalled();
}

}  // namespace
}  // namespace ui_test
