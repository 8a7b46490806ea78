#include "Client/Gui/GuiTexture.h"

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
  if (gDevice != nullptr)
    gDevice->SetTexture(ePixelStage, 0, texture != nullptr ? texture->GetView() : nullptr);
}
