#pragma once
// The compass on the left of the glass's bottom bar: a fixed centre image, a ring turned by the
// local player's heading, pulses where shots, hits and explosions happened (growing and fading
// over their lifetime, stronger the nearer and louder), marks turned by their own heading for
// party members (green) and players whose radar beacon is on (blue), and a red square at the
// spawn point while the server shows it. Everything is placed around the local player, 0.2 radar
// units a world unit, and nothing lies beyond the rim (kRimRadius); the whole quad batch is
// rebuilt each frame and drawn by the glass.
//
// A pulse whose position or strength is not finite is dropped with a log line, as is any pulse
// beyond kMaxMarks alive at once.
//
// One global instance (gRadar), created at start-up; Init at each game start; Update every frame
// in a game after the local player's. Main thread only.

#include "Client/Gui/GuiBase.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/RepeatedFailureLog.h"

#include <cstdint>
#include <memory>
#include <vector>

class Entity;
class SpriteBatch;
class Texture;
class VertexBufferPool;

// One pulse.
struct RadarMark
{
  float mStrength = 0.0f;
  float mAge = 0.0f; // seconds
  float mLifetime = 0.0f; // seconds
  float mRate = 0.0f; // 1 / lifetime
  Fpt3 mPosition;
};

class Radar
{
public:
  static constexpr GuiVector kCentre{323.0f, 988.0f};
  static constexpr float kUnitsPerWorldUnit = 0.2f;
  static constexpr float kRimRadius = 61.6f;
  static constexpr float kCentreSize = 176.0f; // the centre image and the ring
  static constexpr float kMarkSize = 10.0f;
  // A pulse's strength falls with distance x kFalloff beyond 1; kept only when above kFaintest.
  static constexpr float kFalloff = 0.005f;
  static constexpr float kFaintest = 0.2f;
  static constexpr float kLongestPulse = 2.0f; // seconds
  // A pulse grows to kPulseGrowth x strength radar units from the middle.
  static constexpr float kPulseGrowth = 10.0f;
  static constexpr size_t kMaxMarks = 1024;
  // The first pulse quad's index offset: after the centre and the ring.
  static constexpr uint32_t kFirstPulseQuad = 12;
  // Colours (red in byte 0, alpha in byte 3).
  static constexpr uint32_t kPartyColour = 0xFF00FF00u;
  static constexpr uint32_t kSpawnColour = 0xFF0000FFu;

  explicit Radar(VertexBufferPool& pool);
  ~Radar();
  Radar(const Radar&) = delete;
  Radar& operator=(const Radar&) = delete;

  // Game start: the four textures, no pulses, no spawn mark, the centre and the ring alone.
  void Init();
  // A pulse at the position: the strength divided by the distance to the local player x
  // kFalloff when that is above 1.
  void AddPulse(Fpt3 position, float strength);
  // The local player's view of the frame: the spawn point the server shows, the ring, the pulses
  // (ageing each by dt), the party and beacon marks and the spawn mark.
  void Update(float dt);
  // Centre, pulses, marks, then the ring on top.
  void Render();

  // The radar offset of a target seen from the viewer (before the heading), on the rim at most.
  static GuiVector Offset(Fpt3 viewer, Fpt3 target);
  // The colour of another player's beacon: (65, 148, 242) taken into linear light.
  static uint32_t BeaconColour();

  const SpriteBatch& Quads() const { return *mBatch; }
  uint32_t PulseCount() const { return mPulseCount; }
  uint32_t PlayerMarkCount() const { return mPlayerMarkCount; }

  std::vector<RadarMark> mMarks;
  bool mSpawnPointShown = false;
  Fpt3 mSpawnPoint;

private:
  struct Heading
  {
    float mCos = 1.0f;
    float mSin = 0.0f;
    GuiVector Turn(GuiVector offset) const;
  };

  // Only the centre and the ring, turned by the radar's heading.
  void BuildCentre(const Heading& radar);
  // Appends a square of kMarkSize at the offset, turned by its own heading and then the radar's.
  void AppendMark(GuiVector offset, const Heading& own, const Heading& radar, uint32_t colour);
  void AppendPulses(float dt, Fpt3 viewer, const Heading& radar);
  void AppendPlayerMarks(Fpt3 viewer, const Heading& radar);
  void ReadSpawnPoint();
  void Refuse(RepeatedFailureLog& log, const char* reason);

  std::unique_ptr<SpriteBatch> mBatch;
  uint32_t mCentreQuad = 0;
  uint32_t mRingQuad = 0;
  uint32_t mPulseCount = 0;
  uint32_t mPlayerMarkCount = 0;
  Texture* mCentreTexture = nullptr;
  Texture* mRingTexture = nullptr;
  Texture* mPulseTexture = nullptr;
  Texture* mMarkTexture = nullptr;
  // Refusals of bad input and of floods, each logged at once and then at most every 10 s.
  RepeatedFailureLog mBadInput{std::chrono::seconds(10)};
  RepeatedFailureLog mFlood{std::chrono::seconds(10)};
};

// The radar; null before start-up creates it and after shutdown.
extern Radar* gRadar;
