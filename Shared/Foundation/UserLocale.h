#pragma once
// The English name of the user's locale ("English (United States)") from the environment
// (LC_ALL, LC_MESSAGES or LANG, the first that is set), or "Unknown" for a locale outside the
// game's table of 105 names. The log reports it; key-binding scripts test it. Any thread.

#include <string>

std::string GetUserLocaleName();
