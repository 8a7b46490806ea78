/*
 * Checks that a game script can read the voxel tree through gVoxelTree. The fixture registers the
 * tree's interface with the script engine and points the C++ global at its own tree; the test
 * builds a small module, runs it once and compares the script's globals with the world.
 */
#include "VoxelTestWorld.h"

#include "Server/Scripting/ServerScriptManager.h"
#include "Shared/Script/ScriptCall.h"
#include "Support/LogCapture.h"

#include <string>

using namespace AngelScript;

namespace
{
class VoxelScriptTest : public VoxelTestWorld
{
protected:
  void SetUp() override
  {
    VoxelTestWorld::SetUp();
    ASSERT_EQ(mScripts.Initialize(), 0);
    ASSERT_EQ(ServerVoxelOctTree::RegisterScriptInterface(mScripts.Engine()), 0);
    gVoxelTree = &mTree;
  }
  void TearDown() override { gVoxelTree = nullptr; }

  LogCapture mLog;
  ServerScriptManager mScripts{nullptr};
};
} // namespace

TEST_F(VoxelScriptTest, ScriptsReadTheTreeThroughItsGlobal)
{
  mTerrain.mGroundCell = 2;
  Put(Ipt3(6, 8, 2), 9);
  asIScriptModule* module = mScripts.Engine()->GetModule("voxels", asGM_ALWAYS_CREATE);
  // The mask has to be set before Build, which resolves names against what it admits.
  module->SetAccessMask(ScriptManager::kGameAccess);
  module->AddScriptSection("voxels.as", "uint value; int height; bool found;\n"
                                        "void Run() { value = gVoxelTree.GetVoxel(6, 8, 2);\n"
                                        "  found = gVoxelTree.FindHighestVoxel(6, 8, height); }\n");
  ASSERT_GE(module->Build(), 0) << mLog.Text();
  ScriptCall call(mScripts, module->GetFunctionByDecl("void Run()"));
  ASSERT_TRUE(call.Ready());
  ASSERT_EQ(call.Execute(), 0);
  auto global = [module](const char* name) { return module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName(name)); };
  EXPECT_EQ(*static_cast<uint32_t*>(global("value")), 9u);
  EXPECT_TRUE(*static_cast<bool*>(global("found")));
  // Ground cell 2 makes cell z 1 the highest solid one, which is world z 2.
  EXPECT_EQ(*static_cast<int32_t*>(global("height")), 2);
}
