#pragma once
// Reads a model file of any format Assimp knows into a SourceScene, in this process. Faces are
// triangulated and the scene's structure is validated; nothing else is changed (no vertex
// joining, no flips, no pre-transforms), so the converter sees the file's own data. FBX pivots are
// folded into the node transforms and bones without weights are kept, as the FBX tools keep them.
//
// A damaged file can make the library itself fail hard; SceneImporter runs this in a child
// process for the programs. The converter's thread.

#include <string>

class SourceScene;

namespace AssimpReader
{
// False, with the library's or the validation's reason in error and the scene as it was, when
// the file cannot be read.
bool ReadFile(const std::string& path, SourceScene& scene, std::string& error);
} // namespace AssimpReader
