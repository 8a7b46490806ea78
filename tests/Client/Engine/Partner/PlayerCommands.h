#pragma once
// The line commands a player of the two-player game tests obeys, each answered with one line: the
// partner's program (PartnerClient) reads them from its standard input, and a test may give its
// own game client the same, so that either player can do and see what the other does.
//   seat N                   takes off and hovers at seat N                     ok | failed
//   invite trade|party NAME  from its seat, invites the named player            ok | what hindered it
//   request                  the request window                                 its text | none
//   answer yes|no            answers the request                                ok
//   trade                    the trade window                                   TwoPlayers::TradeSummary
//   offer MATERIAL AMOUNT    moves the material into the own offer              ok | failed
//   press lock|accept|cancel presses the trade window's button                  ok | failed
//   exit-menu                presses "Exit Menu"                                ok
//   held MATERIAL            how much of it the player has                      the amount
//   party-menu               presses "Party Menu"                               ok
//   party                    the party window's members                         TwoPlayers::PartySummary
//   hold ACTION              presses the input action and holds it every frame  ok
//   let-go ACTION            lets go of the held action                         ok
//   tap ACTION               presses the action and lets go at once             ok
//   lane                     lands at the running lane's start, facing along    ok | what hindered it
//   hover HEIGHT             takes off and hovers that high above the middle    ok | failed | too high
//   face X Y Z               turns the view along the direction                 ok
//   motion                   its speed across the ground, air time, at rest,    speed seconds 1|0 yaw
//                            heading
//   armed                    rounds loaded in the selected weapon               the count | none
//   position                 where its feet are                                 x y z
//   watch NAME               watches the named player's body from now on        ok
//   clips                    the clips of the watched body since the last ask   AvatarWatch::Clips
//   weapon                   what the watched body holds, and in which pose     AvatarWatch::Weapon
//   heading                  the heading the watched body shows                 AvatarWatch::Heading
//   pulses                   the radar pulses that came up since the last ask   AvatarWatch::Pulses
//   effects                  where particle effects started since the last ask  AvatarWatch::Effects

#include "AvatarWatch.h"
#include "RunningLane.h"
#include "../TwoPlayers.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

class PlayerCommands
{
public:
  explicit PlayerCommands(SinglePlayerHarness& game)
      : mGame(game)
  {
  }

  // Before every frame of the player's game client: the held actions stay held (as a held key's
  // do), and the watch misses nothing.
  void Frame()
  {
    for (const std::string& action : mHeld)
      gInput->GetAction(action).Trigger(eInputHeld);
    mWatch.Frame();
  }

