#pragma once
// The renderer's fixed state tables, cited by index everywhere: rasterizer states 0 to 7,
// depth-stencil states 0 to 3, blend states 0 to 2.
//   raster: 0 solid/back, 1 solid/none, 2 wire/back, 3 wire/none, 4 solid/back without depth
//   clip, 5 solid/none without depth clip, 6 solid/none with slope bias 1, 7 as 6 without clip;
//   depth: 0 test and write, 1 test without writing, 2 write always passing, 3 no test;
//   blend: 0 premultiplied transparency, 1 opaque, 2 tinted by the blend factor.

#include "Platform/Gfx/GfxDescs.h"

// The entries the renderer binds by name.
constexpr int kRasterCullBack = 0;
constexpr int kRasterCullNone = 1;
constexpr int kDepthTestAndWrite = 0;
constexpr int kDepthTestOnly = 1;
constexpr int kDepthOff = 3;
constexpr int kBlendPremultiplied = 0;
constexpr int kBlendOpaque = 1;
constexpr int kBlendTinted = 2;

namespace GraphicsStateTables
{
constexpr int kRasterStates = 8;
constexpr int kDepthStates = 4;
constexpr int kBlendStates = 3;

GfxRasterDesc RasterState(int index, bool multisampled);
GfxDepthStencilDesc DepthState(int index);
GfxBlendDesc BlendState(int index);
} // namespace GraphicsStateTables
