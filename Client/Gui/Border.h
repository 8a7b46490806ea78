#pragma once
// A decorative frame of eight pieces (corners 20 units square, stretched edges), no centre. Takes
// no input. Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"

#include <memory>

class SpriteBatch;
class Texture;

class Border : public GuiBase
{
public:
  static constexpr float kCorner = 20.0f;

  Border();
  ~Border() override;

  void SetRect(GuiVector position, GuiVector size);
  void Render() override;

private:
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mTexture;
};
