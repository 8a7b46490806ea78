#pragma once
// A bar filled by its value (0 to 1) over an optional background, both with round caps of half
// its height. Not an element: its owner lays it out and draws it. Main thread.

#include "Client/Gui/GuiBase.h"

#include <memory>

class SpriteBatch;
class Texture;

class ProgressBar
{
public:
  ProgressBar();
  ~ProgressBar();

  void Layout();
  void Render();

  float mValue = 1.0f;
  GuiVector mPosition;
  GuiVector mSize;
  Texture* mBackground = nullptr; // may be null
  Texture* mFill = nullptr;

  // The laid-out quads.
  const SpriteBatch& Batch() const { return *mBatch; }

private:
  std::unique_ptr<SpriteBatch> mBatch; // three background quads, then three fill quads
};
