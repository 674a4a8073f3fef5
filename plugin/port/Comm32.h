// SPDX-License-Identifier: GPL-2.0-or-later
// The overlapped serial port: a reader and a writer thread on one device;
// everything the threads have to say reaches the receiving thread as messages
// on its message queue (platform/Messages.h), dispatched inside
// platform::ProcessPendingMessages on that thread. The receiving thread is the
// one that created the port until another takes the reception (FlushInput).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"

constexpr uint32_t WM_USER = 0x400;
constexpr uint32_t WM_COMM_DATA = WM_USER + 1;   // wParam: byte count; data: the bytes
constexpr uint32_t WM_COMM_ERROR = WM_USER + 2;  // a worker failed and ended

// Error word bits of a line error.
constexpr uint32_t CE_OVERRUN = 0x2;
constexpr uint32_t CE_RXPARITY = 0x4;
constexpr uint32_t CE_FRAME = 0x8;
constexpr uint32_t CE_BREAK = 0x10;

// "Comm Event: " + the words for the error bits joined by " and " +
// ", EvtMask = " + the word in decimal; at most 255 characters.
std::string FormatLineError(uint32_t errorWord);

class TCommPort;
using TCommReceive = std::function<void(const uint8_t* Data, uint16_t Len)>;
using TCommError = std::function<void(TCommPort* Sender)>;

class TCommPort {
 public:
  // Created on the receiving thread: PortName "COM2", closed, no workers.
  TCommPort();
  // Stops the workers (StopComm) and drops undelivered messages.
  ~TCommPort();
  TCommPort(const TCommPort&) = delete;
  TCommPort& operator=(const TCommPort&) = delete;

  std::string PortName = "COM2";  // "COM3", "COM3:" or a device path
  int Baud = 0;                   // bit/s; 0 keeps the device's speed
  TCommReceive OnReceive;         // every received chunk, on the receiving thread
  TCommError OnError;             // a worker failed, on the receiving thread

  // Opens PortName at Baud (8N1, raw) and starts both workers. False, with
  // nothing changed, when already open; False when the device cannot be opened
  // or is not a terminal.
  bool StartComm();
  // Stops and joins both workers and closes the device; nothing when closed.
  void StopComm();
  // Queues a copy of the bytes for the writer. False when no writer runs.
  bool WriteData(const void* Buffer, uint16_t Len);

  // Discards every received byte that has not been handed over (in the
  // device, in the reader, in the old receiving thread's queue) and makes the
  // calling thread the receiving thread from now on. Calls of the port must
  // not overlap: its user serialises them.
  void FlushInput();
  // True while open with a worker that has ended (the line failed).
  bool WorkerEnded() const;

  bool IsOpen() const { return Handle >= 0; }
  int Handle = -1;  // the device descriptor; -1 while closed (read only)

  // Test seam: a pseudo-terminal keeps no error counters, so a test hands the
  // reader an error word as if the driver had counted a line error. False when
  // no reader runs.
  bool InjectLineError(uint32_t errorWord);

 private:
  struct Workers;
  void Dispatch(const platform::Message& m);
  std::unique_ptr<platform::MessageTarget> NewWindow();
  std::unique_ptr<platform::MessageTarget> window_;
  std::unique_ptr<Workers> workers_;
};

// Creates a port bound to the calling thread.
std::unique_ptr<TCommPort> NewCommPort();
