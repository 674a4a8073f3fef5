// SPDX-License-Identifier: GPL-2.0-or-later
// A mark, outside the process, of upload data on a device's line: when the
// program that sent them is killed half-way, the phone goes on taking the
// next program's commands as the file's data until its own time-out.
#pragma once

#include <string>

// The device whose line the marks below are about (the session's port).
void UseUploadMarkFor(const std::string& Device);
// Upload data are on the line now: the mark is made or touched.
void MarkUploadData();
// The upload has ended: the mark goes.
void ClearUploadMark();
// True when a mark of the device is younger than AgeMs: an upload on its line
// was cut short so recently that the phone may still be taking its data.
bool UploadMarkYoungerThan(int64_t AgeMs);
