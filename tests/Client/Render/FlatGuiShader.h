#pragma once
// A drawing shader pair of the tests for pool batches of format 0 (GUI vertices: position,
// packed colour, uv): the position times the world-view-projection matrix, the vertex colour as
// it is. Needs the renderer started (RenderEnvironment).

#include "Client/Render/CompiledShader.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/VertexBatch.h"
#include "Platform/Gfx/GfxDevice.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

struct GuiVertex
{
  float mPosition[3];
  uint32_t mColour; // bytes R, G, B, A
  float mUv[2];
};
static_assert(sizeof(GuiVertex) == 24);

class FlatGuiShader
{
public:
  // Compiles the pair and makes its input layout; test assertions inside. A test may give its own
  // pixel shader (its entry point named), which reads the same vColour and vUv.
  void Create(const char* pixelSource = kPixel, const char* pixelEntry = "FlatPixel")
  {
    std::string errors;
    ASSERT_EQ(gDevice->CompileShader(eVertexStage, CompiledShader::PrepareSource(kVertex, "FlatVertex", {}), mVertex,
                                     errors), 0) << errors;
    ASSERT_EQ(gDevice->CompileShader(ePixelStage, CompiledShader::PrepareSource(pixelSource, pixelEntry, {}), mPixel,
                                     errors), 0) << errors;
    ASSERT_EQ(gInputLayoutCache->CreateFromShader(*mVertex, mLayout, true), 0);
  }

  void Bind() const
  {
    gDevice->SetInputLayout(mLayout->mLayout.get());
    gDevice->SetVertexShader(mVertex.get());
    gDevice->SetPixelShader(mPixel.get());
  }

  // Appends one vertex to the batch and one index naming it.
  static void AddVertex(VertexBatch& batch, float x, float y, uint32_t colour)
  {
    GuiVertex v{{x, y, 0.5f}, colour, {0, 0}};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
    batch.mVertices.insert(batch.mVertices.end(), bytes, bytes + sizeof(v));
    batch.mIndices.push_back(batch.mVertexCount++);
    ++batch.mIndexCount;
  }

private:
  static constexpr const char* kVertex = R"(#version 450 core
layout(std140, binding = 0) uniform MatrixBlock { mat4 gWorld; mat4 gView; mat4 gProjection; mat4 gWorldView;
                                                  mat4 gWorldViewProjection; vec4 gCamera; };
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vUv;
out gl_PerVertex { vec4 gl_Position; };
void FlatVertex() { gl_Position = vec4(POSITION, 1.0) * gWorldViewProjection; vColour = COLOR; vUv = TEXCOORD; }
)";
  static constexpr const char* kPixel = R"(#version 450 core
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 Target;
void FlatPixel() { Target = vColour; }
)";

  GfxPtr<GfxShader> mVertex;
  GfxPtr<GfxShader> mPixel;
  InputLayoutEntry* mLayout = nullptr;
};
