#pragma once
// Include in one source file of a test program whose sound must need no sound card: the output
// library reads its driver list once, on first use, so the choice is made before main.

#include <cstdlib>

inline const bool kNullSoundOutput = (::setenv("ALSOFT_DRIVERS", "null", 1), true);
