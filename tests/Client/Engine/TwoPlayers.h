#pragma once
// Two players of one multiplayer game meet: both fly above the world's middle, each at a seat of
// its own a few units apart, drawn with the built settler model, so that each can look at the
// other and press an interact key. What the test's own game client and the partner's (the program
// PartnerClient) share: the meeting, the invitation through the interaction dispatcher, and the
// one-line summaries of the request, trade and party windows that both sides compare.

#include "TerrainGame.h"

#include "Support/GlassWindows.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Windows/Interact.h"
#include "Client/Windows/PartyMenu.h"
#include "Client/Windows/TradeMenu.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/ObjectName.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace TwoPlayers
{
// Every player may fly at once.
inline const std::vector<std::pair<std::string, std::string>> kFlightSettings = {
  {"Users Noclip", "True"}, {"Users Noclip Restricted", "False"}};

// The test world's content with its avatar drawn as the build's settler, whose model the server
// shares: a body the other player's camera ray can hit.
inline std::string ModelledContent(const std::filesystem::path& serverHome)
{
  const std::filesystem::path models = serverHome / "data/shared/Models";
  std::filesystem::create_directories(models);
  const std::filesystem::path made = std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Models";
  for (const char* file : {"Settler.tkel", "Settler.dds"})
    std::filesystem::create_symlink(made / file, models / file);
  std::string content = ServerTestWorld::kContent;
  const std::string name = "scout.mName = \"Scout\";";
  content.replace(content.find(name), name.size(), name + "\n  scout.mFileName = \"Models\\\\Settler.tkel\";");
  return content;
}

// The eye of the player at that seat: 30 units above the ground in the world's middle, the seats
// 8 units apart along x, well inside the world whatever the random spawn point.
inline Fpt3 SeatEye(int seat)
{
  return TerrainGame::MiddleGround() + Fpt3(8.0f * float(seat), 0.0f, 30.0f);
}

// The player takes off and hovers with its eye there, looking along +x.
inline bool HoverAt(SinglePlayerHarness& game, Fpt3 eye)
{
  if (!gLocalPlayer->mControls.mFlying && !TerrainGame::Fly(game))
    return false;
  // Placed again while it is not there: a correction by the server may have moved it back.
  return game.RunUntil([eye] {
    if ((gLocalPlayer->EyeMatrix().mPos - eye).Length() < 0.5f)
      return true;
    TerrainGame::PlaceCamera(eye, Fpt3(1.0f, 0.0f, 0.0f));
    return false;
  });
}

// The player takes off and hovers at its seat, looking along +x.
inline bool TakeSeat(SinglePlayerHarness& game, int seat)
{
  return HoverAt(game, SeatEye(seat));
}

// The player's view turns along the direction (its z raises or lowers it) where it stands.
inline void Face(Fpt3 direction)
{
  direction.Normalize();
  gLocalPlayer->mYaw = std::atan2(direction.mX, -direction.mY);
  gLocalPlayer->mPitch = std::asin(-direction.mZ);
}

// The player at its seat looks straight down at the ground: the same world behind the glass in
// every run.
inline void LookDown(int seat)
{
  TerrainGame::PlaceCamera(SeatEye(seat), Fpt3(0.001f, 0.0f, -1.0f));
}

inline Entity* PlayerNamed(const std::string& name)
{
  for (const std::unique_ptr<Entity>& entity : gEntities->mEntities)
    if (entity->mName == name)
      return entity.get();
  return nullptr;
}

// From its seat, the player looks at the named player's body and presses "Interact 1" until the
// server answers with that player's menu (a press the server refuses, the other still on its way,
// is pressed again), then presses the invitation button, as a click does. "ok", or what stood in
// the way.
inline std::string Invite(SinglePlayerHarness& game, int seat, const std::string& name, bool trade)
{
  std::string hindrance = "the other player never showed";
  const bool menu = game.RunUntil(
    [&] {
      if (gInteract->MenuOpen() && gInteract->Kind() == Interact::ePlayerMenu)
        return true;
      const Entity* other = PlayerNamed(name);
      if (other == nullptr || !other->mAlive || !other->mBody.HasModel())
        return false;
      const Fpt3 body = other->Position() + Fpt3(0.0f, 0.0f, 3.0f);
      hindrance = "no menu for the body seen at " + std::to_string(body.mX) + " " + std::to_string(body.mY) + " " +
                  std::to_string(body.mZ) + " from " + std::to_string(SeatEye(seat).mX) + " " +
                  std::to_string(SeatEye(seat).mY) + " " + std::to_string(SeatEye(seat).mZ) +
                  (gInteract->TargetPending() ? ", the server's answer pending" : "");
      if (gInteract->TargetPending())
        return false;
      TerrainGame::PlaceCamera(SeatEye(seat), body - SeatEye(seat));
      gInput->GetAction("Interact 1").Fire(eInputPress);
      return false;
    },
    kStateWait);
  if (!menu)
    return hindrance;
  if (gInteract->Title() != "Interact Menu\n" + name)
    return "the menu of another: " + gInteract->Title();
  Button& button = trade ? gInteract->mInviteTrade : gInteract->mInviteParty;
  button.mCallback(button);
  return "ok";
}

// The request window's text, its lines joined by '|', or "none" when no request shows.
inline std::string RequestSummary()
{
  const RequestWindow& request = gInteract->mRequestWindow;
  if (!request.IsPending())
    return "none";
  std::string text = request.Text();
  std::replace(text.begin(), text.end(), '\n', '|');
  return text;
}

inline std::string OfferText(const ObjectArray& offer)
{
  std::string text;
  for (uint32_t i = 0; i < offer.GetObjectCount(); ++i)
  {
    const UniversalObject& item = *offer.GetObjectAt(i);
    text += (i == 0 ? "" : ", ") + GetObjectName(item.mTypeID) + " " + FloatToShortString(item.GetAmountFloat());
  }
  return text;
}

// The trade window as "statuses own/other, the buttons it shows, own{offer} other{offer}", such
// as "1/0 Cancel own{Stone 2} other{}"; "closed" when the glass does not show it.
inline std::string TradeSummary()
{
  const TradeMenu* trade = ShownInGlass<TradeMenu>();
  if (trade == nullptr)
    return "closed";
  std::string text = std::to_string(trade->mOwnStatus) + "/" + std::to_string(trade->mOtherStatus);
  text += trade->LockShown() ? " Lock Trade," : "";
  text += trade->AcceptShown() ? " Accept Trade," : "";
  return text + " Cancel own{" + OfferText(trade->mOwnOffer) + "} other{" + OfferText(trade->mOtherOffer) + "}";
}

// Moves that much of the named material from the inventory into the own offer as a double click
// on its row and the amount typed into the prompt do. False when the window or the item is not
// there.
inline bool Offer(const std::string& material, float amount)
{
  TradeMenu* trade = ShownInGlass<TradeMenu>();
  const ObjectID type = gMaterials->FindObjectByName(material);
  const auto item = std::find_if(gLocalPlayer->mInventory.mItems.begin(), gLocalPlayer->mInventory.mItems.end(),
                                 [&](const InventoryObject& held) { return held.mTypeID == type; });
  if (trade == nullptr || item == gLocalPlayer->mInventory.mItems.end())
    return false;
  TreeNode row;
  row.mId = int(item->mInvID);
  trade->mInventoryTree.mActivateCallback(trade->mInventoryTree, &row);
  if (!trade->mMover.IsOpen())
    return false;
  trade->mMover.mPrompt.mEdit.mText = FloatToShortString(amount);
  trade->mMover.OnPromptOk(trade->mMover.mPrompt);
  trade->mMover.Close();
  return true;
}

inline float Held(const std::string& material)
{
  return gLocalPlayer->mInventory.GetItemAmount(gMaterials->FindObjectByName(material));
}

// The party window's member list, its lines joined by '|' (made while the window shows), or
// "hidden".
inline std::string PartySummary()
{
  const PartyMenu* party = ShownInGlass<PartyMenu>();
  if (party == nullptr)
    return "hidden";
  std::string text = party->MemberText();
  std::replace(text.begin(), text.end(), '\n', '|');
  return text;
}
} // namespace TwoPlayers
