#pragma once
// The cascade constants as the shadow-receiving shaders read them (pixel and vertex constant
// slot 5), std140: eight cascades' transposed light views, the texture-space offsets and scales
// of their tiles, the filter loop, borders, bias, tile and texel sizes, and far distances.

#include "Shared/Foundation/Matrix.h"

#include <cstddef>
#include <cstdint>

struct CascadeConstants
{
  static constexpr int kSlots = 8;
  Matrix mViews[kSlots];
  float mOffsets[kSlots][4] = {};
  float mScales[kSlots][4] = {};
  int32_t mCascadeCount = 0;
  int32_t mZero = 0;
  int32_t mFilterStart = 0;
  int32_t mFilterEnd = 0;
  float mMinBorder = 0.0f;
  float mMaxBorder = 0.0f;
  float mDepthBias = 0.0f;
  float mTileWidth = 0.0f;
  float mBlendBand = 0.0f;
  float mTexelSize = 0.0f;
  float mAtlasTexelWidth = 0.0f;
  float mUnused = 0.0f;
  float mFar[kSlots] = {};
  float mFarVectors[kSlots][4] = {};
};
static_assert(sizeof(CascadeConstants) == 976);
static_assert(offsetof(CascadeConstants, mOffsets) == 512);
static_assert(offsetof(CascadeConstants, mCascadeCount) == 768);
static_assert(offsetof(CascadeConstants, mFar) == 816);
static_assert(offsetof(CascadeConstants, mFarVectors) == 848);
