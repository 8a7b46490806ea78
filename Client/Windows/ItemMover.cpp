/*
 * Turns a request to move an inventory entry into a single call of mMove with a mode, an inventory
 * id and an amount. Begin remembers the mode and id, then either calls Move at once or opens the
 * prompt, whose OK callback reaches the same Move later. Both routes therefore pass the one amount
 * check there.
 */
#include "Client/Windows/ItemMover.h"

#include "Client/Input/InputManager.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kMoveSound = "Ammobox Pickup2D";
// The virtual-key numbers of either Shift and either Ctrl key.
constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;

// Without an input manager no key counts as held, so stacks go to the prompt.
bool KeyHeld(int key)
{
  return gInput != nullptr && gInput->IsKeyDown(key);
}

bool IsWholePiece(ObjectType type)
{
  return type == eWeapon || type == eArmor || type == eWorldObject;
}
} // namespace

ItemMover::ItemMover()
{
  mPrompt.Layout(200.0f);
  mPrompt.mEdit.mNoMinus = true;
  mPrompt.mOkCallback = AmountSelectMenu::OwnerCallback::Bind<&ItemMover::OnPromptOk>(this);
  mPrompt.mCloseCallback = AmountSelectMenu::OwnerCallback::Bind<&ItemMover::OnPromptClose>(this);
}

void ItemMover::Begin(GuiBase& window, const UniversalObject& entry, uint8_t mode, const std::string& verb)
{
  // An open prompt still relies on mMode and mInvID, so a second request must not overwrite them.
  if (mPrompt.IsOpen())
    return;
  mMode = mode;
  mInvID = entry.mInvID;
  const ObjectType type = entry.mTypeID.mType;
  const float amount = entry.GetAmountFloat();
  if (IsWholePiece(type))
    return Move(1.0f);
  const bool ctrl = KeyHeld(kCtrlKey);
  const bool shift = KeyHeld(kShiftKey);
  // Ctrl is tested before Shift because both together mean 100, not the whole stack. With 4 left,
  // Ctrl moves min(4, 10) = 4.
  if (ctrl)
    return Move(std::min(amount, shift ? 100.0f : 10.0f));
  if (shift)
    return Move(amount);
  const bool ammo = type == eAmmo;
  mPrompt.mEdit.mIntegerOnly = ammo;
  mPrompt.mEdit.mDecimal = !ammo;
  const std::string shown = ammo ? ToString(entry.GetAmountInt()) : FloatToShortString(amount);
  mPrompt.Open(window, GetObjectName(entry.mTypeID), "You can " + verb + shown + " of this item.", amount);
  mPrompt.mEdit.SetFocus();
}

void ItemMover::Close()
{
  if (mPrompt.IsOpen())
    mPrompt.Close();
}

void ItemMover::OnPromptOk(AmountSelectMenu& prompt)
{
  // Begin set mIntegerOnly from the entry's type, so the flag also tells how to read the text.
  Move(mPrompt.mEdit.mIntegerOnly ? float(prompt.GetInt()) : prompt.GetFloat());
}

void ItemMover::OnPromptClose(AmountSelectMenu& prompt)
{
  if (GuiBase* window = prompt.Parent())
    window->RemoveChild(&prompt);
}

void ItemMover::Move(float amount)
{
  // The negated comparison also stops a NaN, which fails every comparison; infinity passes it and
  // is caught by isfinite.
  if (!(amount > 0.0f) || !std::isfinite(amount))
    return;
  if (mMove.IsSet() == 0)
    mMove(mMode, mInvID, amount);
  if (gSound != nullptr)
    gSound->PlayNamedSound2D(kMoveSound);
}
