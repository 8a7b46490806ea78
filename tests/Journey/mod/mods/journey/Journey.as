// The journey mod: beside the default world and the base mod it puts what each step of
// scripts/play-journey needs within a short walk of a new player, and logs where it put it so that
// the script can find it. It adds nothing else to the game.

#if SERVER
// What the ground under a new player is made of, and how hard it is to mine: the journey digs
// right in front of the player's feet.
int LogSpawnGround(User@ user)
{
  if (user.mPlayer is null)
    return 0;
  Fpt3 feet = user.mPlayer.mModelView.mPos;
  int x = int(feet.mX);
  int y = int(feet.mY);
  int ground = 0;
  if (!gVoxelTree.FindHighestVoxel(x, y, ground))
    return 0;
  MaterialData@ material = gMaterials.GetMaterial(gVoxelTree.GetVoxel(x, y, ground));
  if (material is null)
    return 0;
  gScript.Log("Journey: a new player stands on " + material.mName + " (mining level " + material.mMiningLevel +
              ") at " + x + ", " + y + ", " + ground);
  return 0;
}
#endif

int InstallScript()
{
#if SERVER
  gUsers.AddFirstSpawnScript(LogSpawnGround);
#endif
  return 0;
}
