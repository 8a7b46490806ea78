#pragma once
// The day cycle of the client. Each frame in game Update advances the time of day by the
// server's "Day Length" and writes the sun's direction and the sun, sky and ambient colours that
// every lit shader reads into the light manager; the sky pass (Render) turns the sky with the
// time of day and draws the clouds. The server's time-of-day message sets the time directly.
// Built anew at every game start. Main thread.

#include "Client/Render/WorldQuadBatch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class LightManager;
class VertexBufferPool;
class WaterShader;

// The light of the sky for one sun direction.
struct SkyLight
{
  Fpt3 mSunColour;
  Fpt3 mSkyColour;
  Fpt3 mAmbientColour;
};

class Skydome
{
public:
  // The sun stands this far from the camera.
  static constexpr float kSunDistance = 1000.0f;
  // Half the side of the water plane out to the horizon.
  static constexpr float kHorizonHalfSize = 20000.0f;
  static constexpr float kHorizonFar = 40000.0f;
  // The cloud shader's clock restarts after this many seconds.
  static constexpr float kCloudClockWrap = 10000.0f;

  // The horizon quad in a world-quad batch of the pool, which must outlive the sky. The sun is
  // not drawn as a quad: the clouds' sky shows it.
  explicit Skydome(VertexBufferPool& pool);

  // Advances the cloud clock and the time of day (dayLength seconds a day) and writes the sky's
  // light into the light manager, when one is given. A day length that is not a positive finite
  // number stops the day (logged once).
  void Update(float dt, float dayLength, LightManager* lights);
  // The server's time of day: wrapped into [0, 1); a value that is not finite is ignored.
  void SetTimeOfDay(float timeOfDay);
  // The water plane out to the horizon, with the water shader's horizon variant under a
  // projection reaching 40000 units; the scene's depth decides what hides it.
  void RenderWaterHorizon(WaterShader& water);
  // The projection of the horizon: the field of view (degrees) and aspect of the window, the near
  // plane, and a far plane of 40000.
  static Matrix HorizonProjection(float fovDegrees, float aspect, float zNear);

  // Sets the cloud clock (seconds), wrapped as Update wraps it; a value that is not finite is
  // ignored. For tools and tests that need a still sky.
  void SetCloudClock(float clock);
  // Rebuilds the sky matrix from the time of day; the sky pass's CPU part.
  void TurnSky();

  // The time of day after dt seconds of a day dayLength seconds long (a positive finite number).
  static float AdvanceTimeOfDay(float timeOfDay, float dt, float dayLength);
  // The cloud clock after dt seconds.
  static float AdvanceCloudClock(float clock, float dt);
  // The sky's rotation for a time of day: lifted 400 up, turned about y by the time of day and
  // tilted about x by about 40 degrees (row vectors).
  static Matrix SkyMatrix(float timeOfDay);
  // The unit direction to the sun for a sky matrix.
  static Fpt3 SunDirection(const Matrix& sky);
  // Twilight reddens the sun and sky near the horizon; daylight turns them white and blue above.
  static SkyLight LightFor(Fpt3 sunDirection);

  float TimeOfDay() const { return mTimeOfDay; }
  float CloudClock() const { return mCloudClock; }
  const Matrix& SkyRotation() const { return mSkyMatrix; }
  Fpt3 SunDirectionNow() const { return mSunDirection; }
  const SkyLight& Light() const { return mLight; }
  // The colour the frame clears to: black, so what the sky pass draws over it shows.
  const Fpt3& ClearColour() const { return mClearColour; }
  const WorldQuadBatch& Quads() const { return mQuads; }
  uint32_t HorizonQuad() const { return mHorizonQuad; }

private:
  Fpt3 mClearColour;
  float mTimeOfDay = 0.0f;
  float mCloudClock = 0.0f;
  Matrix mSkyMatrix;
  Fpt3 mSunDirection{0.0f, 0.0f, 1.0f};
  SkyLight mLight;
  WorldQuadBatch mQuads;
  uint32_t mHorizonQuad = 0;
  bool mStoppedDayLogged = false;
};

// The sky of the running game; null outside a game.
extern Skydome* gSkydome;
