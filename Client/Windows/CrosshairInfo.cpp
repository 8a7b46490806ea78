/*
 * Rebuilds the HUD's text from the player's state each time Update runs, and leaves the drawing to
 * RenderBar and RenderOverlay. Update first casts a ray along the view; Pick turns its first hit
 * into up to three prompts and, for a player, a name to show. StatusLine then reduces edit modes,
 * vitals, prompts and connection state to one line, laid out both for the bar and under the
 * crosshair; a setting picks which copy is drawn. The name's visibility hangs on one timer, shared
 * by Update, Pick, ShowTargetName and UpdateTargetName.
 */
#include "Client/Windows/CrosshairInfo.h"

#include "Client/Connection/Connection.h"
#include "Client/Input/InputManager.h"
#include "Client/NPCs/NPC.h"
#include "Client/Objects/ContainerObject.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Objects/WorldRayCast.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/Entity.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Shared/Content/AmmoData.h"
#include "Shared/Content/AmmoSubType.h"
#include "Shared/Content/Magazine.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Content/QuestData.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Protocol/NPCMessages.h"
#include "Shared/World/ObjectData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr TextColour kWhite{};
constexpr float kWeaponX = 440.0f;
constexpr float kTargetNameX = 1080.0f;
constexpr float kStatusX = 1240.0f;
constexpr float kLowVital = 30.0f;
constexpr float kLowAir = 90.0f;

std::string Fixed(double value, int decimals)
{
  // The buffer bounds the result: longer text is cut at 63 characters. Values are rounded, so 29.6
  // with no decimals gives "30", and a vital just under its limit of 30 can still read 30%.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

const AmmoSubType* SubTypeOf(AmmoRef ammo)
{
  // Null both without a weapon manager and when the lookup finds nothing; SubTypeName turns either
  // case into an empty string.
  return gWeapons != nullptr ? gWeapons->GetAmmoSubType(uint16_t(ammo.mSubType)) : nullptr;
}

std::string SubTypeName(AmmoRef ammo)
{
  const AmmoSubType* sub = SubTypeOf(ammo);
  return sub != nullptr ? sub->mName : std::string();
}

// The display name of a stored item with its count: whole cartridges, two decimals for amounts.
std::string StoredItemText(const UniversalObject& item)
{
  std::string text = GetObjectName(item.mTypeID);
  // The type id alone decides the casts below, so an item's mType must match its real class. A new
  // kind with a count needs its own case, or it shows only its name.
  switch (item.mTypeID.mType)
  {
  case eAmmo:
    return text + " x " + std::to_string(static_cast<const AmmoObject&>(item).mCount);
  case eMaterial:
  case eProduct:
  case eUsableItem:
    return text + " x " + Fixed(static_cast<const InventoryObject&>(item).mCount, 2);
  default:
    return text;
  }
}
} // namespace

CrosshairInfo::CrosshairInfo(const SettingsFile& settings, InputManager& input)
    : mInput(input)
{
  // Without the font manager the fonts stay null, which the measuring code allows for: the
  // crosshair line then counts as 0 wide and the ammunition counts stay at kCountX.
  for (TextObject* text : {&mTargetNameText, &mStatusText, &mAmmoText, &mWeaponText, &mCrosshairText})
    text->mFont = gFonts != nullptr ? gFonts->mLargeHudFont : nullptr;
  mQuestTracker.mText.mFont = gFonts != nullptr ? gFonts->mConsoleFont : nullptr;
  mQuestTracker.mPosition = {1400.0f, 140.0f};
  mQuestTracker.mSize = {500.0f, 600.0f};
  // The bar lies inside the box, starting 18 units before its right edge (1400 + 500 - 1882).
  mQuestTracker.mScrollBar.mPosition = {1882.0f, 140.0f};
  mQuestTracker.mScrollBar.mSize = {TextBox::kBarRoom, 600.0f};
  mDisplayUnderCrosshair = settings.GetBool("Display Info Under Crosshair");
  mContextPrefix = settings.GetString("Context Prefix");
  mContextPrefix2 = settings.GetString("Context Prefix2");
  mContextPrefix3 = settings.GetString("Context Prefix3");
  mContextKey2 = input.ParseVKCode(settings.GetString("Context Key2"));
  mContextKey3 = input.ParseVKCode(settings.GetString("Context Key3"));
}

