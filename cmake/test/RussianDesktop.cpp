// SPDX-License-Identifier: GPL-2.0-or-later
// The window's and the plug-in's texts are written in Russian, and the tests
// read them so: every test process (and what it starts) runs on a Russian
// desktop unless the test sets another language itself.
#include <stdlib.h>

namespace {

struct RussianDesktop {
  RussianDesktop() {
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "ru_RU.UTF-8", 1);
  }
} russianDesktop;

}  // namespace
