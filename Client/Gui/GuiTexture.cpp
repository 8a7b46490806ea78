/*
 * Sends texture binds and quads to the open GuiDrawList, or straight to the device and the batch
 * when none is open. The two paths are chosen anew on each call, so a bind and the draws that rely
 * on it belong on the same side of the list's Open and Close.
 */
#include "Client/Gui/GuiTexture.h"

#include "Client/Gui/GuiDrawList.h"
#include "Client/Render/SpriteBatch.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Platform/Gfx/GfxDevice.h"

Texture* LoadGuiTexture(const std::string& name)
{
  return gTextureManager != nullptr ? gTextureManager->GetTexture(name, true) : nullptr;
}

void BindGuiTexture(const Texture* texture)
{
  BindGuiView(texture != nullptr ? texture->GetView() : nullptr);
}

void BindGuiView(GfxTexture* view)
{
  if (GuiDrawList* list = GuiDrawList::OpenList())
    list->SetTexture(view);
  else if (gDevice != nullptr)
    gDevice->SetTexture(ePixelStage, 0, view);
}

int FlushGuiDraws()
{
  GuiDrawList* list = GuiDrawList::OpenList();
  return list != nullptr ? list->Flush() : 0;
}

void DrawGuiBatch(const SpriteBatch& batch)
{
  if (GuiDrawList* list = GuiDrawList::OpenList())
    list->Add(batch.QuadBytesOf(0, batch.Batch().mIndexCount));
  else
    batch.Draw();
}

int DrawGuiQuad(const SpriteBatch& batch, uint32_t offset)
{
  GuiDrawList* list = GuiDrawList::OpenList();
  if (list == nullptr)
    return batch.DrawQuad(offset);
  // The list copies vertex bytes and never reaches DrawQuad, so the offset is checked before they
  // are read.
  if (!batch.IsQuadOffset(offset, "DrawQuad"))
    return -1;
  list->Add(batch.QuadBytesOf(offset, SpriteBatch::kIndicesPerQuad));
  return 0;
}

int DrawGuiQuads(const SpriteBatch& batch, uint32_t offset, uint32_t quads)
{
  // Returning early also keeps the unsigned quads - 1 below from wrapping.
  if (quads == 0)
    return 0;
  const uint32_t last = offset + (quads - 1) * SpriteBatch::kIndicesPerQuad;
  if (!batch.IsQuadOffset(offset, "DrawQuads") || !batch.IsQuadOffset(last, "DrawQuads"))
    return -1;
  if (GuiDrawList* list = GuiDrawList::OpenList())
  {
    // The whole range is one Add, so the list treats it as one rectangle, gaps between the quads
    // included, when it looks for overlaps.
    list->Add(batch.QuadBytesOf(offset, quads * SpriteBatch::kIndicesPerQuad));
    return 0;
  }
  for (uint32_t quad = 0; quad < quads; ++quad)
    batch.DrawQuad(offset + quad * SpriteBatch::kIndicesPerQuad);
  return 0;
}
