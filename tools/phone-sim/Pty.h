// A raw pseudo-terminal pair. Its owner keeps a descriptor of the slave so
// that the master never sees a hang-up when a client closes the line.
#pragma once

#include <cstddef>
#include <string>

namespace phonesim {

struct Pty {
  int master = -1;  // non-blocking
  int slave = -1;
  std::string path;  // the slave's name

  static Pty open();  // throws std::system_error
  void close();
  // Bytes sent to the client that it has not read yet.
  int unread() const;
  // Bytes the client sent that the master has not read yet.
  std::size_t waiting() const;
};

}  // namespace phonesim
