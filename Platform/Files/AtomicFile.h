#pragma once
// Writing a whole file so that a crash or a full disk never leaves it half-written: the bytes go
// to a temporary file in the same folder, are flushed to the disk and then renamed over the old
// file, so readers see either the old or the new contents. Settings, saves and caches use it.
// Any thread may call it; two calls for the same path at once each finish whole, the last wins.

#include <string>
#include <string_view>

// Replaces (or creates) the file at path with bytes. A new file gets the usual permissions,
// or owner read and write only with ownerOnly; a replaced file keeps its permissions.
// False, with a log line, when anything fails; the old file is then untouched.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool ownerOnly = false);
