// FileMan, the plug-in's protocol unit: the state records, the phone
// session, the AT command exchange in both port modes, the model description
// file, listings and phone paths, and the file transfer commands. Each part
// has its own header; this one gathers them.
#pragma once

#include "FileMan/ConnectErrors.h"
#include "FileMan/Download.h"
#include "FileMan/Exchange.h"
#include "FileMan/Listing.h"
#include "FileMan/ModelFile.h"
#include "FileMan/OverlappedReply.h"
#include "FileMan/Paths.h"
#include "FileMan/PhoneNames.h"
#include "FileMan/Session.h"
#include "FileMan/State.h"
#include "FileMan/SuiteRegistry.h"
#include "FileMan/Transfer.h"
#include "FileMan/Upload.h"
