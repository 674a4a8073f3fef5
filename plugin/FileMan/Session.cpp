// SPDX-License-Identifier: GPL-2.0-or-later
// The phone session: the connect sequence, tearing the session down, and
// the reset of the whole plug-in state.
#include "FileMan/Session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "Comm32.h"
#include "FileMan/ConnectErrors.h"
#include "FileMan/Exchange.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/SessionPort.h"
#include "FileMan/State.h"
#include "FileMan/UploadMark.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Translation.h"

namespace {

using platform::FormatText;
using platform::Translate;

// How long after the last data of an upload that was cut short a phone may
// still be taking them (its data time-out is about 5 s).
constexpr int64_t kCutUploadMs = 10000;

// Lets the phone settle after the port opened.
void SettleAfterOpen() {
  for (int i = 0; i < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The message's first line says what failed, the second why; the log gets
// both on one line.
uint8_t FailConnect(uint8_t Result, const std::string& Message, const std::string& Cause = {}) {
  ClearBusy();
  ClosePhoneSession();
  LogText(Cause.empty() ? Message : Message + ". " + Cause);
  if (FMState.ShowErrors) ShowFileManError(Cause.empty() ? Message : Message + "\n" + Cause);
  return Result;
}

// ATZ; when it fails while an upload on this line was cut short moments ago
// (its program killed half-way), the phone is taking the commands as that
// upload's data: wait, sending nothing, for the phone to give it up, and try
// again until its data time-out has surely passed. The status of the last ATZ.
std::string ResetPhone() {
  // The mark's age counts from before the first ATZ: its own wait for a
  // reply would age a mark of moments ago past the phone's time-out.
  const bool CutUpload = UploadMarkYoungerThan(kCutUploadMs);
  std::string Status, Body;
  ExecCommand("ATZ", Status, Body);
  if (!CutUpload) return Status;
  if (Status.ends_with("OK")) {
    ClearUploadMark();
    return Status;
  }
  LogText(Translate(
      "FileMan",
      "Телефон ещё принимает данные прерванной закачки: соединение повторяется, пока он её не бросит"));
  const int64_t GiveUpAt = platform::MonotonicMs() + kCutUploadMs;
  while (!Status.ends_with("OK") && FMState.Connected && platform::MonotonicMs() < GiveUpAt) {
    if (Status == "TIMEOUT") AwaitPhoneDropsUpload(GiveUpAt);
    ExecCommand("ATZ", Status, Body);
  }
  ClearUploadMark();
  return Status;
}

}  // namespace

uint8_t OpenPhoneSession() {
  TFileManState& S = FMState;
  // A port left open by a session whose line was lost goes first.
  ClosePort(PortHandle);
  if (S.CommPort) S.CommPort->StopComm();

  S.SessionOpen = true;
  S.CurrentPath = "/";
  S.PhoneDir.clear();  // the reset puts the phone back in its root folder
  S.Progress = 0;
  S.ListingCache.clear();
  S.Listing = nullptr;
  platform::ProcessPendingMessages();

  if (!OpenSessionPort()) {
    const int OpenError = errno;
    return FailConnect(
        1, FormatText(Translate("FileMan", "Ошибка соединения с телефоном на COM%1"), {PortNumber()}),
        PortOpenFailureCause(S.COMPort, OpenError));
  }

  S.Connected = true;
  SettleAfterOpen();
  if (!S.NewFMMode) S.CommPort->OnReceive = OnPortData;

  SetBusy();
  LogConnectEvent("CONNECT \\");
  LogText(Translate("FileMan", "Инициализация телефона"));
  S.Reply.clear();
  std::string Status = ResetPhone(), Body;
  const bool Answered = Status.ends_with("OK");
  S.Reply = Answered ? std::string("OK") : Status;
  ClearBusy();
  if (!Answered)
    return FailConnect(
        2, FormatText(Translate("FileMan", "Ошибка: телефон не отвечает на COM%1"), {PortNumber()}),
        SilentPhoneCause(S.COMPort, Status));

  SetBusy();
  LogText(Translate("FileMan", "Получение модели телефона"));
  S.Reply.clear();
  ExecCommand("AT+CGMM", Status, Body);
  S.ModelName = IdentityValue("AT+CGMM", Body);
  LogText(FormatText(Translate("FileMan", "Модель телефона: %1"), {S.ModelName}));
  if (!FindModelSection())
    return FailConnect(
        4, FormatText(Translate("FileMan", "Ваша модель телефона %1 пока не поддерживается"), {S.ModelName}));

  if (S.PIMS) {
    SetBusy();
    LogText(Translate("FileMan", "Активация режима PIMS&FM"));
    ExecCommand("AT+FSIF", Status, Body);
  }
  ClearBusy();
  return 0;
}

void ClosePhoneSession() {
  TFileManState& S = FMState;
  ClosePort(PortHandle);
  if (S.CommPort) S.CommPort->StopComm();
  S.Connected = false;
  S.ListingCache.clear();
  S.Listing = nullptr;
  S.ModelDirs = TListing();
  S.SessionOpen = false;
}

void ReleaseSession() {
  if (FMState.SessionOpen) ClosePhoneSession();
  FMState.CommPort.reset();
}

void ResetPluginState() {
  ReleaseSession();
  if (FMState.TransferFile) std::fclose(FMState.TransferFile);
  CloseAllPorts();
  PortHandle = -1;
  // A fresh record: every field gets its value at load, none is forgotten.
  std::destroy_at(&FMState);
  std::construct_at(&FMState);
  SessionRecords = TSessionRecords();
  SetFileManHooks(nullptr, nullptr, nullptr);
}
