/*
 * Runs the cave pass in three steps: PlaceNodes draws positions from columns that have ground,
 * LinkNodes chooses which nodes to join, and DigLinks digs the chosen links through one of two
 * floods. The settings are checked before anything is drawn; a result of 0 covers both a finished
 * pass and one refused for its settings, while -1 means a quit. The order of the random draws is
 * part of the result, so an added or skipped draw changes the caves that follow.
 */
#include "Server/Caves/TunnelMaker.h"

#include "Server/Caves/CaveGenerator.h"
#include "Server/Caves/Tunnel.h"
#include "Server/Engine/EngineThread.h"
#include "Server/Engine/SinglePlayer.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr float kDeepNodeDepth = 100.0f;
constexpr int kLinkChances[] = {65, 55, 45, 35, 25};
constexpr float kTunnelPieceLength = 20.0f;
constexpr float kTunnelDisplacement = 0.3f;
constexpr float kTunnelRadiusJitter = 0.3f;
constexpr float kCavePieceLength = 5.0f;
constexpr float kCaveDisplacement = 0.3f;
constexpr float kProgressStart = 0.1f;
constexpr float kProgressSpan = 0.8f;

float Draw()
{
  return float(Random::Next()) / float(Random::kMax);
}

float Weight(const TunnelNode& a, const TunnelNode& b)
{
  // Squared distance with height counted double: 10 cells down weighs 400, the same as 20 cells
  // sideways, so flatter links are preferred.
  Fpt3 d = b.mPosition - a.mPosition;
  return d.mX * d.mX + d.mY * d.mY + 4.0f * d.mZ * d.mZ;
}

// Removes the first element matching, the last taking its place.
template <class Match>
void RemoveFirst(std::vector<TunnelLink>& links, Match match)
{
  auto found = std::find_if(links.begin(), links.end(), match);
  // Finding nothing is normal: the other node need not have linked back.
  if (found == links.end())
    return;
  *found = links.back();
  links.pop_back();
}
} // namespace

TunnelMaker::TunnelMaker(ServerVoxelOctTree& tree, const WorldMap& map, EngineThread& engine,
  SinglePlayer* singlePlayer, WorkerPool* workers) :
  mTree(tree), mMap(map), mEngine(engine), mSinglePlayer(singlePlayer), mTunnelFlood(tree, engine, workers),
  mCaveFlood(tree, engine, workers)
{
}

void TunnelMaker::SetPause(const ChunkFlood::Pause& pause)
{
  mTunnelFlood.SetPause(pause);
  mCaveFlood.SetPause(pause);
}

int TunnelMaker::MakeTunnels(const std::string& programFolder, std::vector<TunnelNode>& nodes)
{
  SettingsFile file;
  if (!file.LoadSettings(programFolder + WorldMap::kSourceFolder + WorldMap::kSettingsName))
  {
    LOG_ERROR(std::string("Could not open ") + WorldMap::kSourceFolder + WorldMap::kSettingsName);
    return 0;
  }
  CaveSettings settings;
  settings.mNodeCount = file.GetInt("Cave Node Count");
  if (settings.mNodeCount < CaveSettings::kMinNodeCount)
    return 0;
  settings.mSurfaceCount = file.GetInt("Surface Cave Count");
  settings.mDepth = file.GetFloat("Cave Depth");
  settings.mCavernChance = file.GetFloat("Cavern Chance");
  return MakeTunnels(settings, nodes);
}

int TunnelMaker::MakeTunnels(const CaveSettings& settings, std::vector<TunnelNode>& nodes)
{
  if (settings.mNodeCount < CaveSettings::kMinNodeCount)
    return 0;
  // Negated so that NaN is refused along with depths out of range.
  if (!(std::fabs(settings.mDepth) <= CaveSettings::kMaxDepth))
  {
    LOG_ERROR(std::string(WorldMap::kSourceFolder) + WorldMap::kSettingsName +
      ": \"Cave Depth\" must be a number from -1000000 to 1000000; no caves are made");
    return 0;
  }
  if (PlaceNodes(settings, nodes) < 0)
    return -1;
  LinkNodes(nodes);
  if (DigLinks(settings, nodes) < 0)
    return -1;
  // Diggers build chunks beside the ground: every mask is recomputed once at the end.
  mTree.ComputeNeighbourMasks();
  return 0;
}

bool TunnelMaker::FindPlace(bool surface, int32_t& x, int32_t& y, int32_t& height)
{
  const float wx = mMap.mOuterMax.mX - mMap.mOuterMin.mX;
  const float wy = mMap.mOuterMax.mY - mMap.mOuterMin.mY;
  const float mx = 0.1f * wx;
  const float my = 0.1f * wy;
  for (int attempt = 0; attempt < kMaxPlaceAttempts; ++attempt)
  {
    if (mEngine.mQuit)
      return false;
    // Keeps out of the outer tenth on each side: a map from -500 to 500 gives x from -400 to 400.
    x = int32_t(Draw() * (wx - 2.0f * mx) + mMap.mOuterMin.mX + mx);
    y = int32_t(Draw() * (wy - 2.0f * my) + mMap.mOuterMin.mY + my);
    if (!mTree.FindHighestVoxelBelow(x, y, height, INT32_MAX))
      continue;
    // A deep node takes the first column where a voxel is found; an entrance also needs a value
    // above 4 just below the found height.
    if (!surface || mTree.GetVoxelAt(Ipt3(x, y, height - 1)) > 4)
      return true;
  }
  return false;
}

