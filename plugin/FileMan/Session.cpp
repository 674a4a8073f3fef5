// The phone session: opening the port of the chosen mode, the connect
// sequence, and tearing the session down.
#include "FileMan/Session.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Comm32.h"
#include "FileMan/ConnectErrors.h"
#include "FileMan/Exchange.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/State.h"
#include "FileMan/Upload.h"
#include "FileMan/UploadMark.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/SerialPort.h"

namespace {

std::string PortNumber() { return std::to_string(FMState.COMPort); }

// The device or link the session's port was opened at.
std::string SessionDevice;
bool Unplugged = false;
// A device's node goes a moment after its line reports the loss.
constexpr int64_t kNodeGoesMs = 300;

// How long after the last data of an upload that was cut short a phone may
// still be taking them (its data time-out is about 5 s).
constexpr int64_t kCutUploadMs = 10000;

bool OpenSessionPort() {
  TFileManState& S = FMState;
  SessionDevice = platform::ResolvePortName("COM" + PortNumber());
  UseUploadMarkFor(SessionDevice);
  bool Opened;
  if (S.NewFMMode) {
    PortHandle = OpenPort("COM" + PortNumber() + ":", S.BaudRate, 0);
    Opened = PortHandle != -1;
  } else {
    if (!S.CommPort) S.CommPort = NewCommPort();
    S.CommPort->PortName = "COM" + PortNumber();
    S.CommPort->Baud = S.BaudRate;
    Opened = S.CommPort->StartComm();
  }
  // A phone unplugged stays so while its device is missing.
  if (Opened || errno != ENOENT) Unplugged = false;
  return Opened;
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
  LogText("Телефон ещё принимает данные прерванной закачки: соединение повторяется, пока он её не бросит");
  const int64_t GiveUpAt = platform::MonotonicMs() + kCutUploadMs;
  while (!Status.ends_with("OK") && FMState.Connected && platform::MonotonicMs() < GiveUpAt) {
    if (Status == "TIMEOUT") AwaitPhoneDropsUpload(GiveUpAt);
    ExecCommand("ATZ", Status, Body);
  }
  ClearUploadMark();
  return Status;
}

}  // namespace

void NoteLineLost() {
  const int64_t Until = platform::MonotonicMs() + kNodeGoesMs;
  std::error_code Ec;
  while (!SessionDevice.empty() && std::filesystem::exists(SessionDevice, Ec) &&
         platform::MonotonicMs() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Unplugged = !SessionDevice.empty() && !std::filesystem::exists(SessionDevice, Ec);
  if (Unplugged) LogText("Телефон отключён: нет устройства " + SessionDevice + " (кабель вынут?)");
}

bool PhoneUnplugged() { return Unplugged; }

bool PortLost() {
  if (PortHandle >= 0) return PortHungUp(PortHandle);
  const TCommPort* Port = FMState.CommPort.get();
  return Port && Port->IsOpen() && (Port->WorkerEnded() || DeviceHungUp(Port->Handle));
}

std::string LostOrTimedOut() {
  if (!PortLost()) return "TIMEOUT";
  FMState.Connected = false;
  NoteLineLost();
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
  std::string Status = ResetPhone(), Body;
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
