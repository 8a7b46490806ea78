#pragma once
// What the terrain edit and building modes share: the console line, the named one-shot sounds,
// the walk of the view ray through unit cells, the clamp of a step to -1..1 and the table of
// tool actions they subscribe while on. Main thread only.

#include "Client/Input/InputAction.h"
#include "Client/Render/MeshBuffers.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

class GfxTexture;
class InputManager;
class Matrix;
class SoundFile;
class Texture;
class WorldQuadBatch;

namespace EditModeTools
{
using ToolAction = std::pair<const char*, InputAction::Subscriber>;

void Print(const std::string& text);
void Play(SoundFile* sound);
void PlayNamed(const char* name);
// The cells the camera's forward ray enters, `count` of them, from `scale` times the camera
// position (scale 1 walks unit cells, 1 / s the cells of a grid of edge s); none without a
// renderer or for a camera that is not finite.
void WalkViewRay(std::vector<Ipt3>& cells, int32_t count, float scale = 1.0f);
Ipt3 ClampUnit(Ipt3 v);
Fpt3 ToFloat(Ipt3 v);
// The component of axis 0 (x), 1 (y) or 2 (z).
int32_t& Axis(Ipt3& v, int axis);
// The first axis whose component is not 0, or -1.
int FirstAxis(Ipt3 v);
void Subscribe(InputManager& input, std::span<const ToolAction> actions, bool subscribe);

// The face quad of a selection, when one is shown.
struct SelectionFace
{
  const WorldQuadBatch* mBatch = nullptr;
  uint32_t mQuad = 0;
  const Texture* mTexture = nullptr;
};
// An edit mode's selection, under premultiplied blending: the mesh under the world matrix in the
// box shader with the building material's terrain textures (material 1 while none is chosen),
// once with the depth test at opacity 0.8 and once without at 0.15, then the face quad unlit
// (null batch: none). Leaves the depth test on without depth writes.
void DrawSelection(const MeshBuffers& mesh, const Matrix& world, int32_t buildMaterial, GfxTexture* terrainMaterials,
                   const SelectionFace& face);

// An action callback that runs the operation on a press, and on a key repeat too when Repeats;
// every state counts as handled.
template <class Mode, void (Mode::*Operation)(), bool Repeats>
InputAction::Subscriber Tool(Mode* mode)
{
  return InputAction::Subscriber(mode, [](void* context, InputAction&, int state) {
    if (state == eInputPress || (Repeats && state == eInputRepeat))
      (static_cast<Mode*>(context)->*Operation)();
    return true;
  });
}
} // namespace EditModeTools
