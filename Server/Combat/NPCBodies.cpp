/*
 * Copies each living NPC's position and reach, files a cube around each on the grid, and answers
 * box queries by testing only what the grid offers.
 */
#include "Server/Combat/NPCBodies.h"

#include "Server/Combat/CubeMeetsBox.h"
#include "Server/NPCs/ServerNPCManager.h"

void NPCBodies::Take()
{
  mBodies.clear();
  mBoxes.clear();
  if (gServerNPCs != nullptr)
    for (const std::unique_ptr<NPC>& npc : gServerNPCs->NPCs())
      if (npc->mAlive)
      {
        const Body& body =
          mBodies.emplace_back(Body{npc->Position(), npc->mDeformer.LargestBoundsRadius(npc->mScale), npc.get()});
        const Fpt3 reach(body.mReach, body.mReach, body.mReach);
        // Pushed in step with mBodies, so a grid index also names the body that Near tests.
        mBoxes.push_back({body.mPosition - reach, body.mPosition + reach});
      }
  mGrid.Build(mBoxes);
}

const std::vector<uint32_t>& NPCBodies::Near(Fpt3 boxMin, Fpt3 boxMax) const
{
  auto meets = [&](uint32_t index) {
    return CubeMeetsBox(mBodies[index].mPosition, mBodies[index].mReach, boxMin, boxMax);
  };
  mGrid.Find({boxMin, boxMax}, meets, mNear);
  return mNear;
}
