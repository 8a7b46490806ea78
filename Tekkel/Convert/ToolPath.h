#pragma once
// File names in import scripts are written as their artists' tools write them: "\" or "/"
// between the parts and any letter case ("Models\Wolf.FBX"). The tool resolves them against the
// working directory (or the root for absolute names), each part matched case-insensitively
// when it is not found as spelled. The tool runs on one thread.

#include <string>

namespace ToolPath
{
// The path of an existing file or folder that the name means, or the name with "/" between its
// parts when nothing matches it.
std::string Resolve(const std::string& name);
// The part of a name up to and including its last "/" or "\", "" when it has neither.
std::string FolderOf(const std::string& name);
} // namespace ToolPath
