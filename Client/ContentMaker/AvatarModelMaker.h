#pragma once
// The source of the game's default avatar, a skinned settler, as glTF files for the model tool:
// "Settler.gltf" with the mesh and its skeleton, and one "Settler@<clip>.gltf" per animation
// clip with the same skeleton moving. The skeleton has the humanoid bone names the avatar code
// looks for ("Mixamorig:Hips", "Mixamorig:Spine" to "Mixamorig:Head", the shoulders, arms and
// hands, the legs and feet). The body is made of boxes, each following one bone, coloured from
// the palette texture (AvatarPalette), laid out in centimetres, y up, facing +z, and written in
// the world's units (a settler is 6 units tall): the model tool keeps the skeleton's keys
// whole only when no node scales them. The clips loop except "Jumping_Up" and "Stab_First_Person",
// which play once. The same call always writes the same bytes.

#include <string>

class AvatarModelMaker
{
public:
  static constexpr const char* kName = "Settler";
  // World units per centimetre of the layout.
  static constexpr float kScale = 1.0f / 30.0f;

  // Writes the files into the folder (ending in "/"). 0, or -1 with a line on stderr.
  static int WriteAll(const std::string& folder);
};
