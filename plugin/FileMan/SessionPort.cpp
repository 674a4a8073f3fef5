// SPDX-License-Identifier: GPL-2.0-or-later
// The session's port: opening it at the chosen COM number in either mode,
// and telling a line lost by a hang-up from one lost by a pulled cable.
#include "FileMan/SessionPort.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Comm32.h"
#include "FileMan/State.h"
#include "FileMan/UploadMark.h"
#include "comKit.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/Translation.h"

namespace {

// The device or link the session's port was opened at.
std::string SessionDevice;
bool Unplugged = false;
// A device's node goes a moment after its line reports the loss.
constexpr int64_t kNodeGoesMs = 300;

}  // namespace

std::string PortNumber() { return std::to_string(FMState.COMPort); }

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

void NoteLineLost() {
  const int64_t Until = platform::MonotonicMs() + kNodeGoesMs;
  std::error_code Ec;
  while (!SessionDevice.empty() && std::filesystem::exists(SessionDevice, Ec) &&
         platform::MonotonicMs() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Unplugged = !SessionDevice.empty() && !std::filesystem::exists(SessionDevice, Ec);
  if (Unplugged)
    LogText(platform::FormatText(
        platform::Translate("FileMan", "Телефон отключён: нет устройства %1 (кабель вынут?)"),
        {SessionDevice}));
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
