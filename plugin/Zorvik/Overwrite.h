// SPDX-License-Identifier: GPL-2.0-or-later
// Uploads that replace a phone file: the old file is kept whole until the
// new one is, also on a phone that writes over a name in place.
#pragma once

#include <string>

namespace zorvik {

// Uploads LocalName over the phone file PhoneName (listed in the selected
// listing of its folder). A PC copy of the old file is fetched first; when
// the new file does not arrive whole (the host stopped it, the phone
// refused it, the line dropped) the copy is put back; the host's bar shows
// that go, never to 100, and the host cannot stop it. After a dropped line it is put back right after the
// next connect (RestoreAfterConnect); until then it stays in the work folder
// and the log names it. KeepName as WritePhoneFile. The status: the
// upload's, or the fetch's when the old file could not be read (then
// nothing was sent).
std::string ReplacePhoneFile(const std::string& LocalName, const std::string& PhoneName, bool ChangeDir,
                             bool KeepName);

// Puts back an old file that a dropped line left on the PC only; nothing when
// there is none or no session.
void RestoreAfterConnect();

}  // namespace zorvik
