#pragma once
// The animation files of a model: the files beside it whose names are the model's file name
// without its extension, an at sign and the animation's name ("Models\Wolf.fbx" finds
// "Models\Wolf@Run.fbx" and "Models\wolf@walk.FBX"). The tool runs on one thread.

#include <string>
#include <vector>

namespace AnimationFiles
{
// The matching files (not folders), found without regard to case, in name order (without regard
// to case either); each named by the model's folder as given followed by the file's real name.
std::vector<std::string> Find(const std::string& modelName);
// The animation a file holds: its name after the last at sign and before the last ".".
std::string AnimationName(const std::string& fileName);
} // namespace AnimationFiles
