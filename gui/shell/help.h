// Help > User Guide: the user guide (doc/user-guide.md, compiled into the program and
// installed beside its other documents) in a window of the program, with its links opened in
// the desktop's browser.
//
// Interface thread.
#pragma once

class QWidget;

// Shows the guide's window (one for the whole program), brought forward when it is open.
void Help_ShowGuide(QWidget* owner);
// The guide's window while it is open, for tests; null otherwise.
QWidget* Help_GuideWindow();
