#pragma once
// Finding content files by the names content uses. Scripts, link lists and settings name files
// like "Data\Shared\Scripts\X.AS": "\" or "/" between the parts and any letter case, as on a file
// system that ignores case. ResolveContentPath maps such a name onto the real files below a
// folder: each part is matched against the real folder's entries, the exact spelling first, then
// without regard to the case of A to Z ("Data\Shared\Scripts\X.AS" finds data/shared/scripts/x.as).
//
// Content names stay below the folder they are resolved against: absolute names (a leading "\"
// or "/", a drive such as "C:") and names whose ".." parts climb above the folder are refused.
// ".." inside the name ("scripts\mod\..\common.as") is allowed.
//
// Folder listings are cached and refreshed when a folder changes, so new files are found.
// Any thread may call it; the cache has its own lock.

#include <string>
#include <string_view>

enum ContentPathResult
{
  eContentRefused = -1, // absolute or escaping name; logged, path left unchanged
  eContentFound = 0,    // path names an existing file or folder
  eContentNew = 1,      // some last parts do not exist: path is the real existing prefix
                        // followed by the rest as given, ready for creating the file
};

// Resolves name below folder (a real path such as ProgramFolder()) into path, which is folder
// followed by "/"-separated parts. An empty name gives the folder itself.
ContentPathResult ResolveContentPath(const std::string& folder, std::string_view name, std::string& path);