int TunnelMaker::PlaceNodes(const CaveSettings& settings, std::vector<TunnelNode>& nodes)
{
  const int surfaceCount = std::max(settings.mSurfaceCount, 0);
  const int total = surfaceCount + settings.mNodeCount;
  for (int i = 0; i < total; ++i)
  {
    const bool surface = i < surfaceCount;
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    if (!FindPlace(surface, x, y, height))
    {
      // FindPlace fails for two reasons, told apart by mQuit; running out of tries costs one node,
      // not the pass.
      if (mEngine.mQuit)
        return -1;
      LOG_WARNING(std::string("No place found for a ") + (surface ? "cave entrance" : "deep cave node") + " in " +
        std::to_string(kMaxPlaceAttempts) + " tries; it is left out");
      continue;
    }
    TunnelNode node;
    node.mSurface = surface;
    // The column search counts in half cells, nodes in cells: height 90 gives z 45. With a Cave
    // Depth of 200, a deep node under it lands between -55 and -255.
    float z = float(height / 2);
    if (!surface)
      z -= Draw() * settings.mDepth + kDeepNodeDepth;
    node.mPosition = Fpt3(float(x / 2), float(y / 2), z);
    nodes.push_back(node);
  }
  return 0;
}

void TunnelMaker::SortByDistance(std::vector<TunnelLink>& links)
{
  std::sort(links.begin(), links.end(),
    [](const TunnelLink& a, const TunnelLink& b) { return a.mWeight < b.mWeight; });
}

void TunnelMaker::LinkNodes(std::vector<TunnelNode>& nodes)
{
  for (size_t i = 0; i < nodes.size(); ++i)
  {
    std::vector<TunnelLink> links;
    for (size_t j = 0; j < nodes.size(); ++j)
      if (j != i)
        links.push_back(TunnelLink{uint32_t(j), Weight(nodes[i], nodes[j])});
    // Links end at deep nodes only.
    for (size_t k = 0; k < links.size();)
    {
      if (nodes[links[k].mNode].mSurface)
      {
        // The last link moves into slot k, so k does not advance and that link is tested next.
        links[k] = links.back();
        links.pop_back();
      }
      else
        ++k;
    }
    SortByDistance(links);
    std::vector<TunnelLink> kept;
    for (size_t k = 0; k < std::size(kLinkChances); ++k)
    {
      // The draw is made before the bounds check, so a node uses five draws however few links it
      // has.
      const bool keep = Random::Next() % 100 < kLinkChances[k];
      if (keep && k < links.size())
        kept.push_back(links[k]);
    }
    if (kept.empty() && !links.empty())
      kept.push_back(links[0]);
    // kept runs from near to far, so an entrance holds on to the nearest link that passed its
    // draw, which need not be the nearest deep node.
    if (nodes[i].mSurface && kept.size() > 1)
      kept.resize(1);
    nodes[i].mLinks = std::move(kept);
  }
}

int TunnelMaker::DigLinks(const CaveSettings& settings, std::vector<TunnelNode>& nodes)
{
  CaveGenerator caves(mMap, mCaveFlood);
  for (size_t i = 0; i < nodes.size(); ++i)
  {
    // Runs from 0.1 towards 0.9: index 25 of 50 nodes reports 0.5. Without nodes the loop is not
    // entered, so there is no division by zero.
    const float progress = kProgressStart + kProgressSpan * float(i) / float(nodes.size());
    mEngine.mProgress = progress;
    if (mSinglePlayer)
      mSinglePlayer->PostProgress(progress);
    // The list is read by index: digging changes other nodes' lists only.
    for (size_t k = 0; k < nodes[i].mLinks.size(); ++k)
    {
      if (DigLink(settings, nodes, i, nodes[i].mLinks[k].mNode, caves) < 0)
        return -1;
      if (mEngine.mQuit)
        return -1;
    }
  }
  return 0;
}

// from and to differ because LinkNodes leaves a node out of its own list; the removal at the end
// therefore cannot touch the list DigLinks is walking.
int TunnelMaker::DigLink(const CaveSettings& settings, std::vector<TunnelNode>& nodes, size_t from, uint32_t to,
  CaveGenerator& caves)
{
  const TunnelNode& a = nodes[from];
  const TunnelNode& b = nodes[to];
  int result = 0;
  // Draw comes first in the condition, so links from entrances use up a number too, although they
  // cannot become caverns.
  if (settings.mCavernChance > Draw() && !a.mSurface)
  {
    std::vector<CavePoint*> marked;
    caves.MarkPath(a.mPosition, b.mPosition, kCavePieceLength, kCaveDisplacement, marked);
    result = caves.MakeCave(marked);
    // Cleared whatever MakeCave returned, a quit included, so the marks last no longer than this
    // link.
    for (CavePoint* point : marked)
      point->mIsCave = false;
  }
  else
  {
    Tunnel tunnel;
    // Radii from 3 to 8 match Tunnel's default mMinRadius and mMaxRadius, the limits Subdivide
    // clamps to.
    tunnel.mStartRadius = Draw() * 5.0f + 3.0f;
    tunnel.mEndRadius = Draw() * 5.0f + 3.0f;
    tunnel.mStart = a.mPosition;
    tunnel.mEnd = b.mPosition;
    std::vector<Tunnel> pieces;
    tunnel.Subdivide(kTunnelPieceLength, kTunnelDisplacement, kTunnelRadiusJitter, pieces);
    result = Tunnel::Dig(pieces, mTunnelFlood, mMap);
  }
  // Each pair is dug once.
  RemoveFirst(nodes[to].mLinks, [from](const TunnelLink& link) { return link.mNode == from; });
  return result;
}
