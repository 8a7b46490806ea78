#pragma once
// The model tool's importer: reads a model file into a SourceScene through AssimpReader in a
// child process, so that a file that makes the library crash, loop or ask for all the memory of
// the machine fails its job with a reason instead of taking the tool down. The child is held to
// an address-space and a processor-time budget that grow with the file's size, and the tool
// waits for it no longer than a wall-clock deadline. Where no child can be started the file is
// read in this process. The converter's thread; the tool must have no other threads running
// while it imports.

#include <string>

class SourceScene;

namespace SceneImporter
{
// False, with the reason in error, when the file cannot be read.
bool Import(const std::string& path, SourceScene& scene, std::string& error);
} // namespace SceneImporter
