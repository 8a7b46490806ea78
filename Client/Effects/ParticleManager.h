#pragma once
// The started particle systems, each held by one reference: updated every frame (in game or
// not), drawn when nearer the camera than the flora viewing range. A one-shot system whose last
// particle died is let go in the update that finds it so. The manager also keeps the count of
// live particles of all its systems, so content cannot make the client allocate without bound.
//
// One global instance (gParticleManager), created at start-up; Release at shutdown lets every
// system go. Main thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <string>
#include <vector>

class ParticleSystem;

class ParticleManager
{
public:
  // Live particles of all systems together.
  static constexpr uint32_t kMaxLiveParticles = 100000;

  ParticleManager() = default;
  ~ParticleManager();
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  // Lists a started system and takes a reference on it.
  void Add(ParticleSystem& system);
  // Each system's step in list order; a spent one is let go and the last takes its place (and
  // is updated next). camera and view: the renderer's, for the quads.
  void Update(float dt, const Matrix& camera, const Matrix& view);
  // Draws, with the particle shader, every system closer to the camera than the flora range.
  void Render(const Matrix& view, const Matrix& projection, Fpt3 camera, float floraRangeSquared) const;
  // Lets every system go and empties the list.
  void Release();

  // How many of `wanted` new particles fit under the caps, with `systemLive` already alive in
  // the asking system; those are counted as live. The first refusal is logged.
  uint32_t Grant(uint32_t wanted, uint32_t systemLive);
  // Particles that died or were dropped.
  void Return(uint32_t count);
  // Logs the text the first time a cap is met; later caps are silent.
  void LogCapOnce(const std::string& text);

  const std::vector<ParticleSystem*>& Systems() const { return mSystems; }
  uint32_t LiveParticles() const { return mLive; }

private:
  void LetGo(ParticleSystem* system);

  std::vector<ParticleSystem*> mSystems;
  uint32_t mLive = 0;
  bool mCapLogged = false;
};

// The particle manager; null before start-up creates it and after shutdown.
extern ParticleManager* gParticleManager;
