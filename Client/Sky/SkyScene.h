#pragma once
// The sky's objects of the running game and the frame's calls into them, with the transparency
// renderer that is made beside them. A game start replaces them (the old ones and their device
// objects go first); shutdown lets them go before the vertex pool and the device. One global
// instance (gSkyScene), created at start-up after the vertex pool. Main thread.

#include <memory>

class Clouds;
class OITRenderer;
class SettingsFile;
class Skydome;
class VertexBufferPool;
class WaterShader;

class SkyScene
{
public:
  // The pool and the settings must outlive the sky.
  SkyScene(VertexBufferPool& pool, const SettingsFile& settings);
  ~SkyScene();
  SkyScene(const SkyScene&) = delete;
  SkyScene& operator=(const SkyScene&) = delete;

  // At every game start: a new sky and, with a graphics device, new water shaders, a new
  // transparency renderer (while transparency is on) and new clouds. 0, or the first negative
  // result of those, which ends the game start.
  int StartGame();
  // Once a frame in game: the day advances by the game rules' "Day Length".
  void Update(float dt);
  // The sky pass, after the opaque scene and the water: the water plane out to the horizon, then
  // the sky turns with the time of day and the clouds draw.
  void Render();
  // The server's time of day.
  void SetTimeOfDay(float timeOfDay);
  // Lets the game's sky objects go.
  void Release();

  Skydome* GetSkydome() const { return mSkydome.get(); }
  Clouds* GetClouds() const { return mClouds.get(); }
  WaterShader* GetWaterShader() const { return mWater.get(); }
  OITRenderer* GetTransparency() const { return mTransparency.get(); }

private:
  int StartTransparency();

  VertexBufferPool& mPool;
  const SettingsFile& mSettings;
  std::unique_ptr<Skydome> mSkydome;
  std::unique_ptr<Clouds> mClouds;
  std::unique_ptr<WaterShader> mWater;
  std::unique_ptr<OITRenderer> mTransparency;
};

// The sky; null before start-up creates it and after shutdown.
extern SkyScene* gSkyScene;
