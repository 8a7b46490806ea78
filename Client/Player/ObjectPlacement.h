#pragma once
// Object placement: the player sets a world object down. The object's model follows the view as
// a ghost, standing on the first terrain cell the view ray meets (or against a placed cube that
// is nearer) within 50 units; "Object Rotate" turns it by 45 degrees, "Object Place" sends the
// placement (PlaceObjectPacket, 9/1) and ends it, "Exit Menu" leaves it. A placement starts from
// the inventory window, for a stored world object, or by the server's order after the player
// picked up a building (CarriedObjectPacket, 7/7); that one cannot be cancelled: leaving it puts
// the object down at the player.
//
// One global instance (gObjectPlacement), created at start-up. Independent of the edit modes.
// Main thread only.

#include "Client/Input/InputAction.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <memory>
#include <vector>

class InputManager;
class Model;
class RenderModel;

class ObjectPlacement
{
public:
  static constexpr int32_t kRayCells = 100;
  static constexpr int32_t kFirstRayCell = 2;
  // Nothing farther than 50 units from the camera is a place.
  static constexpr float kReachSquared = 2500.0f;
  static constexpr float kRotationStep = 0.7853982f;
  static constexpr float kFullTurn = 6.2831855f;
  // Leaving a placement the server ordered puts the object this far above the player's feet.
  static constexpr float kDropHeight = 3.0f;

  // The input manager must outlive the placement.
  explicit ObjectPlacement(InputManager& input);
  ~ObjectPlacement();
  ObjectPlacement(const ObjectPlacement&) = delete;
  ObjectPlacement& operator=(const ObjectPlacement&) = delete;

  // Begins, or begins again, the placement of the object type, scale, inventory id and
  // server-ordered flag the caller set: the type's model as the ghost, no rotation, the three
  // actions subscribed (once).
  void Start();
  // The server's order to put down a carried object: placed as ordered; an object type that is
  // not listed or a scale that is not a finite number above 0 is logged and starts nothing.
  void StartCarried(int32_t objectType, float scale);
  void ReleaseGhost();
  void Unsubscribe();
  // Right after the model pass: finds the ghost's place along the view and draws it there.
  void Render();

  bool OnPlace(InputAction& action, int state);  // "Object Place"
  bool OnRotate(InputAction& action, int state); // "Object Rotate"
  bool OnExitMenu(InputAction& action, int state); // "Exit Menu"

  bool IsActive() const { return mActive; }
  bool PositionValid() const { return mPositionValid; }
  Fpt3 Position() const { return mPosition; }
  float Rotation() const { return mRotation; }
  const RenderModel* Ghost() const { return mGhostInstance.get(); }

  uint32_t mInventoryID = 0;
  uint32_t mObjectType = 0;
  float mScale = 1.0f;
  bool mServerOrdered = false;

  // Sends a message to the game server; installed by start-up.
  Callback<void(PacketData message)> mSend;
  // Where the player's feet are; installed by start-up.
  Callback<Fpt3()> mFeet;

private:
  void FindPosition();
  void Place();
  void Leave();
  void Send(Fpt3 position);

  InputManager& mInput;
  bool mActive = false;
  std::unique_ptr<Model> mGhostModel;
  std::unique_ptr<RenderModel> mGhostInstance;
  Fpt3 mPosition;
  bool mPositionValid = false;
  float mRotation = 0.0f;
  std::vector<Ipt3> mCells;
};

// The object placement; null before start-up creates it and after shutdown.
extern ObjectPlacement* gObjectPlacement;
