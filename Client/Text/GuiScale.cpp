/*
 * Lets GUI code ask for the scale without checking for a renderer.
 */
#include "Client/Text/GuiScale.h"

#include "Client/Render/Graphics.h"

GuiScale CurrentGuiScale()
{
  if (gGraphics == nullptr)
    return {};
  return {gGraphics->mGuiScaleX, gGraphics->mGuiScaleY};
}
