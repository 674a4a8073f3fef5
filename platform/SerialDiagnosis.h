// SPDX-License-Identifier: GPL-2.0-or-later
// What is known about a serial device beyond its name: where a COM number
// leads, its USB identity, who holds it, and why it does not open.
#pragma once

#include <string>

namespace platform {

struct SerialDeviceInfo {
  std::string path;    // what the COM number resolves to (a link or a device)
  std::string device;  // the device path names, links followed; empty when dangling
  std::string byId;    // its name under <device folder>serial/by-id/, when it has one
  std::string usbId;   // USB vendor:product ("04e8:6601"), when the device has them
};

SerialDeviceInfo DescribeSerialDevice(const std::string& path);

// "/dev/ttyACM0 usb-SAMSUNG_SGH-X100-if01 04e8:6601": the device with its
// by-id name and USB ids where it has them; empty for an empty info.
std::string DeviceText(const SerialDeviceInfo& info);

// The folder where the kernel shows its devices ("/sys/" unless changed;
// tests point it at a made-up tree). An empty text restores "/sys/".
void SetSysfsDir(std::string dir);

// Where a user's own udev lines go: read before the package's rule, which
// acts on the devices they mark.
inline constexpr char kLocalRulesFile[] = "/etc/udev/rules.d/59-zorvik-local.rules";

// The udev line that marks the USB serial device of info as a phone's port
// (SUBSYSTEM=="tty", ATTRS{idVendor}==…, ATTRS{idProduct}==…,
// ENV{ZORVIK_PHONE}="1"); empty when it has no USB ids.
std::string PhoneRuleLine(const SerialDeviceInfo& info);

// True when a link in <device folder>zorvik/ leads to device: the package's
// rule marks it as a phone's already.
bool LinkedAsPhone(const std::string& device);

// DeviceText of what COM n resolves to; empty when it resolves to nothing.
std::string ComPortText(int n);

// "COM3  /dev/ttyACM0 usb-… 04e8:6601": the COM number with its device text,
// as port lists show it; "COM3" alone when it resolves to nothing.
std::string ComPortLabel(int n);

// The process that holds device (a lock on it, else an open descriptor), as
// "name (pid N)"; empty when none can be seen. This process counts too.
std::string DeviceHolder(const std::string& device);

enum class PortFailure {
  None,          // it opens now
  NoSuchDevice,  // the COM number resolves to nothing, or to a dangling link
  NoPermission,  // the device may not be opened by this user
  Busy,          // another program holds it
  NotSerial,     // not a terminal device
  Other,
};

struct PortDiagnosis {
  PortFailure failure = PortFailure::None;
  int error = 0;          // errno of the failed open
  SerialDeviceInfo info;  // info.path empty: COM n resolves to nothing
  // NoPermission: the device's group when joining it gives read and write;
  // empty for the root group and for a group the mode does not let in.
  std::string group;
  std::string holder;  // DeviceHolder (Busy); empty when unseen
};

// Why COM n does not open, found by trying it again without changing the
// device (open, lock test, close).
PortDiagnosis DiagnoseComPort(int n);

}  // namespace platform
