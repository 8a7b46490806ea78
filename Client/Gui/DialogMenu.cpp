/*
 * Shows a message with one or two buttons and turns the pressed one into a yes or no result. The
 * constructor prepares the panel and buttons once; Setup then refills the child list for each use.
 * A button press takes the dialog out of the tree before the result step, so the dialog can be set
 * up again from there.
 */
#include "Client/Gui/DialogMenu.h"

#include "Client/Gui/GuiTexture.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"

#include <vector>

namespace
{
constexpr float kMessageX = 750.0f;
constexpr float kMessageY = 440.0f;
} // namespace

DialogMenu::DialogMenu()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mPanelTexture(LoadGuiTexture("Textures\\ui_browser.dds"))
{
  mPosition = {0.0f, 0.0f};
  mSize = {1920.0f, 1080.0f};
  mBatch->AddQuad(660.0f, 390.0f, 550.0f, 200.0f, 0.1f);
  for (auto [button, label, x] : {std::tuple{&mOk, "OK", 820.0f}, {&mCancel, "Cancel", 920.0f}})
  {
    button->mPosition = {x, 500.0f};
    button->mSize = {0.0f, Button::kSkinHeight};
    button->SetText(label);
    button->mCallback = Callback<void(Button&)>::Bind<&DialogMenu::OnButton>(this);
  }
}

DialogMenu::~DialogMenu() = default;

void DialogMenu::Setup(Callback<void(bool ok)> callback, const std::string& message, bool showCancel)
{
  ClearChildFocus();
  // Walks a copy of the child list, because removing children while iterating the list itself
  // would disturb the loop. Emptying it first also drops a "Cancel" left from an earlier Setup.
  for (GuiBase* child : std::vector<GuiBase*>(Children()))
    RemoveChild(child);
  AddChild(&mMessage);
  AddChild(&mOk);
  if (showCancel)
    AddChild(&mCancel);
  mResult = callback;
  mMessage.Clear();
  mMessage.AddText(message, {kMessageX, kMessageY}, kMessageX, TextColour{});
}

void DialogMenu::OnButton(Button& button)
{
  mShown = false;
  if (Parent() != nullptr)
    Parent()->RemoveChild(this);
  // The result is decided by the button's address, so any button other than mOk counts as false.
  if (mResult.IsSet() == 0)
    mResult(&button == &mOk);
}

bool DialogMenu::OnMouseAction(GuiVector, InputAction&, int)
{
  return true;
}

void DialogMenu::Render()
{
  BindGuiTexture(mPanelTexture);
  DrawGuiBatch(*mBatch);
  GuiBase::Render();
}
