# SPDX-License-Identifier: GPL-2.0-or-later
# WARNINGS_AS_ERRORS stops the build on any compiler warning. CI turns it on
# (its script exports WARNINGS_AS_ERRORS=ON, read when a build folder is first
# configured); a user's build keeps going, so that a newer compiler's new
# warnings do not stop it.
if(DEFINED ENV{WARNINGS_AS_ERRORS})
  set(warnings_as_errors_default "$ENV{WARNINGS_AS_ERRORS}")
else()
  set(warnings_as_errors_default OFF)
endif()
option(WARNINGS_AS_ERRORS "Stop the build on any compiler warning" ${warnings_as_errors_default})
set(CMAKE_COMPILE_WARNING_AS_ERROR ${WARNINGS_AS_ERRORS})
