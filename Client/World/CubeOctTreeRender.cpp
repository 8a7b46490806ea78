/*
 * Draws the cube tree for the main pass and for shadows through one shared walk, RenderVisible.
 * Each pass sets its matrices and shader first, since the walk only culls, requests meshes and
 * draws. A node refused by frustum or distance takes its whole subtree with it.
 */
#include "Client/World/CubeOctTree.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/VoxelShader.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Threads/ThreadPool.h"


int CubeOctTree::Render()
{
  Graphics& graphics = *gGraphics;
  VoxelShader* shader = graphics.GetVoxelShader();
  if (!shader || !gThreadPool)
    return 0;
  Frustum frustum;
  frustum.Construct(graphics.mServerViewRange, graphics.mProjection, graphics.mView);
  const Fpt3 camera = graphics.mCamera.mPos;
  if (int result = graphics.SetMatrices(Matrix(), graphics.mView, graphics.mProjection, camera); result < 0)
    return result;
  if (int result = shader->BindConstants(false); result < 0)
    return result;
  shader->Bind(true);
  // The walk adds four times the squared half extent, which is 16384 at half extent 64, so nodes
  // that carry meshes are cut at exactly DrawLimitSquared and larger ones later.
  const float limit = graphics.DrawLimitSquared() - 16384.0f;
  RenderVisible(Root(), Centre(), HalfSize(), frustum, camera, limit, *gThreadPool, true);
  return 0;
}

int CubeOctTree::RenderShadow()
{
  Graphics& graphics = *gGraphics;
  ShadowShader* shadows = graphics.GetShadowShader();
  if (!shadows || !gThreadPool || !gLightManager)
    return 0;
  if (int result = graphics.SetMatrices(Matrix(), gLightManager->mLightView, gLightManager->mLightProjection, Fpt3());
      result < 0)
    return result;
  shadows->BindDepthOnly();
  // Distance is still measured from the player's camera, though the matrices are the light's.
  RenderVisible(Root(), Centre(), HalfSize(), *graphics.GetFrustum(), graphics.mCamera.mPos,
                graphics.DrawLimitSquared() - 16384.0f, *gThreadPool, false);
  return 0;
}

void CubeOctTree::RenderVisible(CubeOctTreeNode& node, Fpt3 centre, float halfExtent, const Frustum& frustum,
                                Fpt3 camera, float limitSquared, ThreadPool& pool, bool lit)
{
  if (!frustum.CheckCube(centre.mX, centre.mY, centre.mZ, halfExtent))
    return;
  if ((centre - camera).Scaler() > 4.0f * halfExtent * halfExtent + limitSquared)
    return;
  // The extra unit leaves room for rounding, so a node of half extent 64 stops the descent here.
  if (halfExtent > kMeshHalfExtent + 1.0f)
  {
    const float childHalf = halfExtent * 0.5f;
    for (int i = 0; i < 8; ++i)
      if (CubeOctTreeNode* child = node.Branch(i))
        RenderVisible(*child, CubeChildCentre(centre, i, childHalf), childHalf, frustum, camera, limitSquared, pool,
                      lit);
    return;
  }
  // The shadow pass requests meshes too; until a first build is installed, Draw has nothing to
  // show.
  CubeMesh& mesh = RequestMesh(node, centre, halfExtent, pool);
  if (lit && gLightManager)
    gLightManager->UploadLights(mesh.mLights, centre);
  mesh.Draw();
}
