#pragma once
// The cave pass of a new world, run once after the terrain pass: it scatters cave nodes at the
// ground surface (entrances) and deep underground, links every node to some of its nearest deep
// neighbours and digs every link as a tunnel or, from a deep node, as a cavern. Digging builds
// missing chunks from the world map and sets cells to 0 in the voxel tree. Every random draw
// comes from the game's generator, so a seed and a map always give the same caves.
//
// A quit request stops the pass within a few flooded chunks (and during the search for node
// places at once); the searches for a place are bounded.
//
// Engine thread only, holding the engine lock (released for 1 ms every 5 flooded chunks); the
// workers only test cells.

#include "Server/Caves/ChunkFlood.h"
#include "Server/Caves/TunnelNode.h"

#include <cstdint>
#include <string>
#include <vector>

class CaveGenerator;
class EngineThread;
class ServerVoxelOctTree;
class SinglePlayer;
class WorkerPool;
class WorldMap;

// The cave keys of "Map Settings.cfg".
struct CaveSettings
{
  // Fewer deep nodes than this make no caves at all.
  static constexpr int kMinNodeCount = 10;
  // Larger depths (either sign) are refused: cells that far away lie outside any world.
  static constexpr float kMaxDepth = 1000000.0f;

  int mNodeCount = 0;     // "Cave Node Count": deep nodes
  int mSurfaceCount = 0;  // "Surface Cave Count": entrances
  float mDepth = 0.0f;    // "Cave Depth": extra random depth of deep nodes, cells
  float mCavernChance = 0.0f; // "Cavern Chance": a link from a deep node becomes a cavern
};

class TunnelMaker
{
public:
  // Draws for one node's place before it is given up.
  static constexpr int kMaxPlaceAttempts = 10000;

  // The diggers share each chunk's cells out among the workers when there are any.
  TunnelMaker(ServerVoxelOctTree& tree, const WorldMap& map, EngineThread& engine, SinglePlayer* singlePlayer,
    WorkerPool* workers = nullptr);

  // Reads the cave keys from programFolder (ending in a slash) + "data/private/noise sources/" +
  // "Map Settings.cfg" and runs the pass. A missing file is logged and makes no caves.
  // -1 when a quit stopped the pass, else 0.
  int MakeTunnels(const std::string& programFolder, std::vector<TunnelNode>& nodes);
  // The pass with settings at hand; nodes receives the nodes placed (surface nodes first).
  int MakeTunnels(const CaveSettings& settings, std::vector<TunnelNode>& nodes);

  // Ascending by weight.
  static void SortByDistance(std::vector<TunnelLink>& links);
  // Gives every node its links to dig: from its nearest deep nodes, the k-th nearest kept with
  // chances 65, 55, 45, 35 and 25 %, the nearest when none was kept; one link for an entrance.
  static void LinkNodes(std::vector<TunnelNode>& nodes);

  // Replaces the engine-lock pause of both diggers (tests).
  void SetPause(const ChunkFlood::Pause& pause);
  // Chunks each digger has taken up so far.
  uint64_t TunnelChunks() const { return mTunnelFlood.ChunkCount(); }
  uint64_t CaveChunks() const { return mCaveFlood.ChunkCount(); }

private:
  // -1 on a quit.
  int PlaceNodes(const CaveSettings& settings, std::vector<TunnelNode>& nodes);
  // A column whose top is found (and, for an entrance, solid below it): true with its world x, y
  // and top height. False after kMaxPlaceAttempts draws or on a quit.
  bool FindPlace(bool surface, int32_t& x, int32_t& y, int32_t& height);
  int DigLinks(const CaveSettings& settings, std::vector<TunnelNode>& nodes);
  int DigLink(const CaveSettings& settings, std::vector<TunnelNode>& nodes, size_t from, uint32_t to,
    CaveGenerator& caves);

  ServerVoxelOctTree& mTree;
  const WorldMap& mMap;
  EngineThread& mEngine;
  SinglePlayer* mSinglePlayer;
  ChunkFlood mTunnelFlood;
  ChunkFlood mCaveFlood;
};
