// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FileMan/Exchange.h"
#include "FileMan/ReplyLines.h"
#include "cli/CliSupport.h"
#include "comKit.h"
#include "platform/Paths.h"
#include "platform/SerialDiagnosis.h"
#include "platform/SerialPort.h"

namespace zorvikcli {
namespace {

constexpr int kProbeLineMs = 2000;

// The value of the reply to an identity command: the lines before "OK",
// without the echo, the command's prefix and the codes a phone sends of its
// own accord; empty when the device does not answer "OK" in time.
std::string Ask(int port, const std::string& command) {
  if (!WriteLine(port, command)) return {};
  SetLineSieve(SieveReplyLine);
  std::string body, line;
  while (ReadLine(port, line, kProbeLineMs)) {
    if (line == "OK") return body.empty() ? "?" : IdentityValue(command, body);
    if (line.find("ERROR") != std::string::npos) return {};
    if (line != command) body += (body.empty() ? "" : " ") + line;
  }
  return {};
}

// What answers on device, opened only when nobody holds it (the open takes
// the lock before it changes anything); phone is set when a phone answered.
std::string Probe(const std::string& device, int speed, bool& phone) {
  phone = false;
  int port = OpenPort(device, speed, 0);
  if (port < 0) {
    if (errno == EBUSY) {
      const std::string holder = platform::DeviceHolder(device);
      return "busy: held by " + (holder.empty() ? std::string("another program") : holder);
    }
    return std::string("cannot open: ") + std::strerror(errno);
  }
  const std::string maker = Ask(port, "AT+CGMI");
  const std::string model = maker.empty() ? std::string() : Ask(port, "AT+CGMM");
  ClosePort(port);
  if (maker.empty()) return "no answer to AT+CGMI";
  phone = true;
  return maker + " " + (model.empty() ? "?" : model);
}

}  // namespace

int CmdPorts(Context& c, const std::vector<std::string>& args) {
  const bool probe = !args.empty() && args[0] == "--probe";
  if (!args.empty() && !probe) return Fail(kExitUsage, "usage: zorvik-cli ports [--probe]");
  // COM numbers resolve as the plug-in resolves them, from its folder.
  platform::SetPluginDir(std::filesystem::path(c.modelFile).parent_path().string());
  int listed = 0;
  for (int n = 1; n <= 255; ++n) {
    const std::string path = platform::ResolveComDevice(n);
    if (path.empty()) continue;
    const platform::SerialDeviceInfo info = platform::DescribeSerialDevice(path);
    std::string line = platform::ComPortLabel(n);
    bool phone = false;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    // A dangling link is told by where it leads, the name to look for.
    if (info.device.empty())
      line += ec ? "  (no such device)" : "  (leads to " + target.string() + ": no such device)";
    else if (probe)
      line += "  " + Probe(info.device, c.options.speed, phone);
    std::printf("%s\n", line.c_str());
    // A phone on a USB adapter the package's rule does not know: the line
    // that makes the rule act on it.
    const std::string rule =
        phone && !platform::LinkedAsPhone(info.device) ? platform::PhoneRuleLine(info) : "";
    if (!rule.empty()) std::printf("  udev line for %s:\n%s\n", platform::kLocalRulesFile, rule.c_str());
    ++listed;
  }
  if (listed == 0) std::printf("no serial ports: no ports/com<n> links and no ttyACM/ttyUSB devices\n");
  return kExitOk;
}

}  // namespace zorvikcli
