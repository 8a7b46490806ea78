#pragma once
// The model tool's importer: reads model files into SourceScenes through AssimpReader in a child
// process, so that a file that makes the library crash, loop or ask for all the memory of the
// machine fails with a reason instead of taking the tool down. One child reads all the files of
// a job in turn and hands each scene over as soon as it is read; when a file ends the child, the
// files after it get a child of their own. The child is held to an address-space and a
// processor-time budget that grow with the files' sizes, and the tool waits for it no longer
// than a wall-clock deadline. Where no child can be started the files are read in this process.
// The converter's thread; the tool must have no other threads running while it imports.

#include <string>
#include <vector>

#include "Tekkel/Import/SourceScene.h"

struct ImportedScene
{
  bool mRead = false;
  SourceScene mScene;
  std::string mError; // why the file could not be read
};

namespace SceneImporter
{
// One result per file, in the order given.
std::vector<ImportedScene> Import(const std::vector<std::string>& paths);
} // namespace SceneImporter
