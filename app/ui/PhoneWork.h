// SPDX-License-Identifier: GPL-2.0-or-later
// Long plug-in calls off the window's thread: the window stays painted and
// takes clicks (Отмена, closing, a question's answer) while the phone works.
#ifndef TELLURIN_UI_PHONEWORK_H
#define TELLURIN_UI_PHONEWORK_H

#include <functional>

class QObject;

// Runs `call` on a thread of its own and serves the window's events until it
// has returned; an exception it raised is raised again here.  The caller's
// code stays sequential.
void RunOffWindowThread(const std::function<void()>& call);

// Runs `update` on the window's thread: at once when called there, else
// queued to `context`, in the order of the calls.
void OnWindowThread(QObject* context, std::function<void()> update);

#endif
