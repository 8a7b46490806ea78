#pragma once
// A live NPC on the server: an instance of an NPC type (NPCData) standing in the world, with
// health, food, a target and a small state machine. Each step the manager (ServerNPCManager)
// runs CalcAI: the NPC gets hungry, looks for prey, enemies and threats by its faction's
// reactions, attacks, flees, idles or wanders, and walks over the voxel terrain (NPCMovement.cpp).
// Damage comes through Damage; a dead NPC lies as a corpse until it is gored or has lain for
// 100 s, then the manager removes it. What users see of it goes out as the NPC messages
// (Shared/Protocol/NPCMessages.h).
//
// Perception is off for an NPC whose type's faction did not resolve (index -1), and an NPC never
// chooses itself. A model that failed to load has no animations: strikes wait the type's attack
// speed and deaths play "Idle".
//
// Engine thread only, under the engine lock.

#include "Shared/Content/DamageData.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Model/Deformer.h"
#include "Shared/World/ObjectRef.h"

#include <array>
#include <cstdint>
#include <string>

class Model;
class NPCData;
class Faction;
class PacketData;
class User;

class NPC : public NPCBody
{
public:
  enum State : int32_t
  {
    eWander = 0,
    eAttack = 1,
    eAvoid = 2,
    eIdle = 3,
    eWatch = 4,
  };

  enum Reaction : int32_t
  {
    eNone = 0,
    ePrey = 1,
    eHate = 2,
    eFear = 3,
  };

  // One step of the NPC's past, for hit tests against where it was.
  struct Snapshot
  {
    int32_t mClock = 0; // game clock, milliseconds, low 32 bits
    Fpt3 mPosition;
    Fpt3 mVelocity;
    float mHeading = 0.0f;
  };

  static constexpr int32_t kHistorySize = 100;
  // The view cone's half angle (120 degrees in all).
  static constexpr float kHalfViewCone = 1.0471976f;
  static constexpr float kEyeHeight = 4.0f;
  static constexpr float kFoodPerSecond = 0.1f;
  static constexpr float kFoodFromKill = 80.0f;
  static constexpr float kMaxFood = 100.0f;
  static constexpr float kCorpseSeconds = 100.0f;
  static constexpr float kUnstickSpeed = 20.0f;
  // Voxel values up to this are empty or water.
  static constexpr uint32_t kLastWater = 4;
  // Cell coordinates stay within this (positions that are not finite map to 0).
  static constexpr float kFarthestCell = 1.0e9f;

  // The voxel at a world position (ground where no chunk exists yet); 0 without a world.
  static uint32_t VoxelAt(Fpt3 point);
  static Ipt3 Cell(Fpt3 point);
  // Whether the point lies within the world's bounds (everywhere without a world map); an NPC
  // outside them dies.
  static bool IsInsideWorld(Fpt3 point);

  // Constructor values: identity transform, health 100, idle with state timer 0, random search
  // timer, food search countdown and wander heading (the game's generator).
  NPC();
  ~NPC() override;
  NPC(const NPC&) = delete;
  NPC& operator=(const NPC&) = delete;

  // Binds the NPC to its type: model and animations (a missing model is logged and leaves the
  // NPC without animations), scale, ranges, health, speed and flags.
  void Initialize(uint32_t type);
  // One step of behaviour and movement.
  void CalcAI(float dt);

  // A hit (see NPCCombat.cpp); killFlag is passed on to a killing player as the melee flag. A
  // player's hit is logged with its damage.
  void Damage(const DamageData& damage, const ObjectRef& attacker, bool killFlag);
  // Script "Kill(bool)": with gore the body is destroyed, otherwise a corpse stays.
  void Kill(bool gore);
  // Script "Attack" and "Avoid": state eAttack or eAvoid for 10 s against the target.
  void Attack(const ObjectRef& target);
  void Avoid(const ObjectRef& target);
  // A kill fed it: food + 80, at most 100.
  void Feed();

