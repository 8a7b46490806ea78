// Other players' bodies on the client: 32 avatars of the default settler, each with a knife or a
// pistol in its hand, running, turning, jumping and stabbing as players do, every frame through
// Avatar::Calc (swap, clip choice, aiming, bones and the weapon's place). Reports the 95th
// percentile of a frame in the thread's processor time (target: under 1 ms).

#include "BenchClock.h"
#include "Client/Player/Avatar.h"
#include "Shared/Content/AvatarData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kAvatars = 32;
constexpr float kFrame = 1.0f / 60.0f;

// A program folder whose shared models are the build's default content.
class SettlerCrowd
{
public:
  SettlerCrowd() : mFolder(std::filesystem::temp_directory_path() / ("vostrel-avatar-bench-" + std::to_string(::getpid())))
  {
    std::filesystem::create_directories(mFolder / "data/shared");
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Models",
                                              mFolder / "data/shared/Models");
    FileSystem::Initialize(FileSystem::eServer, mFolder.string() + "/");
    mModels = std::make_unique<ModelManager>(false);
    gModelManager = mModels.get();
    auto* settler = new AvatarData();
    settler->mFileName = "Models\\Settler.tkel";
    mTypes.AddAvatar(settler);
    gNPCs = &mTypes;
    mKnife.mWeaponModel = "Models\\Knife.tkel";
    mKnife.mWeaponAnimation = "Knife";
    mPistol.mWeaponModel = "Models\\Pistol.tkel";
    mPistol.mWeaponAnimation = "Pistol";
    for (int i = 0; i < kAvatars; ++i)
    {
      auto avatar = std::make_unique<Avatar>();
      avatar->SetAvatarType(0);
      avatar->SetWeapon(i % 2 == 0 ? &mKnife : &mPistol);
      mAvatars.push_back(std::move(avatar));
    }
  }
  ~SettlerCrowd()
  {
    mAvatars.clear();
    gNPCs = nullptr;
    gModelManager = nullptr;
    mModels.reset();
    FileSystem::Shutdown();
    std::filesystem::remove_all(mFolder);
  }

  // One frame at game time t: each avatar runs a circle of its own, jumps now and then and stabs.
  void Frame(float t, int frame)
  {
    for (int i = 0; i < kAvatars; ++i)
    {
      const float phase = t * 0.7f + float(i);
      Matrix world(RotateZ{phase});
      world.mPos = Fpt3(float(i) * 4.0f, 0.0f, 0.0f);
      const Fpt3 velocity(std::cos(phase) * 10.0f * float(i % 3), std::sin(phase) * 10.0f * float(i % 3), 0.0f);
      const bool onGround = (frame + i * 7) % 180 > 20;
      if ((frame + i * 11) % 90 == 0)
        mAvatars[size_t(i)]->FireWeapon(velocity);
      mAvatars[size_t(i)]->Calc(kFrame, velocity, world, onGround, std::sin(phase) * 0.5f);
    }
  }

private:
  std::filesystem::path mFolder;
  std::unique_ptr<ModelManager> mModels;
  NPCManager mTypes;
  WeaponData mKnife;
  WeaponData mPistol;
  std::vector<std::unique_ptr<Avatar>> mAvatars;
};

void BM_AvatarCalc32(benchmark::State& state)
{
  SettlerCrowd crowd;
  std::vector<double> frames;
  int frame = 0;
  for (auto _ : state)
  {
    const double start = ThreadMs();
    crowd.Frame(float(frame) * kFrame, frame);
    frames.push_back(ThreadMs() - start);
    ++frame;
  }
  state.counters["frame_ms_p95"] = Percentile95(frames);
}
BENCHMARK(BM_AvatarCalc32)->Iterations(1200)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
