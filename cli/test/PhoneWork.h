// A scratch folder for zorvik-cli runs with a simulated phone whose folders
// live under phone/a/.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "tools/phone-sim/PhoneSim.h"

namespace clitest {

class PhoneWork {
 public:
  PhoneWork(const std::string& name, std::initializer_list<const char*> folders)
      : work(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(work);
    for (const char* f : folders) std::filesystem::create_directories(work / "phone/a" / f);
    phonesim::Options o;
    o.root = work / "phone";
    sim = std::make_unique<phonesim::PhoneSim>(o);
  }
  ~PhoneWork() {
    sim.reset();
    std::filesystem::remove_all(work);
  }
  PhoneWork(const PhoneWork&) = delete;
  PhoneWork& operator=(const PhoneWork&) = delete;

  std::filesystem::path work;
  std::unique_ptr<phonesim::PhoneSim> sim;
};

}  // namespace clitest
