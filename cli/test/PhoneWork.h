// SPDX-License-Identifier: GPL-2.0-or-later
// A scratch folder for zorvik-cli runs with a simulated phone whose folders
// live under phone/a/.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/test/TestFiles.h"
#include "tools/phone-sim/PhoneSim.h"

namespace clitest {

class PhoneWork {
 public:
  explicit PhoneWork(std::initializer_list<const char*> folders) : work(made.path()) {
    for (const char* f : folders) std::filesystem::create_directories(work / "phone/a" / f);
    phonesim::Options o;
    o.root = work / "phone";
    sim = std::make_unique<phonesim::PhoneSim>(o);
  }
  ~PhoneWork() { sim.reset(); }
  PhoneWork(const PhoneWork&) = delete;
  PhoneWork& operator=(const PhoneWork&) = delete;

  testfiles::TempDir made;
  std::filesystem::path work;
  std::unique_ptr<phonesim::PhoneSim> sim;
};

}  // namespace clitest
