// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/test/ScriptedUi.h"

using namespace platform;

namespace {

// Runs f with standard error sent to a pipe; returns what was written.
template <typename F>
std::string CaptureStderr(F f) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // Text buffered earlier must reach the real standard error before the switch, or it would end up
  // in the captured string.
  std::fflush(stderr);
  int saved = dup(2);
  dup2(fds[1], 2);
  // Descriptor 2 is now the only write end, so restoring it below closes the pipe and lets the
  // read loop reach its end instead of blocking.
  close(fds[1]);
  // Nothing is read until f returns, so what f writes has to fit in the pipe's buffer.
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

}  // namespace

TEST(MessageBox, DefaultAnswers) {
  struct Case {
    unsigned flags;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},        {MB_OKCANCEL, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultAnswer(c.flags), c.answer) << c.flags;
}

TEST(MessageBox, HeadlessBoxWritesOneLineToStandardError) {
  int answer = 0;
  std::string out =
      CaptureStderr([&] { answer = ShowMessageBox("Zorvik", "Порт не открыт", MB_YESNO | MB_ICONERROR); });
  EXPECT_EQ(out, "Zorvik: Порт не открыт\n");
  EXPECT_EQ(answer, IDYES);
}

TEST(MessageBox, ScriptedUiRecordsAnswersAndRestores) {
  {
    ScriptedUi ui;
    ui.Answer(IDNO);
    std::string out = CaptureStderr([&] {
      EXPECT_EQ(ShowMessageBox("A", "first", MB_YESNO), IDNO);
      EXPECT_EQ(ShowMessageBox("B", "second", MB_OKCANCEL | MB_DEFBUTTON2),
                IDCANCEL);  // script empty: default
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(ui.Count(), 2u);
    EXPECT_EQ(ui.Boxes()[0].caption, "A");
    EXPECT_EQ(ui.Boxes()[0].text, "first");
    EXPECT_EQ(ui.Boxes()[1].flags, MB_OKCANCEL | MB_DEFBUTTON2);
    EXPECT_TRUE(ui.Saw("seco"));
    EXPECT_FALSE(ui.Saw("third"));
    std::thread t([] { ShowMessageBox("C", "from a worker", MB_OK); });
    t.join();
    EXPECT_TRUE(ui.Saw("from a worker"));
  }
  // The inner scope has ended, so the ScriptedUi destructor has already put the printing handler
  // back.
  std::string out = CaptureStderr([] { ShowMessageBox("after", "restored", MB_OK); });
  EXPECT_EQ(out, "after: restored\n");
}

TEST(MessageBox, AHandlerReplacesTheDefault) {
  MessageBoxHandler previous = SetMessageBoxHandler(
      [](const std::string&, const std::string& t, unsigned) { return static_cast<int>(t.size()); });
  EXPECT_EQ(ShowMessageBox("c", "12345", MB_OK), 5);
  // Each call returns the handler it replaces, so this one restores the old and yields the lambda.
  MessageBoxHandler mine = SetMessageBoxHandler(previous);
  EXPECT_TRUE(static_cast<bool>(mine));
}
