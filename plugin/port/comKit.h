// SPDX-License-Identifier: GPL-2.0-or-later
// The blocking serial port: open, line reading with a time limit, writing.
// Everything runs on the caller's thread; nothing here starts a thread.
#pragma once

#include <cstdint>
#include <string>

// Opens "COM<n>:" / "COM<n>" (resolved as platform::ResolvePortName says) or a
// device path: raw, 8 data bits, 1 stop bit, the given parity (0 none), no flow
// control, DTR and RTS raised, queues flushed. The handle, or -1.
int OpenPort(const std::string& name, int baud, uint8_t parity);

// Raises DTR and RTS, closes, sets handle to -1; nothing when handle < 0.
void ClosePort(int& handle);

// True with the next line (without its CR LF) completed within timeoutMs
// milliseconds from the call: only CR followed by LF ends a line; a lone CR or
// LF stays in the line. Empty lines are skipped unless keepEmptyLines, in which
// case they are returned (True, empty line). False when no line was completed
// in time; line then holds the partial text read (those bytes are consumed).
// Bytes after a completed line stay buffered for the next call. Returns False
// at once when the device hangs up (see PortHungUp). A negative handle waits
// out the limit and returns False.
bool ReadLine(int handle, std::string& line, int timeoutMs, bool keepEmptyLines = false);

// Looks at every line that ReadLine completes in line mode (not with
// keepEmptyLines): may tidy it in place and returns how many lines, this one
// first, are no reply and are set aside instead of returned (0: none). The
// lines set aside count against the same time limit. Null: every line is
// returned.
using LineSieve = int (*)(std::string& line);
void SetLineSieve(LineSieve sieve);

// Writes all bytes of text (waiting while the device is full). False when the
// device failed, hung up, or took nothing for 5000 ms. The text form goes
// into the protocol trace; the bytes form (transfer data) is traced by its
// caller as a block.
bool WriteText(int handle, const std::string& text);
bool WriteText(int handle, const void* data, size_t len);

// Writes text + CR LF in one write.
bool WriteLine(int handle, const std::string& text);

// Drops every received byte not yet taken by ReadLine: those still in the
// device and those buffered here. Nothing when handle is not open.
void DiscardInput(int handle);

// True once the device of this open handle has hung up (the other end closed,
// the cable was pulled), also when nothing was read or written since: the line
// is lost until the port is closed and opened again. False for silence, and
// for a handle that is not open.
bool PortHungUp(int handle);
// True when the open device fd reports a hang-up or an error now; no wait.
bool DeviceHungUp(int fd);

// Closes every port that OpenPort opened and ClosePort did not close.
void CloseAllPorts();
