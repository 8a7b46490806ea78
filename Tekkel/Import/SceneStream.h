#pragma once
// A SourceScene as bytes, for handing a scene from the importer's child process to the tool.
// Read checks every count against the bytes that remain and the scene against its own rules,
// so a stream cut short by a dying child is refused, never half-used. Any thread.

#include <string>

class PacketData;
class SourceScene;

namespace SceneStream
{
void Write(const SourceScene& scene, PacketData& out);
// False, with the reason in error and the scene emptied, when the bytes are not a whole scene.
bool Read(PacketData& in, SourceScene& scene, std::string& error);
} // namespace SceneStream
