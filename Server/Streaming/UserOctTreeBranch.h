#pragma once
// One branch of a user's streaming mirror of the server's voxel tree. The mirror has the world
// tree's shape where the user has looked, and remembers per branch up to which game-clock time
// its subtree has been sent: a leaf gets the time it was last sent, a parent the oldest time of
// its eight children (-1 while any of them is missing). A subtree whose mirror stamp is not
// older than the world branch's change stamp holds nothing new and is skipped.
//
// Branches other than a mirror's root come from one process-wide pool of 1 MiB blocks; `new` and
// `delete` of a branch go through it. Blocks go back to the heap only through ReleasePoolChunks.
//
// Engine thread only, under the engine lock. The world branches a mirror points at must outlive
// it: the world tree never drops branches while users are connected.

#include "Shared/World/OctTreeBranch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ServerVoxelOctTreeBranch;

class UserOctTreeBranch final : public OctTreeBranch<UserOctTreeBranch>
{
public:
  // Target levels a branch keeps a sent stamp for; streaming uses level 1 (chunks).
  static constexpr int kTargetLevels = 4;

  UserOctTreeBranch() = default;
  // A root mirroring the world branch: its centre and level, linked to it.
  explicit UserOctTreeBranch(ServerVoxelOctTreeBranch* world);

  static void* operator new(std::size_t size);
  static void operator delete(void* branch);
  // Frees the pool's blocks that hold no branch (after users have left); returns how many.
  static size_t ReleasePoolChunks();
  // A fresh branch from the pool: no children, sent stamps -1, nothing queued.
  static UserOctTreeBranch* Allocate() { return new UserOctTreeBranch(); }

  // Box query between two cell corners (either order): appends the branches of `level` in the
  // box whose world counterpart changed after they were last sent, and marks them queued. A
  // branch already queued is not appended again. Only octants the world has are visited.
  void CollectChunks(std::vector<UserOctTreeBranch*>& out, Ipt3 corner1, Ipt3 corner2, int level);
  // One step of the query into octant i, which the world has: creates the mirror child when
  // missing, then queues it (at `level`) or descends when its world counterpart is newer.
  void GetChild(std::vector<UserOctTreeBranch*>& out, int octant, Ipt3 corner1, Ipt3 corner2, int level);
  // This branch (of `level`) has been sent as of `clock`: stores the stamp and carries the
  // oldest stamp of each parent's eight children up until a parent keeps its stamp.
  void MarkSent(int64_t clock, int level);

  int64_t mSentStamps[kTargetLevels] = {-1, -1, -1, -1};
  bool mQueued = false;
  bool mHashSent = false;
  ServerVoxelOctTreeBranch* mWorld = nullptr;

protected:
  UserOctTreeBranch* CreateBranch() override { return Allocate(); }

private:
  // The oldest sent stamp of the eight children at a stamp index; -1 when one is missing.
  int64_t OldestChildStamp(int index) const;
};
