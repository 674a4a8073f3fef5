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

namespace {

std::string ComName(int Port) { return "COM" + std::to_string(Port); }

std::string DevicesPresent() {
  std::string List;
  for (const std::string& Device : platform::SerialDevicesPresent())
    List += (List.empty() ? "" : ", ") + Device;
  return List.empty() ? "Последовательных USB-устройств нет." : "Последовательные устройства: " + List + ".";
}

std::string NoSuchDeviceText(int Port, const platform::SerialDeviceInfo& Info) {
  const std::string Com = ComName(Port);
  if (Info.path.empty()) {
    const std::vector<std::string> Places = platform::ComLinkPlaces(Port);
    return Com + " не найден: нет ссылки ports/com" + std::to_string(Port) + " (" + Places[0] + " или " +
           Places[1] + ") и нет " + std::to_string(Port) + "-го устройства ttyACM/ttyUSB. " +
           DevicesPresent();
  }
  std::error_code Ec;
  const std::filesystem::path Target = std::filesystem::read_symlink(Info.path, Ec);
  if (!Ec)
    return Com + " указывает на " + Target.string() + " (" + Info.path + "), а такого устройства нет. " +
           DevicesPresent();
  return "Устройства " + Info.path + " нет (кабель отключён?). " + DevicesPresent();
}

std::string Printable(const std::string& Text) {
  std::string Out;
  for (unsigned char C : Text) Out += (C < 32 || C == 127) ? '?' : static_cast<char>(C);
  return Out.size() > 40 ? Out.substr(0, 40) + "…" : Out;
}

std::string DeviceOf(int Port) {
  const platform::SerialDeviceInfo Info = platform::DescribeSerialDevice(platform::ResolveComDevice(Port));
  return Info.device.empty() ? Info.path : Info.device;
}

}  // namespace

std::string PortOpenFailureCause(int Port, int OpenError) {
  const platform::PortDiagnosis D = platform::DiagnoseComPort(Port);
  const std::string Device = D.info.device.empty() ? D.info.path : D.info.device;
  switch (D.failure) {
    case platform::PortFailure::NoSuchDevice:
      return NoSuchDeviceText(Port, D.info);
    case platform::PortFailure::NoPermission:
      return "Нет прав на открытие устройства " + Device +
             (D.group.empty() ? std::string() : " (группа " + D.group + ")") +
             ". Выход: правило udev из пакета (60-zorvik.rules) даёт доступ вошедшему "
             "пользователю, переподключите кабель" +
             (D.group.empty() ? std::string(".")
                              : "; или вступите в группу устройства: sudo usermod -aG " + D.group +
                                    " $USER, затем войдите в систему заново.");
    case platform::PortFailure::Busy:
      return "Устройство " + Device + " занято: его держит " +
             (D.holder.empty() ? std::string("другая программа") : D.holder) + ".";
    case platform::PortFailure::NotSerial:
      return Device + " не последовательный порт.";
    case platform::PortFailure::Other:
      return "Устройство " + Device + " не открывается: " + std::strerror(D.error) + ".";
    case platform::PortFailure::None:
      break;
  }
  if (OpenError == EINVAL && !platform::IsSupportedBaud(FMState.BaudRate))
    return "Скорость " + std::to_string(FMState.BaudRate) + " бит/с устройство " + Device +
           " не поддерживает.";
  return "Устройство " + Device + " не открылось: " + std::strerror(OpenError) + ".";
}

std::string SilentPhoneCause(int Port, const std::string& Status) {
  const std::string Device = DeviceOf(Port);
  if (Status == "TIMEOUT")
    return "Устройство " + Device + " не ответило «OK» на ATZ за " + std::to_string(kLineTimeoutMs / 1000) +
           " с: это не телефон, телефон выключен или ждёт на другой скорости.";
  if (Status == "DISCONNECT") return "Устройство " + Device + " разорвало связь в ответ на ATZ.";
  return "Устройство " + Device + " ответило на ATZ не как телефон: «" + Printable(Status) + "».";
}
