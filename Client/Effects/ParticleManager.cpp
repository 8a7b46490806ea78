/*
 * Keeps the list of running particle systems and the shared budget of live particles. A system
 * enters through Add, is stepped and drawn from the list, and leaves through LetGo, either when
 * spent or when everything is released. Systems ask Grant for room before they emit and hand it
 * back through Return, so the live count holds only if each grant is returned once.
 */
#include "Client/Effects/ParticleManager.h"

#include "Client/Effects/ParticleSystem.h"
#include "Client/Models/ParticleShader.h"
#include "Client/Render/Graphics.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>

ParticleManager* gParticleManager = nullptr;

ParticleManager::~ParticleManager() { Release(); }

void ParticleManager::Add(ParticleSystem& system)
{
  system.AddRef();
  mSystems.push_back(&system);
}

void ParticleManager::Update(float dt, const Matrix& camera, const Matrix& view)
{
  for (size_t i = 0; i < mSystems.size();)
  {
    ParticleSystem* system = mSystems[i];
    system->Update(dt, camera, view);
    if (!system->IsSpent())
    {
      ++i;
      continue;
    }
    // When the spent system is itself the last entry, this assigns it to its own slot and the pop
    // removes it.
    mSystems[i] = mSystems.back();
    mSystems.pop_back();
    LetGo(system);
  }
}

void ParticleManager::Render(const Matrix& view, const Matrix& projection, Fpt3 camera, float floraRangeSquared) const
{
  ParticleShader* shader = gGraphics ? gGraphics->GetParticleShader() : nullptr;
  if (shader == nullptr)
    return;
  for (const ParticleSystem* system : mSystems)
  {
    if ((system->mPosition - camera).Scaler() >= floraRangeSquared)
      continue;
    // A failed binding leaves this system undrawn; the others still draw.
    if (shader->Set(system->mPosition, view, projection, system->mLit) == 0)
      system->Draw();
  }
}

void ParticleManager::Release()
{
  // The list is emptied first, so nothing reached while the systems are let go can see a
  // half-released one.
  std::vector<ParticleSystem*> systems;
  systems.swap(mSystems);
  for (ParticleSystem* system : systems)
    LetGo(system);
}

void ParticleManager::LetGo(ParticleSystem* system)
{
  // Retire must come first: it returns the particles to this manager, and Release may delete the
  // system.
  system->Retire();
  system->Release();
}

uint32_t ParticleManager::Grant(uint32_t wanted, uint32_t systemLive)
{
  // The inner minimum keeps the unsigned subtraction from wrapping. With 9900 alive in the system,
  // 50000 in all and 300 wanted, the room is 100, so 100 are granted.
  const uint32_t systemRoom = ParticleSystem::kMaxParticleCount - std::min(systemLive, ParticleSystem::kMaxParticleCount);
  const uint32_t room = std::min(systemRoom, kMaxLiveParticles - std::min(mLive, kMaxLiveParticles));
  const uint32_t granted = std::min(wanted, room);
  if (granted < wanted)
    LogCapOnce("Particle systems asked for more particles than the client keeps (" +
               std::to_string(ParticleSystem::kMaxParticleCount) + " a system, " + std::to_string(kMaxLiveParticles) +
               " in all); the rest are not emitted");
  mLive += granted;
  return granted;
}

void ParticleManager::Return(uint32_t count) { mLive -= std::min(count, mLive); }

void ParticleManager::LogCapOnce(const std::string& text)
{
  if (mCapLogged)
    return;
  mCapLogged = true;
  LOG_WARNING(text);
}