void CrosshairInfo::ShowTargetName(const std::string& name)
{
  mTargetName = name;
  // Zero skips the fade in, which runs on negative times, and starts the full second at once.
  mNameTimer = 0.0f;
}

void CrosshairInfo::Update(double dt, LocalPlayer& player)
{
  // Stops counting once past kNameGone. It runs before Pick, which pulls a positive timer back to
  // 0 while a player is under the crosshair, so the name is then drawn either fading in or in
  // full.
  if (mNameTimer <= kNameGone)
    mNameTimer += float(dt);
  UpdateQuestTracker();
  const Matrix& eye = player.EyeMatrix();
  const Prompts prompts = Pick(eye.mPos, eye.mForward);
  mStatusLine = StatusLine(player, prompts);
  mStatusText.Clear();
  mStatusText.AddText(mStatusLine, {kStatusX, kBarY}, kStatusX, kWhite);
  const float width = mCrosshairText.mFont != nullptr ? mCrosshairText.mFont->MeasureText(mStatusLine).mWidth : 0.0f;
  mCrosshairText.Clear();
  mCrosshairText.AddTextAt(mStatusLine, {960.0f - width / 2.0f, kCrosshairY}, kWhite);
  UpdateTargetName(dt);
  UpdateAmmoLine(player.mInventory);
  UpdateWeaponLine(player.mInventory);
  mQuestTracker.Refresh();
  mQuestTracker.Update(dt);
}

// Quest names never stand alone: without a shown objective the tracker stays empty.
void CrosshairInfo::UpdateQuestTracker()
{
  mQuestTracker.Clear();
  if (gQuests == nullptr)
    return;
  bool objectiveShown = false;
  for (const Quest& quest : gQuests->GetPlayerQuests())
  {
    // A negative type is ruled out before the cast, which would make a huge index of it.
    const QuestData* type = quest.mQuestType >= 0 ? gQuests->GetQuest(uint32_t(quest.mQuestType)) : nullptr;
    if (type == nullptr || quest.mState != eActive)
      continue;
    mQuestTracker.AddText("%FF00FFFF" + type->mName);
    // The quest's states and its type's objectives are separate lists that may differ in length;
    // only indices present in both are read.
    const size_t count = std::min(type->mObjectives.size(), quest.mObjectiveStates.size());
    for (size_t i = 0; i < count; ++i)
      if (quest.mObjectiveStates[i] == 1)
      {
        mQuestTracker.AddText(type->mObjectives[i].mObjective);
        objectiveShown = true;
      }
  }
  // The flag covers the whole list, not each quest: a quest without a shown objective keeps its
  // name as long as another quest has one.
  if (!objectiveShown)
    mQuestTracker.Clear();
}

CrosshairInfo::Prompts CrosshairInfo::Pick(Fpt3 eye, Fpt3 forward)
{
  Prompts prompts;
  // Clearing keeps the vector's storage, so later picks can reuse it.
  mHits.clear();
  RayCastWorld(eye, forward, kPickRange, mHits, false, false);
  if (mHits.empty())
    return prompts;
  // Only the first hit is looked at, so the target has to be at the front of the list; whatever
  // lies behind it gives no prompt.
  const RayHit& hit = mHits.front();
  const Fpt3 offset = hit.mPoint - eye;
  // Compares squares to save a root. An offset of (12, 16, 0) gives 144 + 256 = 400, which is not
  // below the limit, so exactly 20 units is out of reach.
  const bool inReach = offset.Dot(offset) < kReachSquared;
  switch (hit.mKind)
  {
  case eRayHitPlayer:
    // A name that was gone starts at -0.2 and fades in; one still running is held at 0, fully
    // shown. A negative timer is left alone, or the fade in would never finish. The name itself is
    // taken at any picked distance, and reach matters only for the prompt.
    if (mNameTimer >= kNameGone)
      mNameTimer = -0.2f;
    else if (mNameTimer > 0.0f)
      mNameTimer = 0.0f;
    mTargetName = hit.mReference.mEntity->mName;
    if (inReach)
      prompts[0] = "Interact";
    break;
  case eRayHitNPC:
  {
    const NPC& npc = *hit.mReference.mNPC;
    const NPCData* type = npc.Type();
    if (!inReach)
      break;
    // A living NPC offers at most its type's own interaction. The butcher, skin and menu prompts
    // below are for dead ones, and the first two depend on what the status flags say is left.
    if (npc.mAlive)
    {
      if (type != nullptr && type->mInteract)
        prompts[0] = type->mInteractText;
      break;
    }
    if ((npc.mStatusFlags & NPCMessages::eHasMeat) != 0)
      prompts[0] = "Butcher";
    if ((npc.mStatusFlags & NPCMessages::eHasSkin) != 0)
      prompts[1] = "Skin";
    prompts[2] = "Menu";
    break;
  }
  case eRayHitObject:
    if (inReach)
      prompts = ObjectPrompts(hit);
    break;
  default:
    break;
  }
  return prompts;
}

