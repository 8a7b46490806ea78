/*
 * Rebuilds the quest list, log and answer buttons from the quest manager on every update, so a
 * changed quest state appears at the next one. The glass panel's show and hide callbacks attach
 * and detach the window, while the toggle key only asks the glass to show or close. The selection
 * is carried as a quest id in the list row and resolved again for the log, the buttons and the
 * answer. An answer sends a request and changes no quest here; the buttons follow once the quest's
 * state does.
 */
#include "Client/Windows/QuestMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/OfferedChild.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/Quest.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Protocol/ClientMessages.h"

namespace
{
// The interaction requests this window sends.
enum QuestRequest : uint8_t
{
  eAcceptQuest = 11,
  eSkipQuest = 13,
};

// A negative type must be caught before the cast, which would turn -1 into 4294967295. Null also
// covers a missing manager, and callers leave such quests out.
const QuestData* Definition(const Quest& quest)
{
  return gQuests != nullptr && quest.mQuestType >= 0 ? gQuests->GetQuest(uint32_t(quest.mQuestType)) : nullptr;
}

const char* StateSuffix(int32_t state)
{
  switch (state)
  {
  case eActive:
    return " (Active)";
  case eCompleted:
    return " (Completed)";
  case eFailed:
    return " (Failed)";
  default:
    return "";
  }
}

// An objective's line by its state; empty for a state that shows nothing.
std::string ObjectiveLine(const std::string& objective, int32_t state)
{
  // The eight hex digits run alpha, blue, green, red, so ff0000ff is red.
  switch (state)
  {
  case 1:
    return "%ffffffff" + objective + ": In progress";
  case 2:
    return "%ff00ff00" + objective + ": Finished";
  case 3:
    return "%ff0000ff" + objective + ": Failed";
  default:
    return {};
  }
}

} // namespace

QuestMenu::QuestMenu(InputManager& input)
    : mToggleKey(input.GetAction("Quest Menu"))
{
  mFocusable = false;
  mList.SetRect({330.0f, 110.0f}, {500.0f, 600.0f});
  PlaceTextBox(mTitle, gFonts != nullptr ? gFonts->mGUIFont : nullptr, {734.0f, 110.0f}, {820.0f, 100.0f});
  // The log starts one title line lower, so the title needs its font before its line height is
  // read.
  PlaceTextBox(mLog, gFonts != nullptr ? gFonts->mInfoFont : nullptr, {734.0f, 110.0f + mTitle.mText.LineHeight()},
           {820.0f, 600.0f});
  mListFrame.SetRect({300.0f, 100.0f}, {420.0f, 731.0f});
  mLogFrame.SetRect({720.0f, 100.0f}, {850.0f, 731.0f});
  mAccept.Place({760.0f, 786.0f}, "Accept Quest");
  mAccept.mCallback = Callback<void(Button&)>::Bind<&QuestMenu::OnAnswer>(this);
  mSkip.Place({960.0f, 786.0f}, "Skip Quest");
  mSkip.mCallback = Callback<void(Button&)>::Bind<&QuestMenu::OnAnswer>(this);
  mToggleKey.Subscribe(InputAction::Subscriber::Bind<&QuestMenu::OnToggleKey>(this));
  AddChild(&mList);
  AddChild(&mTitle);
  AddChild(&mLog);
}

QuestMenu::~QuestMenu()
{
  // Unsubscribing takes the same method and object as bound in the constructor; a subscription
  // left behind would call a destroyed window.
  mToggleKey.Unsubscribe(InputAction::Subscriber::Bind<&QuestMenu::OnToggleKey>(this));
  DetachFromGlass(*this);
  RemoveWindowPanel(mPanel);
}

void QuestMenu::Register()
{
  if (gGlass == nullptr || mPanel != nullptr)
    return;
  mPanel = gGlass->AddPanel(kPanelName, kPanelId);
  mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&QuestMenu::OnPanelShow>(this);
  mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&QuestMenu::OnGlassHide>(this);
}

bool QuestMenu::OnToggleKey(InputAction&, int state)
{
  if (state != eInputPress || gGlass == nullptr)
    return true;
  // The panel callbacks set mShown too, so the toggle stays right when the panel is shown or
  // hidden by other means.
  mShown = !mShown;
  if (!mShown)
    gGlass->Close();
  else if (mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
  return true;
}

void QuestMenu::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
  mShown = true;
}

void QuestMenu::OnGlassHide(GlassPanel&)
{
  mShown = false;
  DetachFromGlass(*this);
}

Quest* QuestMenu::SelectedQuest() const
{
  const ListItem* item = mList.GetSelectedItem();
  if (item == nullptr || gQuests == nullptr)
    return nullptr;
  // Looked up by id because the list leaves out hidden and undefined quests, so a row number is no
  // index into the player's quests.
  for (Quest& quest : gQuests->GetPlayerQuests())
    if (quest.mID == item->mKey && Definition(quest) != nullptr)
      return &quest;
  return nullptr;
}

void QuestMenu::Refresh()
{
  mList.mItems.clear();
  if (gQuests != nullptr)
    for (const Quest& quest : gQuests->GetPlayerQuests())
      if (const QuestData* type = Definition(quest); type != nullptr && quest.mState != eHidden)
        mList.mItems.push_back({quest.mID, type->mName, 0});
  mTitle.Clear();
  mLog.Clear();
  const Quest* quest = SelectedQuest();
  if (quest != nullptr)
    BuildLog(*quest);
  // SelectedQuest returns only quests with a definition, so the dereference needs no check of its
  // own.
  const bool skippable = quest != nullptr && Definition(*quest)->mQuestSkipable;
  OfferChild(*this, mAccept, mAcceptOffered, quest != nullptr && quest->mState == eShown);
  OfferChild(*this, mSkip, mSkipOffered, quest != nullptr && quest->mState == eActive && skippable);
  mTitle.Refresh();
  mLog.Refresh();
}

void QuestMenu::Update(double dt)
{
  Refresh();
  GuiBase::Update(dt);
}

void QuestMenu::Render()
{
  GuiBase::Render();
  mListFrame.Render();
  mLogFrame.Render();
}

void QuestMenu::BuildLog(const Quest& quest)
{
  const QuestData* type = Definition(quest);
  if (type == nullptr)
    return;
  mTitle.AddText(type->mName);
  mLog.AddText(type->mDescription + StateSuffix(quest.mState));
  mLog.AddText("");
  // Stops at the shorter list: three objectives with two states give at most two lines.
  for (size_t i = 0; i < type->mObjectives.size() && i < quest.mObjectiveStates.size(); ++i)
    if (std::string line = ObjectiveLine(type->mObjectives[i].mObjective, quest.mObjectiveStates[i]); !line.empty())
      mLog.AddText(line);
}

void QuestMenu::OnAnswer(Button& button)
{
  const Quest* quest = SelectedQuest();
  // IsSet answers 0 when a sender is installed.
  if (quest == nullptr || mSend.IsSet() != 0)
    return;
  const uint8_t request = &button == &mAccept ? eAcceptQuest : eSkipQuest;
  mSend(Encode(InteractRequestPacket{request, quest->mID, 0, {}}));
}