  std::string Obey(const std::string& line)
  {
    std::istringstream words(line);
    std::string command, what, name;
    words >> command;
    if (command == "seat")
    {
      int seat = -1;
      words >> seat;
      mSeat = seat;
      return Result(TwoPlayers::TakeSeat(mGame, seat));
    }
    if (command == "invite")
    {
      words >> what >> name;
      return TwoPlayers::Invite(mGame, mSeat, name, what == "trade");
    }
    if (command == "request")
      return TwoPlayers::RequestSummary();
    if (command == "answer")
    {
      words >> what;
      RequestWindow& request = gInteract->mRequestWindow;
      Button& button = what == "yes" ? request.mYes : request.mNo;
      button.mCallback(button);
      return "ok";
    }
    if (command == "trade")
      return TwoPlayers::TradeSummary();
    if (command == "offer")
    {
      float amount = 0.0f;
      words >> name >> amount;
      return Result(TwoPlayers::Offer(name, amount));
    }
    if (command == "press")
    {
      words >> what;
      return Result(PressTradeButton(what));
    }
    if (command == "exit-menu")
    {
      gInput->GetAction("Exit Menu").Fire(eInputPress);
      return "ok";
    }
    if (command == "held")
    {
      words >> name;
      return FloatToShortString(TwoPlayers::Held(name));
    }
    if (command == "party-menu")
    {
      gInput->GetAction("Party Menu").Fire(eInputPress);
      return "ok";
    }
    if (command == "party")
      return TwoPlayers::PartySummary();
    return ObeyInPlay(command, words, line);
  }

private:
  // The commands of moving, fighting and watching.
  std::string ObeyInPlay(const std::string& command, std::istringstream& words, const std::string& line)
  {
    std::string name;
    if (command == "hold" || command == "let-go" || command == "tap")
    {
      std::getline(words >> std::ws, name);
      Act(command, name);
      return "ok";
    }
    if (command == "lane")
      return RunningLane::StandAtStart(mGame);
    if (command == "hover")
    {
      float height = 0.0f;
      words >> height;
      return Hover(height);
    }
    if (command == "face")
    {
      Fpt3 direction;
      words >> direction.mX >> direction.mY >> direction.mZ;
      TwoPlayers::Face(direction);
      return "ok";
    }
    if (command == "motion")
      return Motion();
    if (command == "armed")
      return Armed();
    if (command == "position")
      return AvatarWatch::Place(gLocalPlayer->mPosition);
    if (command == "watch")
    {
      words >> name;
      mWatch.Watch(name);
      return "ok";
    }
    if (command == "clips")
      return mWatch.Clips();
    if (command == "weapon")
      return mWatch.Weapon();
    if (command == "heading")
      return mWatch.Heading();
    if (command == "pulses")
      return mWatch.Pulses();
    if (command == "effects")
      return mWatch.Effects();
    return "unknown command: " + line;
  }

  // The action's press and release, as its key's: held ones are held every frame in between.
  void Act(const std::string& how, const std::string& action)
  {
    if (how != "let-go")
      gInput->GetAction(action).Trigger(eInputPress);
    if (how == "hold")
      mHeld.push_back(action);
    else
    {
      std::erase(mHeld, action);
      gInput->GetAction(action).Trigger(eInputRelease);
    }
  }

  static bool PressTradeButton(const std::string& which)
  {
    TradeMenu* trade = ShownInGlass<TradeMenu>();
    if (trade == nullptr)
      return false;
    Button& button = which == "lock" ? trade->mLock : which == "accept" ? trade->mAccept : trade->mCancel;
    button.mCallback(button);
    return true;
  }

  // Hovers that high above the ground in the world's middle; refused when the eye would come
  // near the world's ceiling.
  std::string Hover(float height)
  {
    constexpr float kCeilingMargin = 100.0f;
    const Fpt3 eye = TerrainGame::MiddleGround() + Fpt3(0.0f, 0.0f, height);
    const float ceiling = gWorldMap->mBoundsMax.mZ - kCeilingMargin;
    if (!(eye.mZ < ceiling))
      return "too high: the eye at " + FloatToShortString(eye.mZ) + ", above " + FloatToShortString(ceiling);
    return Result(TwoPlayers::HoverAt(mGame, eye));
  }

  static std::string Motion()
  {
    const LocalPlayer& player = *gLocalPlayer;
    const float across = std::hypot(player.mVelocity.mX, player.mVelocity.mY);
    return FloatToShortString(across) + " " + FloatToShortString(player.Movement().mAirTime) + " " +
           (TerrainGame::PlayerResting() ? "1" : "0") + " " + FloatToShortString(player.mYaw);
  }

  static std::string Armed()
  {
    const Inventory& inventory = gLocalPlayer->mInventory;
    for (const WeaponObject& weapon : inventory.mWeapons)
      if (weapon.mInvID == inventory.mSelectedWeapon)
        return std::to_string(weapon.mAmmoCount);
    return "none";
  }

  static std::string Result(bool done) { return done ? "ok" : "failed"; }

  SinglePlayerHarness& mGame;
  int mSeat = 0;
  std::vector<std::string> mHeld; // input actions
  AvatarWatch mWatch;
};
