/*
 * Runs a prompt that asks for a quantity, on a panel with two lines of text, an edit box and
 * buttons. Open resets the contents and attaches the prompt to a window; each button, like the
 * "Exit Menu" key, ends in Close. The amount stays as text in the edit box for the OK callback's
 * receiver. While closed, Update and Render do nothing. mMaximum decides in Open, Close, Update
 * and Render alike whether "All" takes part, so it must not change while the prompt is open.
 */
#include "Client/Gui/AmountSelectMenu.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr GuiVector kTitlePosition = {400.0f, 350.0f};
constexpr GuiVector kSecondLinePosition = {400.0f, 400.0f};
constexpr float kPanelX = 350.0f;
constexpr float kPanelY = 230.0f;
constexpr float kButtonY = 500.0f;

void PlaceButton(Button& button, float x, float y, float width, const char* label)
{
  button.mPosition = {x, y};
  button.mSize = {width, Button::kSkinHeight};
  button.SetText(label);
}
} // namespace

// gInput and gVertexBufferPool are dereferenced here, so both must exist before a prompt is built.
AmountSelectMenu::AmountSelectMenu()
    : mExitMenu(&gInput->GetAction("Exit Menu"))
    , mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mPanelTexture(LoadGuiTexture("Textures\\ui_browser.dds"))
{
  mEdit.mCaption = "Enter Quantity: ";
  mEdit.SetRect({400.0f, 430.0f}, {307.0f, mEdit.mTextObject.LineHeight()}, 0.0f);
  for (Button* button : {&mAll, &mOk, &mCancel, &mX})
    button->mCallback = Callback<void(Button&)>::Bind<&AmountSelectMenu::OnButton>(this);
  // "All" is left out here because Open adds it only when there is a maximum to offer.
  AddChild(&mEdit);
  AddChild(&mOk);
  AddChild(&mCancel);
  AddChild(&mX);
  mTitle.mPosition = kTitlePosition;
  mSecondLine.mPosition = kSecondLinePosition;
  // The quad has to exist before Layout, which sets its rectangle through the index kept here.
  mPanelQuad = mBatch->AddQuad(kPanelX, kPanelY, 0.0f, 0.0f, 0.1f);
  Layout(0.0f);
}

AmountSelectMenu::~AmountSelectMenu() = default;

// Widens the prompt: the panel takes the full extra width, the lower buttons move by half of it to
// stay centred, and X by nine tenths to stay near the right edge. With 100 extra, the panel is 550
// wide, OK moves from 510 to 560 and X from 720 to 810.
void AmountSelectMenu::Layout(float extraWidth)
{
  mBatch->SetQuadRect(mPanelQuad, kPanelX, kPanelY, 450.0f + extraWidth, 365.0f);
  PlaceButton(mAll, 410.0f + extraWidth / 2.0f, kButtonY, 0.0f, "All");
  PlaceButton(mOk, 510.0f + extraWidth / 2.0f, kButtonY, 0.0f, "OK");
  PlaceButton(mCancel, 620.0f + extraWidth / 2.0f, kButtonY, 0.0f, "Cancel");
  PlaceButton(mX, 720.0f + 0.9f * extraWidth, 255.0f, 30.0f, "X");
  // Not the panel's size: the covered rectangle the prompt has always taken clicks in.
  mPosition = {kPanelX, kPanelY};
  mSize = {174.0f, 494.0f};
}

void AmountSelectMenu::Open(GuiBase& window, const std::string& title, const std::string& secondLine, float maximum)
{
  // The same prompt is reused, so the last quantity and both text lines are emptied before the new
  // ones go in.
  mEdit.mText.clear();
  mTitle.Clear();
  mTitle.AddTextAt(title, kTitlePosition, TextColour{});
  mSecondLine.Clear();
  mSecondLine.AddTextAt(secondLine, kSecondLinePosition, TextColour{});
  mOpen = true;
  mMaximum = maximum;
  // A maximum of zero or less means there is no known limit to fill in, and the prompt opens
  // without "All".
  if (mMaximum > 0.0f)
    AddChild(&mAll);
  window.AddChild(this);
}

void AmountSelectMenu::Close()
{
  ClearFocus();
  mOpen = false;
  if (mMaximum > 0.0f)
    RemoveChild(&mAll);
  if (mCloseCallback.IsSet() == 0)
    mCloseCallback(*this);
}

void AmountSelectMenu::OnButton(Button& button)
{
  // "All" types the maximum into the box and then takes the same path as OK, so the amount is
  // found in one place for both. Cancel and X go straight to Close.
  if (&button == &mAll)
    mEdit.mText = ToString(mMaximum);
  if ((&button == &mOk || &button == &mAll) && mOkCallback.IsSet() == 0)
    mOkCallback(*this);
  Close();
}

bool AmountSelectMenu::OnMouseAction(GuiVector, InputAction&, int)
{
  // Claims every mouse action that gets here, including clicks on bare panel, whatever its
  // position or state.
  return true;
}

bool AmountSelectMenu::OnKeyAction(InputAction& action, int state)
{
  // Actions are compared by address, with the one looked up in the constructor; other keys are
  // left unclaimed.
  if (&action != mExitMenu)
    return false;
  // Only the press closes the prompt, but the key's other states are claimed too.
  if (state == eInputPress)
    Close();
  return true;
}

void AmountSelectMenu::Update(double dt)
{
  if (!mOpen)
    return;
  if (mMaximum > 0.0f)
    mAll.Update(dt);
  for (GuiBase* element : {static_cast<GuiBase*>(&mCancel), static_cast<GuiBase*>(&mEdit), static_cast<GuiBase*>(&mX),
                           static_cast<GuiBase*>(&mOk)})
    element->Update(dt);
}

void AmountSelectMenu::Render()
{
  if (!mOpen)
    return;
  // The panel is drawn first so that the texts and buttons lie on top of it.
  BindGuiTexture(mPanelTexture);
  DrawGuiBatch(*mBatch);
  for (GuiBase* element : {static_cast<GuiBase*>(&mOk), static_cast<GuiBase*>(&mCancel),
                           static_cast<GuiBase*>(&mEdit), static_cast<GuiBase*>(&mTitle),
                           static_cast<GuiBase*>(&mSecondLine), static_cast<GuiBase*>(&mX)})
    element->Render();
  // Drawn apart from the list above because "All" is part of the prompt only while there is a
  // maximum.
  if (mMaximum > 0.0f)
    mAll.Render();
}
