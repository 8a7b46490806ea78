/*
 * Shows the local player's party and sends requests to create, leave or rename it. Update rebuilds
 * the member text and captions from the entity manager each time, while the name box is loaded
 * only when the party changes, so typing survives. The buttons send requests and change no party
 * state here; the result appears once the local player's party id or the party entry changes.
 */
#include "Client/Windows/PartyMenu.h"

#include "Client/Console/Console.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/OfferedChild.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Protocol/ClientMessages.h"

namespace
{
constexpr GuiVector kMembersPosition = {350.0f, 145.0f};

// The interaction requests this window sends.
enum PartyRequest : uint8_t
{
  // These numbers go out as the first field of the request packet, so they must match what the
  // server expects.
  eLeaveParty = 5,
  eCreateParty = 6,
  eRenameParty = 10,
};

// Update calls this every time, so the text is set only when it differs.
void SetCaption(Button& button, const char* caption)
{
  if (button.mLabel != caption)
    button.SetText(caption);
}

// A party id of 0 stands for no party, also when there is no local player.
int32_t LocalPartyId()
{
  return gLocalPlayer != nullptr ? gLocalPlayer->mPartyId : 0;
}
} // namespace

PartyMenu::PartyMenu(InputManager& input)
    : mToggleKey(input.GetAction("Party Menu"))
{
  mFocusable = false;
  mName.mCaption = "Party Name: ";
  mName.SetRect({350.0f, 110.0f}, {500.0f, mName.mTextObject.LineHeight()}, 0.0f);
  mPartyButton.Place({350.0f, 790.0f}, "Join Party");
  mPartyButton.mCallback = Callback<void(Button&)>::Bind<&PartyMenu::OnButton>(this);
  mChangeName.Place({860.0f, 110.0f}, "Change Name");
  mChangeName.mCallback = Callback<void(Button&)>::Bind<&PartyMenu::OnButton>(this);
  mToggleKey.Subscribe(InputAction::Subscriber::Bind<&PartyMenu::OnToggleKey>(this));
  AddChild(&mName);
  AddChild(&mPartyButton);
}

PartyMenu::~PartyMenu()
{
  // The subscriber is bound to the same method and object as in the constructor, so that it names
  // the same subscription. The key action is only referenced here and can outlive this window.
  mToggleKey.Unsubscribe(InputAction::Subscriber::Bind<&PartyMenu::OnToggleKey>(this));
  DetachFromGlass(*this);
  RemoveWindowPanel(mPanel);
}

void PartyMenu::Register()
{
  // A second call keeps the existing panel and its callbacks.
  if (gGlass == nullptr || mPanel != nullptr)
    return;
  mPanel = gGlass->AddPanel(kPanelName, kPanelId);
  mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&PartyMenu::OnGlassShow>(this);
  mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&PartyMenu::OnGlassHide>(this);
}

std::string PartyMenu::PartyName()
{
  const int32_t party = LocalPartyId();
  const PartyEntry* entry = party != 0 && gEntities != nullptr ? gEntities->FindParty(party) : nullptr;
  return entry != nullptr ? entry->mName : std::string();
}

bool PartyMenu::OnToggleKey(InputAction&, int state)
{
  if (state != eInputPress || gGlass == nullptr)
    return true;
  if (mShown)
  {
    mShown = false;
    gGlass->Close();
    return true;
  }
  mShown = true;
  mName.mText = PartyName();
  if (mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
  return true;
}

void PartyMenu::OnGlassShow(GlassPanel&)
{
  AttachToGlass(*this);
  mShown = true;
}

void PartyMenu::OnGlassHide(GlassPanel&)
{
  mShown = false;
  DetachFromGlass(*this);
  // Throws away an unsent edit, so the box holds the party's current name, or nothing, at the next
  // showing.
  mName.mText = PartyName();
}

void PartyMenu::Update(double dt)
{
  std::string text = "Party Members:\n";
  bool offerChangeName = false;
  const int32_t party = LocalPartyId();
  if (party == 0)
  {
    // Runs once on leaving a party. Clearing on every update would wipe the name being typed for a
    // new one.
    if (mLastPartyId != 0)
    {
      mLastPartyId = 0;
      mName.mText.clear();
    }
    text += "Not in a party";
    SetCaption(mPartyButton, "Create Party");
  }
  else
  {
    text += (gLogin != nullptr ? gLogin->mUserName : std::string()) + "\n";
    if (const PartyEntry* entry = gEntities != nullptr ? gEntities->FindParty(party) : nullptr)
    {
      // The id is remembered only once the entry is found, so a party that becomes known later
      // still loads its name into the box.
      if (entry->mPartyId != mLastPartyId)
      {
        mLastPartyId = entry->mPartyId;
        mName.mText = entry->mName;
      }
      // With a party named "Wolves", typing "Bears" offers the button; when the entry's name
      // becomes "Bears" too, the button goes again.
      offerChangeName = mName.mText != entry->mName;
      for (const auto& other : gEntities->mEntities)
        if (other->mPartyId == party)
          text += other->mName + "\n";
    }
    SetCaption(mPartyButton, "Leave Party");
  }
  mMemberText = text;
  mMembers.Clear();
  mMembers.AddText(text, kMembersPosition, kMembersPosition.mX, TextColour{});
  // The flag starts false and the constructor does not add this button, so flag and child list
  // agree from the start.
  OfferChild(*this, mChangeName, mChangeNameOffered, offerChangeName);
  GuiBase::Update(dt);
}

void PartyMenu::Render()
{
  mMembers.Render();
  GuiBase::Render();
}

void PartyMenu::OnButton(Button& button)
{
  // Both buttons share this handler and are told apart by address. The first button leaves when
  // there is a party, which needs no name; otherwise it creates one.
  const bool rename = &button == &mChangeName;
  if (!rename && LocalPartyId() != 0)
    return Send(Encode(InteractRequestPacket{eLeaveParty, 0, 0, {}}));
  if (mName.mText.empty())
    return Say(rename ? "Party needs a name" : "New party needs a name");
  Send(Encode(InteractRequestPacket{uint8_t(rename ? eRenameParty : eCreateParty), 0, 0, mName.mText}));
}

void PartyMenu::Send(PacketData message)
{
  if (mSend.IsSet() == 0)
    mSend(std::move(message));
}

void PartyMenu::Say(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddLongItem(text, gConsole->DefaultDisplayTime(), false);
}
