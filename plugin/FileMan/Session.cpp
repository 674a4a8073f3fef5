// The phone session: opening the port of the chosen mode, the connect
// sequence, and tearing the session down.
#include "FileMan/Session.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "Comm32.h"
#include "FileMan/ConnectErrors.h"
#include "FileMan/Exchange.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/State.h"
#include "comKit.h"
#include "platform/Messages.h"

namespace {

std::string PortNumber() { return std::to_string(FMState.COMPort); }

bool OpenSessionPort() {
  TFileManState& S = FMState;
  if (S.NewFMMode) {
    PortHandle = OpenPort("COM" + PortNumber() + ":", S.BaudRate, 0);
    return PortHandle != -1;
  }
  if (!S.CommPort) S.CommPort = NewCommPort();
  S.CommPort->PortName = "COM" + PortNumber();
  S.CommPort->Baud = S.BaudRate;
  return S.CommPort->StartComm();
}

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

}  // namespace

bool PortLost() {
  if (PortHandle >= 0) return PortHungUp(PortHandle);
  return FMState.CommPort && FMState.CommPort->IsOpen() && FMState.CommPort->WorkerEnded();
}

std::string LostOrTimedOut() {
  if (!PortLost()) return "TIMEOUT";
  FMState.Connected = false;
  return "DISCONNECT";
}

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
    return FailConnect(1, "Ошибка соединения с телефоном на COM" + PortNumber(),
                       PortOpenFailureCause(S.COMPort, OpenError));
  }

  S.Connected = true;
  SettleAfterOpen();
  if (!S.NewFMMode) S.CommPort->OnReceive = OnPortData;

  SetBusy();
  LogConnectEvent("CONNECT \\");
  LogText("Инициализация телефона");
  S.Reply.clear();
  std::string Status, Body;
  ExecCommand("ATZ", Status, Body);
  const bool Answered = Status.ends_with("OK");
  S.Reply = Answered ? std::string("OK") : Status;
  ClearBusy();
  if (!Answered)
    return FailConnect(2, "Ошибка: телефон не отвечает на COM" + PortNumber(),
                       SilentPhoneCause(S.COMPort, Status));

  SetBusy();
  LogText("Получение модели телефона");
  S.Reply.clear();
  ExecCommand("AT+CGMM", Status, Body);
  S.ModelName = IdentityValue("AT+CGMM", Body);
  LogText("Модель телефона: " + S.ModelName);
  if (!FindModelSection())
    return FailConnect(4, "Ваша модель телефона " + S.ModelName + " " + "пока не поддерживается");

  if (S.PIMS) {
    SetBusy();
    LogText("Активация режима PIMS&FM");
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
