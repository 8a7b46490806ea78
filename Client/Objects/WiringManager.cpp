/*
 * Keeps the wires the server announces and turns them into camera-facing ribbons each frame.
 * Messages change only the paths; Calc then rebuilds the segments, joins them, tests them against
 * the view ray and copies the visible ones into the batch that Render draws. That order matters:
 * the hover test needs this frame's quads, and its colour must be written before the batch is
 * filled. The hover points into the wire list, so whatever removes a wire must also clear it.
 */
#include "Client/Objects/WiringManager.h"

#include "Client/Objects/ObjectManager.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/RibbonQuad.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/World/RayPrimitives.h"

#include <algorithm>
#include <limits>
#include <span>

WiringManager* gWiring = nullptr;

namespace
{
constexpr uint32_t kCableTextureSlot = 0;

// The two triangles of each quad, as the quad batch draws them.
constexpr uint32_t kQuadTriangles[2][3] = {{0, 1, 2}, {1, 2, 3}};

Fpt3 Direction(Fpt3 from, Fpt3 to)
{
  Fpt3 direction = to - from;
  direction.Normalize();
  return direction;
}

CableVertex Vertex(Fpt3 position, float u, float v)
{
  return CableVertex{position.mX, position.mY, position.mZ, WiringManager::kWhite, u, v};
}

Fpt3 Position(const CableVertex& vertex)
{
  return Fpt3(vertex.mX, vertex.mY, vertex.mZ);
}

void SetPosition(CableVertex& vertex, Fpt3 position)
{
  vertex.mX = position.mX;
  vertex.mY = position.mY;
  vertex.mZ = position.mZ;
}

// The ray parameter of the nearest hit on the quad of four vertices; false for none.
bool HitQuad(Fpt3 origin, Fpt3 direction, const CableVertex* quad, float& nearest)
{
  // nearest is both limit and result: a hit counts only if it is closer than every earlier one.
  // Passing the same variable through all quads therefore leaves the closest hit of all.
  bool hit = false;
  for (const auto& triangle : kQuadTriangles)
  {
    float t = 0.0f, u = 0.0f, v = 0.0f;
    if (RayTriangleIntersect(origin, direction, Position(quad[triangle[0]]), Position(quad[triangle[1]]),
                             Position(quad[triangle[2]]), t, u, v) &&
        t < nearest)
    {
      nearest = t;
      hit = true;
    }
  }
  return hit;
}
} // namespace

WiringManager::WiringManager(VertexBufferPool& pool)
    : mBatch(pool)
{
}

WiringManager::~WiringManager() = default;

void WiringManager::Initialize()
{
  // The hover holds a pointer to one of these wires, so it is reset along with them.
  mWires.clear();
  mHover = WiringHover();
  mBatch.Clear();
  if (gTextureManager != nullptr)
    mCableTexture = gTextureManager->GetTexture(kCableTexture, true);
}

void WiringManager::ListenTo(ObjectManager& objects)
{
  // The hooks are bound to this manager, so it must still exist whenever the object manager
  // announces a wire.
  objects.mWireAdded = Callback<void(const ObjectMessages::WirePacket&)>::Bind<&WiringManager::ReceiveWire>(this);
  objects.mWireRemoved = Callback<void(int32_t)>::Bind<&WiringManager::ReceiveWireRemoved>(this);
}

void WiringManager::ReceiveWire(const ObjectMessages::WirePacket& message)
{
  auto found = std::find_if(mWires.begin(), mWires.end(), [&](const auto& wire) { return wire->mID == message.mID; });
  // A known ID is updated in place, so its address, and a hover on it, stay good. The ribbon keeps
  // its old segments until the next Calc, and a hovered segment index may lie beyond a shorter new
  // path.
  Wire* wire = found != mWires.end() ? found->get() : mWires.emplace_back(std::make_unique<Wire>()).get();
  wire->mID = message.mID;
  wire->mPoints = message.mPoints;
  wire->mStartObject = message.mStartObject;
  wire->mEndObject = message.mEndObject;
}

