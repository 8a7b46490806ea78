#pragma once
// How far the client wants the world: the terrain viewing range (with its square, which the
// distance tests use) and the flora range, in world units. The server streams the terrain within
// its own range for the user and tells it; the client keeps its range within 16 units of that.
// Main thread only.

class SettingsFile;

struct ViewRange
{
  static constexpr float kServerMargin = 16.0f;

  // "Viewing Range" and "Viewing Range Flora".
  void Load(const SettingsFile& settings);
  // Moves the terrain range into [serverRange - 16, serverRange + 16].
  void ClampToServer(float serverRange);

  float mTerrain = 0.0f;
  float mTerrainSquared = 0.0f;
  float mFlora = 0.0f;
  float mServer = 0.0f; // the range the server streams the map in, as it last said
};