CrosshairInfo::Prompts CrosshairInfo::ObjectPrompts(const RayHit& hit) const
{
  const Object& object = *hit.mReference.mObject;
  const ObjectData& type = object.Type();
  // Slot 0 goes with no modifier key, slot 1 with mContextKey2 and slot 2 with mContextKey3. An
  // object starts with the last two filled; the chain below fills slot 0 from the first source
  // that has text, the object's own override before its type's text.
  Prompts prompts{std::string(), "Pick up", "Menu"};
  if (!object.mContextOverride.empty())
    prompts[0] = object.mContextOverride;
  else if (!type.mContextText.empty())
    prompts[0] = type.mContextText;
  else if (type.mTransparentContainer && type.mObjectClass == ObjectClass::eContainer)
  {
    // The class in the object data does not prove the C++ type, so the cast is checked; a failed
    // cast or an empty container leaves slot 0 empty.
    const auto* container = dynamic_cast<const ContainerObject*>(&object);
    const UniversalObject* first =
      container != nullptr && container->mContents.GetObjectCount() > 0 ? container->mContents.GetObjectAt(0) : nullptr;
    if (first != nullptr)
      prompts[0] = StoredItemText(*first);
  }
  return prompts;
}

// Each rule that holds replaces what the rules before it wrote.
std::string CrosshairInfo::StatusLine(const LocalPlayer& player, const Prompts& prompts) const
{
  std::string line;
  if (mTerrainEditActive.IsSet() == 0 && mTerrainEditActive())
    line = "Editing mode";
  if (mBuildingActive.IsSet() == 0 && mBuildingActive())
    line = "Building mode";
  if (gWiringEditMode != nullptr && gWiringEditMode->IsActive())
    line = "Wiring mode";
  const UserMessages::Vitals& vitals = player.mVitals;
  // The order sets the priority: with endurance at 20 and health at 25 only the health line
  // remains, and low air replaces both.
  if (vitals.mEndurance < kLowVital)
    line = "Endurance: " + Fixed(vitals.mEndurance, 0) + "%";
  if (vitals.mFood < kLowVital)
    line = "Low Food: " + Fixed(vitals.mFood, 0) + "%";
  if (vitals.mHealth < kLowVital)
    line = "Low Health: " + Fixed(vitals.mHealth, 0) + "%";
  if (vitals.mBreath < kLowAir)
    line = "Air: " + Fixed(vitals.mBreath, 0) + "%";
  // A held key selects its slot even when that slot is empty; the line then keeps the mode or
  // vital written above instead of falling back to slot 0.
  if (KeyDown(mContextKey2))
  {
    if (!prompts[1].empty())
      line = mContextPrefix2 + prompts[1];
  }
  else if (KeyDown(mContextKey3))
  {
    if (!prompts[2].empty())
      line = mContextPrefix3 + prompts[2];
  }
  else if (!prompts[0].empty())
    line = mContextPrefix + prompts[0];
  // Comes last so that a lost connection hides every other message.
  if (gConnection == nullptr || gConnection->mServer == nullptr)
    line = "Disconnected from Server";
  return line;
}

