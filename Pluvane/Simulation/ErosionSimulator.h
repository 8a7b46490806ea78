#pragma once
// The erosion: a cellular automaton of float render textures, one step per frame, steps 0 to
// 6000. Step 0 fills the terrain (height in red, sediment in green) and both water targets from
// the input maps; every step then runs the water pass and the erosion pass over the map's
// interior and the border lines, rotating the targets' roles, and step 6000 writes
// "heightmap.dds", "sedimentmap.dds" and "watermap.dds" into the program folder. Later calls
// change nothing. One instance, made by the engine's start-up after the graphics. Main thread.

#include "Client/Render/DepthTexture.h"
#include "Client/Render/RenderTexture.h"
#include "Pluvane/Simulation/PassGeometry.h"

#include <array>
#include <cstdint>
#include <string>

class SettingsFile;
class Texture;
class VertexBufferPool;
struct VertexBatch;

namespace Pluvane
{
class Graphics;
class TextureManager;
struct FrameContent;

class ErosionSimulator
{
public:
  // The input maps, below the program folder.
  static constexpr const char* kInputNames[4] = {
    "Data\\Textures\\InitialHeightmap.dds",
    "Data\\Textures\\InitialWater.dds",
    "Data\\Textures\\ErosionNoise.dds",
    "Data\\Textures\\InitialSediment.dds",
  };

  ErosionSimulator(Graphics& graphics, VertexBufferPool& pool, TextureManager& textures, const SettingsFile& settings,
                   std::string programFolder);
  ~ErosionSimulator();
  ErosionSimulator(const ErosionSimulator&) = delete;
  ErosionSimulator& operator=(const ErosionSimulator&) = delete;

  // Reads "MapWidth" and "MapHeight", makes the targets, the pass geometry and the batches and
  // loads the input maps. Negative, with a log line naming the setting or the file, when a size
  // is not above 0 or beyond the device's limit, or an input map is missing, damaged or of
  // another size than the map.
  int Initialize();

  // One step (see above); leaves the back buffer bound. Nothing but the depth-off state once the
  // last step has run.
  void Step();

  uint32_t StepNumber() const { return mStep; }
  // True once step 6000 ran and one of the maps could not be written.
  bool WriteFailed() const { return mWriteFailed; }
  // Where the frame finds the preview and the status text's batch.
  void FillFrame(FrameContent& content) const;
  VertexBatch* TextBatch() const { return mTextBatch; }

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  RenderTexture& Terrain() { return *mTerrain; }
  RenderTexture& Water() { return *mWater; }

private:
  int ReadMapSize(const char* key, int32_t& size) const;
  int LoadInputs();
  float SeaLevel();
  void Bind(RenderTexture& target);
  void Clear(RenderTexture& target);
  void DrawPiece(uint32_t start, uint32_t indices);
  void DrawBorder();
  void Initialise();
  void WaterPass(float seaLevel);
  void ErosionPass(float seaLevel);
  void WriteMaps(float seaLevel);

  Graphics& mGraphics;
  VertexBufferPool& mPool;
  TextureManager& mTextures;
  const SettingsFile& mSettings;
  std::string mProgramFolder;

  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::array<RenderTexture, 4> mTargets;
  RenderTexture* mTerrain = nullptr;
  RenderTexture* mWater = nullptr;
  RenderTexture* mPreviousWater = nullptr;
  RenderTexture* mScratch = nullptr;
  DepthTexture mDepth;
  std::array<Texture*, 4> mInputs{};
  VertexBatch* mPassBatch = nullptr;
  VertexBatch* mTextBatch = nullptr;
  PassGeometry mGeometry;
  uint32_t mStep = 0;
  bool mSeaLevelWarned = false;
  bool mWriteFailed = false;
};
} // namespace Pluvane
