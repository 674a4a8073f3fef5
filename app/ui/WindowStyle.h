// The windows' common look: Verdana (or the nearest font the system has),
// bold for captions.
#ifndef TELLURIN_UI_WINDOWSTYLE_H
#define TELLURIN_UI_WINDOWSTYLE_H

#include <QFont>

QFont WindowFont(bool bold = false);

#endif