// A 0.2 s fade in, full for 1 s after the crosshair leaves, faded out at 3 s, gone at 5 s.
void CrosshairInfo::UpdateTargetName(double)
{
  // At -0.2 alpha is 0 and at -0.1 it is 0.5. After 0 the second formula gives 1.5, clamped to 1,
  // then 1 at 1 s, 0.5 at 2 s and 0 at 3 s. From there to 5 s the name is invisible but still
  // counts as running, so looking at a player again shows it in full without a fade in.
  const float alpha = mNameTimer < 0.0f ? 1.0f + 5.0f * mNameTimer : (3.0f - mNameTimer) / 2.0f;
  mNameAlpha = std::clamp(alpha, 0.0f, 1.0f);
  mNameVisible = mNameTimer < kNameGone;
  if (!mNameVisible)
    return;
  mTargetNameText.Clear();
  TextColour colour;
  colour.mAlpha = mNameAlpha;
  mTargetNameText.AddTextAt(mTargetName, {kTargetNameX, kBarY}, colour);
}

// The counts keep their place unless the ammunition line reaches it: then they follow it after a
// space, so a long name is never written over.
float CrosshairInfo::CountStart() const
{
  const Font* font = mAmmoText.mFont;
  if (font == nullptr)
    return kCountX;
  // The line has 960 - 740 = 220 units before it pushes the counts. At 250 wide, space included,
  // they start at 990. mAmmoLine must be complete before this is called.
  return std::max(kCountX, kAmmoX + font->MeasureText(mAmmoLine + " ").mWidth);
}

void CrosshairInfo::UpdateAmmoLine(Inventory& inventory)
{
  mAmmoText.Clear();
  mAmmoLine.clear();
  mCountLine.clear();
  const WeaponObject* weapon = inventory.SelectedWeapon();
  const WeaponData* type = inventory.SelectedWeaponType();
  const Magazine* magazine = type != nullptr ? type->GetMagazine() : nullptr;
  // Nothing selected, or a weapon without a magazine, leaves both lines empty. Past this point the
  // weapon is used without a check, so a selected type must come with a selected weapon.
  if (magazine == nullptr)
    return;
  const AmmoObject* current = inventory.FindCurrentAmmo();
  const AmmoData* ammoType = magazine->mAmmoType >= 0 ? gWeapons->GetAmmo(uint32_t(magazine->mAmmoType)) : nullptr;
  mAmmoLine = ammoType != nullptr ? ammoType->mName + ":" : std::string();
  if (current == nullptr)
    mAmmoLine = " Reload: None";
  else if (current->GetAmmo() != weapon->mAmmo)
    mAmmoLine = " Reload: " + SubTypeName(current->GetAmmo());
  else
    mAmmoLine += weapon->mAmmo.Valid() ? SubTypeName(weapon->mAmmo) : "None";
  mAmmoText.AddText(mAmmoLine, {kAmmoX, kBarY}, kAmmoX, kWhite);
  // Loaded rounds, then the count of the current carried ammunition: 12 loaded and 90 carried read
  // "12/90", or "12~~/90" when the clip size is not above 0.
  mCountLine = std::to_string(weapon->mAmmoCount) + (magazine->mClipSize > 0 ? "/" : "~~/") +
               (current != nullptr ? std::to_string(current->mCount) : "0");
  mCountX = CountStart();
  mAmmoText.AddText(mCountLine, {mCountX, kBarY}, mCountX, kWhite);
}

void CrosshairInfo::UpdateWeaponLine(Inventory& inventory)
{
  mWeaponText.Clear();
  mWeaponLine.clear();
  const WeaponObject* weapon = inventory.SelectedWeapon();
  const WeaponData* type = inventory.SelectedWeaponType();
  if (type == nullptr)
    return;
  // Condition is a fraction here: 0.75 reads "(75%)".
  mWeaponLine = type->mName + " (" + Fixed(weapon->mCondition * 100.0f, 0) + "%)";
  mWeaponText.AddText(mWeaponLine, {kWeaponX, kBarY}, kWeaponX, kWhite);
}

bool CrosshairInfo::KeyDown(int32_t key) const
{
  return mInput.IsKeyDown(key);
}

void CrosshairInfo::RenderBar()
{
  // UpdateTargetName returns without clearing the text when the name is gone, so this flag is what
  // keeps the old name off the screen.
  if (mNameVisible)
    mTargetNameText.Render();
  if (!mDisplayUnderCrosshair)
    mStatusText.Render();
  mAmmoText.Render();
  mWeaponText.Render();
}

void CrosshairInfo::RenderOverlay()
{
  if (mDisplayUnderCrosshair)
    mCrosshairText.Render();
  mQuestTracker.Render();
}
