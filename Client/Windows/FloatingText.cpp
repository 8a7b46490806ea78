/*
 * Turns the server's texts into short-lived moving labels and rebuilds the drawn text from them
 * every frame. A packet goes through Receive into Add, which filters it and appends a label.
 * Update then steps the labels, drops the expired ones and has Draw project the rest into mText.
 * Render draws only what the last Update wrote, so it belongs after it in the frame.
 */
#include "Client/Windows/FloatingText.h"

#include "Client/Objects/ObjectManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Text/FontManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Protocol/UserMessages.h"

#include <algorithm>
#include <cmath>

FloatingText* gFloatingText = nullptr;

namespace
{
bool IsFinite(Fpt3 v) { return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ); }

// A random offset in [-kJitter / 2, kJitter / 2].
float Jitter()
{
  return float(Random::Next()) * FloatingText::kJitter / float(Random::kMax) - FloatingText::kJitter * 0.5f;
}
} // namespace

FloatingText::FloatingText()
{
  if (gFonts != nullptr)
    mText.mFont = gFonts->mFloatingFont;
}

FloatingText::~FloatingText() = default;

void FloatingText::ListenTo(ObjectManager& objects)
{
  objects.mFloatingText =
    Callback<void(const UserMessages::FloatingTextPacket&)>::Bind<&FloatingText::Receive>(this);
}

void FloatingText::Receive(const UserMessages::FloatingTextPacket& text)
{
  Add(text.mText, text.mPosition, text.mVelocity);
}

void FloatingText::Add(const std::string& text, Fpt3 position, Fpt3 velocity)
{
  if (!IsFinite(position) || !IsFinite(velocity))
    return Refuse(mBadInput, "its position or velocity is not finite");
  if (mLabels.size() >= kMaxLabels)
    return Refuse(mFlood, "too many texts float already");
  // Each axis draws its own jitter, x first.
  const float x = Jitter();
  // Separate statements fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  const float y = Jitter();
  const float z = Jitter();
  // A text sent at rest starts upwards at 2.5 to 7.5 units a second and sideways at up to 2.5
  // either way.
  mLabels.push_back(FloatingLabel{position, velocity + Fpt3(0.0f, 0.0f, kRiseSpeed) + Fpt3(x, y, z), 0.0f, text});
}

void FloatingText::Refuse(RepeatedFailureLog& log, const char* reason)
{
  uint64_t heldBack = 0;
  if (!log.ShouldReport(RepeatedFailureLog::Clock::now(), heldBack))
    return;
  const std::string more = heldBack ? " (" + std::to_string(heldBack) + " more since the last report)" : "";
  LOG_WARNING(std::string("Dropped a floating text: ") + reason + more);
}

bool FloatingText::Step(FloatingLabel& label, float dt)
{
  label.mAge += dt;
  // Velocity changes before position, so the move uses the new speed. Without jitter and drag, a
  // text sent at rest peaks after about 0.5 s and ends about 10 units below its start.
  label.mVelocity.mZ -= kGravity * dt;
  label.mVelocity.ApplyDrag(kDrag, dt);
  label.mPosition += label.mVelocity * dt;
  return label.mAge <= kLifetime;
}

// Age 1.75 gives 0.5. Beyond kLifetime the result would be negative, but Step has such labels
// removed before Draw asks.
float FloatingText::Alpha(float age) { return std::min(2.0f * (kLifetime - age), 1.0f); }

void FloatingText::Update(float dt, const Matrix& view, const Matrix& projection)
{
  mText.Clear();
  // A label that ends takes the last one into its place, which is stepped in the same pass.
  size_t count = mLabels.size();
  for (size_t i = 0; i < count;)
  {
    if (!Step(mLabels[i], dt))
    {
      --count;
      // With A, B, C and A ending, C moves to slot 0 and count becomes 2; i stays, so C is stepped
      // next. An ending label that is itself the last needs no move.
      if (i != count)
        mLabels[i] = std::move(mLabels[count]);
      continue;
    }
    Draw(mLabels[i], view, projection);
    ++i;
  }
  mLabels.resize(count);
}

void FloatingText::Draw(const FloatingLabel& label, const Matrix& view, const Matrix& projection)
{
  const Fpt3 seen = (label.mPosition * view + view.mPos) * projection;
  // This must come before the divisions by depth below.
  if (seen.mZ <= 0.0f)
    return;
  // A ratio of -1, 0 or 1 lands at x 0, 960 or 1920; y is subtracted because the GUI's y grows
  // downwards.
  const float x = kHalfWidth + kHalfWidth * seen.mX / seen.mZ;
  const float y = kHalfHeight - kHalfHeight * seen.mY / seen.mZ;
  const float a = Alpha(label.mAge);
  mText.AddText(label.mText, GuiVector{x, y}, x, TextColour{a, a, a, a});
}

void FloatingText::Render() { mText.Render(); }
