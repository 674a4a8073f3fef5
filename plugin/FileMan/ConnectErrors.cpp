// SPDX-License-Identifier: GPL-2.0-or-later
// The second line of a failed connect's message: why the port did not open
// or why what answered is no phone, in words a user can act on.
#include "FileMan/ConnectErrors.h"

#include <cstring>
#include <filesystem>

#include "FileMan/Exchange.h"
#include "FileMan/State.h"
#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"
#include "platform/Translation.h"

namespace {

using platform::FormatText;
using platform::Translate;

// Turns a failed connect into one translated explanation for the user. PortOpenFailureCause picks
// the text by what platform::DiagnoseComPort finds and falls back to the errno of the attempt when
// that finds nothing. SilentPhoneCause starts from the status of the ATZ exchange instead. The
// devices are looked up again on each call, so the text describes the machine as it is now, which
// may differ from the moment of the failure.
std::string ComName(int Port) { return "COM" + std::to_string(Port); }

// Added to the texts about a missing device, so the user can see which other devices could be
// chosen.
std::string DevicesPresent() {
  std::string List;
  for (const std::string& Device : platform::SerialDevicesPresent())
    List += (List.empty() ? "" : ", ") + Device;
  return List.empty() ? Translate("FileMan", "Последовательных USB-устройств нет.")
                      : FormatText(Translate("FileMan", "Последовательные устройства: %1."), {List});
}

std::string NoSuchDeviceText(int Port, const platform::SerialDeviceInfo& Info) {
  const std::string Com = ComName(Port);
  // Without a path there is no device or link to name, so the text says where a link was looked
  // for. Places[0] and Places[1] are read unchecked: ComLinkPlaces must return at least two
  // entries.
  if (Info.path.empty()) {
    const std::vector<std::string> Places = platform::ComLinkPlaces(Port);
    return FormatText(Translate("FileMan",
                                "%1 не найден: нет ссылки ports/com%2 (%3 или %4) и нет %2-го устройства "
                                "ttyACM/ttyUSB."),
                      {Com, std::to_string(Port), Places[0], Places[1]}) +
           " " + DevicesPresent();
  }
  std::error_code Ec;
  // The error code overload does not throw. It sets Ec when the path is absent or is no link, so
  // success here means a link exists whose target is missing, and failure leads to the plain text
  // below.
  const std::filesystem::path Target = std::filesystem::read_symlink(Info.path, Ec);
  if (!Ec)
    return FormatText(Translate("FileMan", "%1 указывает на %2 (%3), а такого устройства нет."),
                      {Com, Target.string(), Info.path}) +
           " " + DevicesPresent();
  return FormatText(Translate("FileMan", "Устройства %1 нет (кабель отключён?)."), {Info.path}) + " " +
         DevicesPresent();
}

// Makes text from the line fit for a message. The unsigned type matters: with a signed char, UTF-8
// bytes would be negative, count as below 32 and turn into "?". The limit counts bytes: 40 stay
// whole, 41 become the first 40 and an ellipsis.
std::string Printable(const std::string& Text) {
  std::string Out;
  for (unsigned char C : Text) Out += (C < 32 || C == 127) ? '?' : static_cast<char>(C);
  return Out.size() > 40 ? Out.substr(0, 40) + "…" : Out;
}

// Falls back to the path when the description names no device, as PortOpenFailureCause does.
std::string DeviceOf(int Port) {
  const platform::SerialDeviceInfo Info = platform::DescribeSerialDevice(platform::ResolveComDevice(Port));
  return Info.device.empty() ? Info.path : Info.device;
}

std::string NoPermissionText(const std::string& Device, const std::string& Group) {
  // The advice to join a group needs its name, so without one only the udev rule is offered.
  if (Group.empty())
    return FormatText(
        Translate("FileMan",
                  "Нет прав на открытие устройства %1. Выход: правило udev из пакета "
                  "(60-zorvik.rules) даёт доступ вошедшему пользователю, переподключите кабель."),
        {Device});
  return FormatText(Translate("FileMan",
                              "Нет прав на открытие устройства %1 (группа %2). Выход: правило udev из пакета "
                              "(60-zorvik.rules) даёт доступ вошедшему пользователю, переподключите кабель; "
                              "или вступите в группу устройства: sudo usermod -aG %2 $USER, затем войдите в "
                              "систему заново."),
                    {Device, Group});
}

}  // namespace

std::string PortOpenFailureCause(int Port, int OpenError) {
  const platform::PortDiagnosis D = platform::DiagnoseComPort(Port);
  const std::string Device = D.info.device.empty() ? D.info.path : D.info.device;
  switch (D.failure) {
    case platform::PortFailure::NoSuchDevice:
      return NoSuchDeviceText(Port, D.info);
    case platform::PortFailure::NoPermission:
      return NoPermissionText(Device, D.group);
    case platform::PortFailure::Busy:
      // The holder may be unknown; a general phrase then takes its place in the sentence.
      return FormatText(Translate("FileMan", "Устройство %1 занято: его держит %2."),
                        {Device, D.holder.empty() ? Translate("FileMan", "другая программа") : D.holder});
    case platform::PortFailure::NotSerial:
      return FormatText(Translate("FileMan", "%1 не последовательный порт."), {Device});
    case platform::PortFailure::Other:
      return FormatText(Translate("FileMan", "Устройство %1 не открывается: %2."),
                        {Device, std::strerror(D.error)});
    // The diagnosis found no obstacle, so the error of the attempt itself has to explain the
    // failure below.
    case platform::PortFailure::None:
      break;
  }
  // EINVAL alone does not prove a bad speed. The speed is blamed only if the configured rate is
  // unsupported too; otherwise the system's error text is shown.
  if (OpenError == EINVAL && !platform::IsSupportedBaud(FMState.BaudRate))
    return FormatText(Translate("FileMan", "Скорость %1 бит/с устройство %2 не поддерживает."),
                      {std::to_string(FMState.BaudRate), Device});
  return FormatText(Translate("FileMan", "Устройство %1 не открылось: %2."),
                    {Device, std::strerror(OpenError)});
}

std::string SilentPhoneCause(int Port, const std::string& Status) {
  const std::string Device = DeviceOf(Port);
  // TIMEOUT and DISCONNECT are statuses the exchange makes up itself, so they get their own
  // sentences. The wait is shown in whole seconds: 5000 ms gives 5.
  if (Status == "TIMEOUT")
    return FormatText(
        Translate("FileMan",
                  "Устройство %1 не ответило «OK» на ATZ за %2 с: это не телефон, телефон выключен "
                  "или ждёт на другой скорости."),
        {Device, std::to_string(kLineTimeoutMs / 1000)});
  if (Status == "DISCONNECT")
    return FormatText(Translate("FileMan", "Устройство %1 разорвало связь в ответ на ATZ."), {Device});
  // What remains is text that came over the line, hence the pass through Printable.
  return FormatText(Translate("FileMan", "Устройство %1 ответило на ATZ не как телефон: «%2»."),
                    {Device, Printable(Status)});
}