void WiringManager::ReceiveWireRemoved(int32_t wireID)
{
  auto found = std::find_if(mWires.begin(), mWires.end(), [&](const auto& wire) { return wire->mID == wireID; });
  if (found == mWires.end())
    return;
  // Must come before the wire is destroyed, or the hover would point at freed memory. The last
  // wire then fills the gap, so list order is not kept.
  if (mHover.mWire == found->get())
    mHover = WiringHover();
  *found = std::move(mWires.back());
  mWires.pop_back();
}

// The pointer is good until the wire is removed or Initialize clears the list.
const Wire* WiringManager::FindWire(int32_t wireID) const
{
  for (const auto& wire : mWires)
    if (wire->mID == wireID)
      return wire.get();
  return nullptr;
}

void WiringManager::AddCableSegment(CableVertex* vertices, Fpt3 a, Fpt3 b, Fpt3 camera)
{
  // The ends are passed in reverse, so vertices 0 and 2 lie at b and vertices 1 and 3 at a.
  // AddJoint relies on this layout.
  const std::array<CableVertex, CableSegment::kQuadVertices> quad =
    RibbonQuad(b, a, camera, kHalfWidth, kLengthPerRepeat);
  std::copy(quad.begin(), quad.end(), vertices);
}

void WiringManager::Calc(const View& view, bool hoverWanted)
{
  mBatch.Clear();
  // The shorter of the two ranges wins; the margin is taken from the squared map range, not from
  // the range itself.
  const float rangeSquared =
    std::min(view.mFloraRange * view.mFloraRange, view.mMapRange * view.mMapRange - kMapRangeMargin);
  // Written as a negated comparison so that a NaN result also ends here. The batch is already
  // empty, so no cable shows.
  if (!(rangeSquared >= kLeastRangeSquared))
  {
    mHover = WiringHover();
    return;
  }
  for (auto& wire : mWires)
    BuildRibbon(*wire, view.mCamera, rangeSquared);
  if (hoverWanted)
    FindHover(view);
  else
    mHover = WiringHover();
  FillBatch();
}

// A segment is drawn when either end is in range. Segments stop kJointGap short of an inner point
// (the first one drawn starts at its point), and a joint quad closes each gap between two drawn
// segments.
void WiringManager::BuildRibbon(Wire& wire, Fpt3 camera, float rangeSquared)
{
  const std::vector<Fpt3>& points = wire.mPoints;
  // Tested first because size() - 1 would wrap around for an empty path. Four points give three
  // segments.
  const size_t segments = points.size() < 2 ? 0 : points.size() - 1;
  wire.mSegments.resize(segments);
  bool firstBuilt = true;
  for (size_t i = 0; i < segments; ++i)
  {
    CableSegment& segment = wire.mSegments[i];
    segment.mVertexCount = 0;
    const Fpt3 start = points[i], end = points[i + 1];
    if (!((start - camera).Scaler() < rangeSquared || (end - camera).Scaler() < rangeSquared))
      continue;
    const Fpt3 along = Direction(start, end);
    const Fpt3 a = firstBuilt ? start : start + along * kJointGap;
    const Fpt3 b = i + 1 == segments ? end : end - along * kJointGap;
    AddCableSegment(segment.mVertices.data(), a, b, camera);
    segment.mVertexCount = CableSegment::kQuadVertices;
    firstBuilt = false;
  }
  // A separate pass, because a joint reads and moves corners of the following segment, which must
  // be built by then. With four points, i reaches 1 and points[i + 2] is the last point.
  for (size_t i = 0; i + 1 < segments; ++i)
    if (wire.mSegments[i].IsVisible() && wire.mSegments[i + 1].IsVisible())
      AddJoint(wire.mSegments[i], wire.mSegments[i + 1], Direction(points[i], points[i + 1]),
               Direction(points[i + 1], points[i + 2]));
}

