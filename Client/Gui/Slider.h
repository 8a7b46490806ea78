#pragma once
// A horizontal slider: caps, track and a knob placed by its value between minimum and maximum,
// with an optional value line above it. Pressing it takes the pointer capture; while held the
// value follows the pointer (also outside the slider) and the owner is called each frame.
// Not focusable. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class SpriteBatch;
class Texture;

class Slider : public GuiBase
{
public:
  static constexpr float kHeight = 32.0f;

  Slider();
  ~Slider() override;

  void Layout();
  void SetRect(GuiVector position, float width);
  void SetRange(float minimum, float maximum, float value);
  // Where the value lies between minimum and maximum, 0 to 1; 0 for an empty range.
  float Fraction() const;

  bool OnMouseAction(GuiVector position, InputAction& action, int state) override;
  void Render() override;

  float mMinimum = 0.0f;
  float mMaximum = 100.0f;
  float mValue = 50.0f;
  GuiVector mValueTextOffset{0.0f, -30.0f};
  std::string mLabel;
  TextObject mValueText;
  int mDecimals = 0;
  Callback<void(Slider& slider)> mCallback;
  bool mShowValueText = false;
  bool mDragging = false;

  // The laid-out quads.
  const SpriteBatch& Batch() const { return *mBatch; }

private:
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mTexture;
  InputAction* mMenuClick;
};
