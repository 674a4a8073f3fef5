// Pieces shared by the file transfer commands.
#pragma once

#include <functional>
#include <string>

#include "FileMan.h"

// Results of transfers that failed before or beside the phone.
inline constexpr char kLocalFileError[] = "ERROR: local file";
inline constexpr char kNameError[] = "ERROR: name not allowed";

// The frame of every transfer: the busy flag, the folder change, the test of
// the connection and of the name; Steps runs only when all of them pass.
void RunTransfer(const std::string& PhoneName, bool ChangeDir, std::string& Result,
                 const std::function<void()>& Steps);

// TransferDone as a percentage of TransferSize, rounded; 100 for an empty file.
int TransferPercent();

// Reply := the status of a wait that ended without the transfer's end.
void SetWaitFailure(TWaitEnd End);
// Reply := the status after the blocking reads stopped short.
void SetBlockingFailure();

// Removes the first line of Text (through CR and the LF after it) into Line;
// false while no complete line is there.
bool CutLine(std::string& Text, std::string& Line);
