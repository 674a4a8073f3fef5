// SPDX-License-Identifier: GPL-2.0-or-later
// The second line of a connect failure: why the port did not open or why
// what answered is taken for no phone.
#pragma once

#include <string>

// Why COM Port did not open (OpenError: errno of the attempt), for the line
// under "Ошибка соединения с телефоном на COM…".
std::string PortOpenFailureCause(int Port, int OpenError);
// Why what answered ATZ with Status is taken for no phone.
std::string SilentPhoneCause(int Port, const std::string& Status);
