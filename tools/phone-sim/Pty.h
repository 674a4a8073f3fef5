// SPDX-License-Identifier: GPL-2.0-or-later
// A raw pseudo-terminal pair. Its owner keeps a descriptor of the slave so
// that the master never sees a hang-up when a client closes the line.
#pragma once

#include <cstddef>
#include <string>

namespace phonesim {

struct Pty {
  int master = -1;  // non-blocking
  int slave = -1;
  int locks = -1;    // /proc/locks, kept open so that a host in the same process sees
                     // its descriptor count steady
  std::string path;  // the slave's name

  static Pty open();  // throws std::system_error
  void close();
  // Bytes sent to the client that it has not read yet.
  int unread() const;
  // Bytes the client sent that the master has not read yet.
  std::size_t waiting() const;
  // Ends the exclusive mode of a client that died holding it. Our own slave
  // descriptor keeps the terminal from its last close, which would end it on
  // a real port; a live client holds an flock on the slave all along.
  void endOrphanedExclusiveMode() const;
};

}  // namespace phonesim
