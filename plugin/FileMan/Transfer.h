// SPDX-License-Identifier: GPL-2.0-or-later
// The results and the common frame of the file transfers, and the erase
// command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Result is "OK", "DISCONNECT", "TIMEOUT" or the phone's error line; local
// file failures give "ERROR" followed by a short reason; kTransferAborted when
// the host answered a progress report before the end with 1 (abort): a
// download then stops at that record and leaves no local file, an upload
// stops at that block (see EndAbandonedUpload).
inline constexpr char kTransferAborted[] = "ABORTED";
void ErasePhoneFile(const std::string& PhoneName, bool ChangeDir, std::string& Result);

// Results of transfers that failed before or beside the phone.
inline constexpr char kLocalFileError[] = "ERROR: local file";
inline constexpr char kNameError[] = "ERROR: name not allowed";

// The frame of every transfer: the busy flag, the folder change, the test of
// the connection and of the name; Steps runs only when all of them pass.
void RunTransfer(const std::string& PhoneName, bool ChangeDir, std::string& Result,
                 const std::function<void()>& Steps);

// The opening of a transfer's exchange: ReplyState := State, Reply emptied,
// the log line Announcement (the transfer and its phone name, in the user's
// language) and the progress report 0 under Title.
void BeginTransfer(const char* Title, uint8_t State, const std::string& Announcement);
// Overlapped mode: sends Command and waits until OnPortData ends the
// transfer; Reply := the failure when the wait ended otherwise.
void AwaitOverlappedTransfer(const std::string& Command);
// The close of a transfer's exchange: ReplyState idle, the progress report
// 100, Aborted := the host asked to abort in its answer to it; after an abort
// half-way no final report is made and Aborted is set.
void EndTransfer(const char* Title);

// Reports TransferDone (the bytes the phone has: blocks it acknowledged,
// records that arrived) as progress. True when the host answered 1 (abort)
// before the end: Reply := kTransferAborted and ReplyState idle. The answer to
// the last record counts as the answer to the final report.
bool ReportTransferProgress(const char* Title);

// The most a report before the phone's closing "OK" shows.
inline constexpr int kUnconfirmedPercent = 99;
// TransferDone as a percentage of TransferSize, rounded, at most
// kUnconfirmedPercent: only the phone's "OK" makes a transfer complete.
int TransferPercent();

// Reply := the status after the blocking reads stopped short.
void SetBlockingFailure();

// Removes the first reply line of Text (through CR and the LF after it) into
// Line, unsolicited codes set aside; false while no complete line is there.
bool CutLine(std::string& Text, std::string& Line);