  // Perception.
  Reaction SearchForTarget(ObjectRef& target);
  Reaction EvaluateReaction(int32_t otherFaction, Fpt3 point, float& distanceSquared);
  bool IsInViewCone(Fpt3 point) const;
  bool CanSee(Fpt3 point, float range) const;

  // Messages: 8/0 to one user, the 36-byte move record, 8/2, 8/3 and 8/4 to every in-game user,
  // and a 3-D sound at the NPC.
  void SendCreatePacket(User& user) const;
  void WriteMoveRecord(PacketData& message) const;
  void Die();
  void SendRemoval() const;
  void SendAnimation(int32_t animation, float time, float speed, bool loops) const;
  void PlaySound3D(const std::string& name) const;

  // Movement (NPCMovement.cpp).
  bool MoveToDestination(float arrival, float speedFactor);
  void ResolveCollision(float dt);
  void ChooseWanderTarget();
  int32_t MeasureRoughness(Ipt3 point) const;

  Fpt3 Position() const { return mModelView.mPos; }
  // The type's record; null when the type list does not hold it.
  const NPCData* Type() const;
  // The faction of the type, or null when it did not resolve.
  const Faction* OwnFaction() const;
  const std::array<Snapshot, kHistorySize>& History() const { return mHistory; }

  uint32_t mID = 0;
  uint32_t mNPCType = 0;
  float mHeading = 0.0f;
  float mMaxHealth = 100.0f;
  float mScale = 1.0f;
  float mHealth = 100.0f;
  float mFood = kMaxFood;
  Fpt3 mVelocity;
  const Model* mModel = nullptr;
  bool mAlive = true;
  Deformer mDeformer;
  bool mHasRunAnimation = false;
  int32_t mReserved = 0;
  bool mHistoryFull = false;
  int32_t mHistoryIndex = 0;
  bool mRemove = false;
  Fpt3 mSeparation;
  float mSpeed = 0.0f;
  float mAttackCooldown = 0.0f;
  Fpt3 mDestination;
  float mTimeSinceSeen = 0.0f;
  bool mHeadingSet = false;
  float mSearchTimer = 0.0f;
  int32_t mFoodSearchCountdown = 1;
  float mEatRange = 0.0f;
  float mHateRange = 0.0f;
  float mFearRange = 0.0f;
  ObjectRef mTarget;
  float mStateTimer = 0.0f;
  State mState = eIdle;
  float mWanderHeading = 0.0f;
  float mTimeDead = 0.0f;
  int32_t mGore = 0;
  bool mMoving = false;
  uint32_t mFlags = 0;

private:
  void CalcCorpse(float dt);
  void CalcSeparation();
  void CalcSearch(float dt);
  void CalcState(float dt);
  void CalcBounds();
  void RecordHistory();
  bool CalcAttack();
  // The target's position and whether it still counts (alive, its user in game).
  bool TargetPosition(Fpt3& position);
  void Strike(const DamageData& damage);
  // The food search's box of world objects; the closest visible food wins.
  void SearchFood(ObjectRef& target, Reaction& reaction, float& best);
  void Approach(State state, const ObjectRef& target);
  // One of the n animations whose names begin with the prefix (any case): the one named the
  // prefix and a number from 1 to n drawn at random, with that name; -1 when there is none.
  int32_t PickAnimation(const std::string& prefix, std::string& name) const;
  float AnimationLength(int32_t animation) const;
  bool IsFree(Ipt3 point) const;
  void Unstick();

  std::array<Snapshot, kHistorySize> mHistory{};
};

// The game's generator as a float in [0, 1].
float UnitRandom();
// A ring index that wraps with a true modulo, so a negative value never indexes.
int32_t WrapIndex(int64_t index, int32_t size);
// Whether the segment from `from` to `to` (both raised to eye height) is shorter than range and
// crosses no solid voxel and no placed cube.
bool HasLineOfSight(Fpt3 from, Fpt3 to, float range);
