// SPDX-License-Identifier: GPL-2.0-or-later
// The mount's road to the phone: the plug-in's protocol units (FileMan) run
// on one thread of their own, so the line carries one operation at a time
// and the overlapped port always talks to the thread that opened it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileMan/SessionOwner.h"
#include "host/FolderRules.h"

namespace zmount {

struct PhoneSettings {
  int comPort = 1;
  int baud = 115200;
  bool overlapped = false;
  bool pims = false;
  bool verbose = false;    // the protocol's log lines on stderr
  std::string modelFile;   // "Zorvik.xml"
  std::string workFolder;  // the registry rebuild's work file goes here
};

// A folder of the phone's model and the rules of its description line.
using FolderRule = host::FolderRule;

// A file of a folder listing; the model's folders are never among them.
struct PhoneFile {
  std::string name;
  uint32_t size = 0;
};

// Every call waits for its turn on the line and returns 0 or an errno value:
// EIO when the phone failed or was lost (the next call connects again),
// EINVAL for a name the commands cannot carry, EBUSY when another holder of
// the process owns the phone session (a link takes it when it is made and
// gives it up when it is destroyed, so two links live one after the other).
class PhoneLink {
 public:
  explicit PhoneLink(PhoneSettings settings);
  ~PhoneLink();  // finishes the running operation, then closes the port
  PhoneLink(const PhoneLink&) = delete;
  PhoneLink& operator=(const PhoneLink&) = delete;

  // Connects when no session stands. The model, the serial number and the
  // folders are known after the first successful connect.
  int Connect();
  int List(const std::string& folder, std::vector<PhoneFile>& files);
  int Download(const std::string& path, const std::string& localFile);
  int Upload(const std::string& localFile, const std::string& path);
  // ENOENT when the phone answers that it holds no such file.
  int Erase(const std::string& path);
  // Rebuilds the suite registry of the folder that holds it.
  int CompileJava();

  std::string Model() const;
  std::string Serial() const;
  std::vector<FolderRule> Folders() const;
  // Why the last connect failed, in the plug-in's words (which COM number,
  // and no device, no permission, busy and by whom, or no answer).
  std::string ConnectFailure() const;
  // Changes whenever a session starts or is lost: what was learnt under
  // another value may not hold any more (the phone may have been away).
  uint64_t Session() const { return session_; }
  // Ends the session and the phone thread after the running operation.
  void Close();

 private:
  int Run(std::function<int()> job);
  void Serve();
  int EnsureSession();
  int StatusError(const std::string& status);
  bool EnterFolderFor(const std::string& path);

  PhoneSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::string model_;
  std::string serial_;
  std::string connectFailure_;
  std::vector<FolderRule> folders_;
  std::vector<std::string> notFiles_;  // every folder of the model
  bool modelLoaded_ = false;
  std::atomic<uint64_t> session_{0};
  TSessionOwner owner_{"a phone link of zorvik-mount"};
  std::thread thread_;
};

}  // namespace zmount
