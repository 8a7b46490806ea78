#pragma once
// One power wire as the client knows it: its path from the server and the camera-facing cable
// ribbon rebuilt from the path every frame, one segment per pair of consecutive points. Plain
// data of the wiring manager. Main thread.

#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/Fpt3.h"

#include <array>
#include <cstdint>
#include <vector>

// A ribbon vertex is a vertex of the quad batch: position, colour, texture coordinates.
using CableVertex = SpriteVertex;

// The ribbon of one segment: its own quad (vertices 0 to 3), followed by the joint quad to the
// next segment (vertices 4 to 7) when both are drawn. No vertices when the segment is out of view.
struct CableSegment
{
  static constexpr uint32_t kQuadVertices = 4;
  static constexpr uint32_t kMostVertices = 8;

  std::array<CableVertex, kMostVertices> mVertices{};
  uint32_t mVertexCount = 0;

  bool IsVisible() const { return mVertexCount != 0; }
};

struct Wire
{
  int32_t mID = 0;
  std::vector<Fpt3> mPoints;
  int32_t mStartObject = 0; // the object the first point is attached to; 0 for none
  int32_t mEndObject = 0;   // the same for the last point
  std::vector<CableSegment> mSegments;
};
