// SPDX-License-Identifier: GPL-2.0-or-later
// FileMan, the plug-in's protocol unit: the state records, the phone
// session, the AT command exchange in both port modes, the model description
// file, listings and phone paths, and the file transfer commands. Each part
// has its own header; this one gathers them.
//
// The parts stand on floors, each a build target that sees only the floors
// below it (plugin/CMakeLists.txt):
//   1 records   State, UploadMark, PhoneNames, ModelFile
//   2 line      ReplyLines, Paths, SessionPort, OverlappedReply
//   3 exchange  Exchange, ConnectErrors
//   4 session   Session, SessionOwner
//   5 files     Listing, then Transfer, then Download and Upload, then
//               SuiteRegistry
// Where a lower floor must reach an upper one, the upper part hands it a
// hook: the transfers their chunk handlers (SetChunkHandler), the upload
// the gate every exchange passes first (SetExchangeGate).
#pragma once

#include "FileMan/ConnectErrors.h"
#include "FileMan/Download.h"
#include "FileMan/Exchange.h"
#include "FileMan/Listing.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/PhoneNames.h"
#include "FileMan/ReplyLines.h"
#include "FileMan/Session.h"
#include "FileMan/SessionPort.h"
#include "FileMan/State.h"
#include "FileMan/SuiteRegistry.h"
#include "FileMan/Transfer.h"
#include "FileMan/Upload.h"
