// SPDX-License-Identifier: GPL-2.0-or-later
// Work spread over the cores the process may run on.
#pragma once

#include <cstddef>
#include <functional>

namespace catalogue {

// Calls work(i) for every i below count, on as many threads as the process
// has cores to run on; work must be safe to run at once for different i.
void ForEachAtOnce(size_t count, const std::function<void(size_t)>& work);

}  // namespace catalogue
