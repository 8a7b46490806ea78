// A skinned model drawn by its deformer on a small window: the pose moves what is drawn, and a
// subset of its triangles draws only those.

#include "../Render/RenderEnvironment.h"
#include "Client/Lights/LightManager.h"
#include "Client/Models/DeformedModel.h"
#include "Client/Models/RenderModel.h"
#include "Client/Models/SkinnedMeshSubset.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Shared/Model/Deformer.h"
#include "Support/SkinnedBody.h"

#include <gtest/gtest.h>

namespace SkinnedModelSceneTests
{

namespace
{
constexpr int kSize = 64;

class SkinnedModelSceneTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mEnvironment.StartOnDisplay(kSize, kSize);
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(mEnvironment.Renderer().InitShaders(), 0) << mEnvironment.Log().Text();
    ASSERT_EQ(mLights.Initialize(), 0);
    gLightManager = &mLights;
    // A square of side 4 standing in the x-z plane, every vertex on the root bone, facing the
    // camera; its "Idle" animation lifts it by 3 at its end.
    MakeSkinnedBody(mModel, {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}}, {0, 1, 2, 0, 2, 3}, Fpt3(0, 0, 3), 4);
    for (ModelVertex& vertex : mModel.mVertices)
      vertex.mNormal = Fpt3(0, -1, 0);
    BoneKey& rest = mModel.mAnimations[0].mKeys[0].mBoneKeys[0];
    rest.mTranslation = Fpt3();
    rest.mTransform.mPos = Fpt3();
    mModel.mSkinnedVertices.clear();
    for (size_t i = 0; i < mModel.mVertices.size(); ++i)
    {
      SkinnedVertex& skinned = mModel.mSkinnedVertices.emplace_back();
      skinned.mVertex = mModel.mVertices[i];
      skinned.mBones[0] = 0;
      skinned.mWeights[0] = 1.0f;
    }
    mRender.Create(mModel, true);
    mDeformer.mModel = &mModel;
    // Looking along +y at the square from 10 units away.
    Graphics& g = mEnvironment.Renderer();
    Matrix camera;
    camera.mRight = Fpt3(1, 0, 0);
    camera.mUp = Fpt3(0, 0, 1);
    camera.mForward = Fpt3(0, 1, 0);
    camera.mPos = Fpt3(0, -12, 0);
    g.mCamera = camera;
    g.mView = Matrix::InvertRigid(camera);
  }

  void TearDown() override
  {
    mRender.Release();
    mSubset.mBuffers.Release();
    mLights.Release();
    gLightManager = nullptr;
  }

  // Draws the body at the animation time; the rows from the top that show it (white on blue),
  // and how many of its pixels there are.
  void Draw(float time, const SkinnedMeshSubset* subset, int& top, int& pixels)
  {
    Graphics& g = mEnvironment.Renderer();
    g.BeginScene(0.0f, 0.0f, 1.0f, 1.0f);
    g.SetDepthState(kDepthTestAndWrite);
    g.SetBlendState(kBlendOpaque);
    gDevice->SetTopology(eTopologyTriangleList);
    mDeformer.SetAnimationState(0, time, 1.0f, false);
    mDeformer.mBonesValid = false;
    DeformedModel::Render(mRender, mDeformer, g.mProjection, g.mView, Matrix(), 0, subset, nullptr);
    Picture picture = mEnvironment.ReadBackBuffer();
    top = kSize;
    pixels = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if ((RenderEnvironment::Pixel(picture, x, y) & 0xFF) < 0x80)
        {
          top = std::min(top, y);
          ++pixels;
        }
  }

  RenderEnvironment mEnvironment;
  LightManager mLights;
  Model mModel;
  RenderModel mRender;
  Deformer mDeformer;
  SkinnedMeshSubset mSubset;
};
} // namespace

TEST_F(SkinnedModelSceneTest, ThePoseMovesTheBodyAndASubsetDrawsOnlyItsTriangles)
{
  int restTop = 0, restPixels = 0, liftedTop = 0, liftedPixels = 0;
  Draw(0.0f, nullptr, restTop, restPixels);
  ASSERT_GT(restPixels, 100) << mEnvironment.Log().Text();
  Draw(1.0f, nullptr, liftedTop, liftedPixels);
  EXPECT_LT(liftedTop, restTop - 4) << "lifted by the pose";
  EXPECT_NEAR(liftedPixels, restPixels, restPixels / 10);

  mSubset.mTriangles = {{0, 1, 2}}; // the upper-left half of the square
  mSubset.Build();
  ASSERT_EQ(mSubset.mRanges.size(), 1u);
  EXPECT_EQ(mSubset.mRanges[0].mCount, 3u);
  int subsetTop = 0, subsetPixels = 0;
  Draw(0.0f, &mSubset, subsetTop, subsetPixels);
  EXPECT_NEAR(subsetPixels, restPixels / 2, restPixels / 8);
  EXPECT_EQ(subsetTop, restTop);
}

} // namespace SkinnedModelSceneTests
