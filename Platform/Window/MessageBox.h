#pragma once
// The error and warning boxes of the programs. The text always goes to standard error and to the
// log; a modal box shows it too when a display is present and VOSTREL_HEADLESS is not "1", so an
// unattended run (tests, CI, a server host) never waits for a click. Main thread only.

#include <string>

void ShowMessageBox(const std::string& title, const std::string& text);

// True when boxes only go to standard error and the log.
bool IsHeadless();
