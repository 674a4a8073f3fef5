// SPDX-License-Identifier: GPL-2.0-or-later
// Serial devices: from "COM<n>" names to device paths, probing and opening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Parity numbers as the port settings give them.
enum : uint8_t { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };

// Device path for COM n (n >= 1), in this order:
//   1. <PluginDir>ports/com<n> when that entry exists (a symbolic link as a rule);
//   2. <UserConfigDir>ports/com<n> when that entry exists;
//   3. the n-th USB serial device present: ttyACM* in numeric order, then
//      ttyUSB* in numeric order, in the device folder (normally /dev/).
// Empty text when none of these names a device.
std::string ResolveComDevice(int n);

// The two places ResolveComDevice looks for the link of COM n, in its order.
std::vector<std::string> ComLinkPlaces(int n);

// "COM3:", "COM3", "com3" (any case, optional colon) resolve through
// ResolveComDevice; a name containing "/" is a device path and is returned as
// it is; anything else gives an empty text.
std::string ResolvePortName(const std::string& name);

// True when COM n resolves to a character device that opens, or that refuses
// because it is busy or not permitted (EBUSY, EACCES, EPERM).
bool ComPortExists(int n);

// Opens a terminal device for raw serial use: O_RDWR | O_NOCTTY | O_CLOEXEC |
// O_NONBLOCK (the descriptor stays non-blocking), exclusive (an flock on the
// device and TIOCEXCL, both taken before any setting changes), 8 data
// bits, 1 stop bit, the given parity (input parity check on when one is asked
// for), no flow control, receiver on, modem status ignored, no hang-up on
// close; DTR and RTS raised; both queues flushed. baud must be a termios rate
// up to 921600; 0 keeps the speed the driver has. Returns the descriptor, or -1
// (errno set) when the path cannot be opened, is not a character device, is not
// a terminal, or the rate is not supported; EBUSY, with the device left as
// it was, when another descriptor holds the lock or the exclusive mode.
int OpenSerialDevice(const std::string& path, int baud, uint8_t parity);

// Clears the exclusive mode and closes (which drops the lock); nothing for a
// negative descriptor.
void CloseSerialDevice(int fd);

// Raises (true) or drops (false) DTR and RTS; false when the device has no
// modem lines (a pseudo-terminal).
bool SetModemLines(int fd, bool dtr, bool rts);

// True when baud is one of the supported termios rates.
bool IsSupportedBaud(int baud);

// The USB serial devices present, in the order COM numbers count them:
// ttyACM* then ttyUSB* of the device folder, each in numeric order.
std::vector<std::string> SerialDevicesPresent();

// The folder searched for ttyACM*/ttyUSB* ("/dev/" unless changed; tests point
// it at a temporary folder). An empty text restores "/dev/".
void SetSerialDeviceDir(std::string dir);
std::string SerialDeviceDir();

}  // namespace platform