// The joint quad runs from the segment's end to the next one's start; its inner side is then
// pulled along both segments until the two sides lie one ribbon width apart.
void WiringManager::AddJoint(CableSegment& segment, CableSegment& next, Fpt3 segmentDirection, Fpt3 nextDirection)
{
  // Joint corners 0 and 2 lie at the next segment's start, 1 and 3 at this segment's end. Corners
  // 0 and 1 form one side, 2 and 3 the other.
  CableVertex* joint = segment.mVertices.data() + CableSegment::kQuadVertices;
  joint[0] = Vertex(Position(next.mVertices[1]), 0.0f, -kJointTextureLength);
  joint[1] = Vertex(Position(segment.mVertices[0]), 0.0f, 0.0f);
  joint[2] = Vertex(Position(next.mVertices[3]), 1.0f, -kJointTextureLength);
  joint[3] = Vertex(Position(segment.mVertices[2]), 1.0f, 0.0f);
  segment.mVertexCount = CableSegment::kMostVertices;
  const Fpt3 p0 = Position(joint[0]), p1 = Position(joint[1]), p2 = Position(joint[2]), p3 = Position(joint[3]);
  // The distance is measured between the middles of the two sides: for a ribbon 0.1 wide whose
  // sides lie 0.08 apart, the pull is 0.02.
  const float pull = 2.0f * kHalfWidth - ((p0 + p1) * 0.5f - (p2 + p3) * 0.5f).Length();
  // The longer side is the outer one of the bend. If that is 0-1, corners 2 and 3 are moved,
  // otherwise 0 and 1.
  const bool plusSideInner = (p0 - p1).Scaler() > (p2 - p3).Scaler();
  const uint32_t onNext = plusSideInner ? 2 : 0;
  const uint32_t onSegment = onNext + 1;
  SetPosition(joint[onNext], Position(joint[onNext]) + nextDirection * pull);
  SetPosition(joint[onSegment], Position(joint[onSegment]) - segmentDirection * pull);
  // The moved corners are written back to the segments they came from, so the quads still meet
  // without a crack. Only start corners of the next segment move, so its own joint, which uses its
  // end corners, is not disturbed.
  SetPosition(next.mVertices[onNext + 1], Position(joint[onNext]));
  SetPosition(segment.mVertices[onSegment - 1], Position(joint[onSegment]));
}

void WiringManager::FindHover(const View& view)
{
  mHover = WiringHover();
  float nearest = std::numeric_limits<float>::max();
  Wire* hovered = nullptr;
  uint32_t hoveredSegment = 0;
  for (auto& wire : mWires)
    for (uint32_t s = 0; s < wire->mSegments.size(); ++s)
    {
      const CableSegment& segment = wire->mSegments[s];
      // Steps over the segment's own quad and then its joint, so a hit on a joint counts for the
      // segment before it. Segments out of range have no vertices and are skipped.
      for (uint32_t first = 0; first < segment.mVertexCount; first += CableSegment::kQuadVertices)
        if (HitQuad(view.mCamera, view.mDirection, segment.mVertices.data() + first, nearest))
        {
          hovered = wire.get();
          hoveredSegment = s;
        }
    }
  if (hovered == nullptr)
    return;
  const std::vector<Fpt3>& points = hovered->mPoints;
  // The first segment offers its first point and later ones their second: with three points,
  // segment 0 gives point 0 and segment 1 gives point 2, both ends of the wire. A single segment
  // has both ends, so the one nearer the hit is taken.
  bool secondEnd = hoveredSegment != 0;
  if (points.size() == 2)
  {
    const Fpt3 hit = view.mCamera + view.mDirection * nearest;
    secondEnd = (hit - points[1]).Scaler() < (hit - points[0]).Scaler();
  }
  mHover = WiringHover{true, hovered, hoveredSegment, secondEnd};
  CableSegment& segment = hovered->mSegments[hoveredSegment];
  for (uint32_t v = 0; v < segment.mVertexCount; ++v)
    segment.mVertices[v].mColour = kHoverColour;
}

void WiringManager::FillBatch()
{
  for (const auto& wire : mWires)
    for (const CableSegment& segment : wire->mSegments)
      if (segment.IsVisible())
        mBatch.AppendQuadVertices(std::span<const CableVertex>(segment.mVertices.data(), segment.mVertexCount));
}

void WiringManager::Render() const
{
  // As with the other callbacks, an IsSet result other than 0 means no shader binder is installed,
  // and nothing is drawn.
  if (mBatch.QuadCount() == 0 || gGraphics == nullptr || gGraphics->mBindParticleShader.IsSet() != 0)
    return;
  gDevice->SetTexture(ePixelStage, kCableTextureSlot, mCableTexture != nullptr ? mCableTexture->GetView() : nullptr);
  if (gGraphics->mBindParticleShader(gGraphics->mCamera.mPos, Graphics::kLitParticles) == 0)
    mBatch.Draw();
}
