#pragma once
// A script host with ParticleSystem registered, a particle manager, a light manager and a vertex
// pool (no device: the quads are built, not uploaded). Systems are made by small scripts.

#include "Client/Effects/ParticleManager.h"
#include "Client/Effects/ParticleSystem.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Script/ScriptTestSupport.h"
#include "Shared/World/ObjectRefScript.h"

#include <cstring>
#include <string>
#include <vector>

class ParticleTest : public ScriptTest
{
protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override
  {
    ScriptTest::SetUp();
    Random::Seed(1);
    gParticleManager = &mManager;
    gLightManager = &mLights;
    gVertexBufferPool = &mPool;
    AngelScript::asIScriptEngine* engine = mScripts.Engine();
    ASSERT_GE(RegisterObjectRefTypes(engine), 0);
    ASSERT_EQ(ParticleSystem::RegisterScriptType(engine), 0) << LogText();
  }
  void TearDown() override
  {
    for (ParticleSystem* system : mHeld)
      system->Release();
    mManager.Release();
    gVertexBufferPool = nullptr;
    gLightManager = nullptr;
    gParticleManager = nullptr;
    ScriptTest::TearDown();
  }

  // Runs a script body that configures `ParticleSystem p` (declared before the body) and returns
  // the system, which the test holds until its end.
  ParticleSystem* Make(const std::string& body)
  {
    const std::string source = "ParticleSystem@ Make() { ParticleSystem p; " + body + " return p; }";
    AngelScript::asIScriptModule* module = BuildText("particles", source);
    EXPECT_NE(module, nullptr) << LogText();
    if (module == nullptr)
      return nullptr;
    AngelScript::asIScriptContext* context = mScripts.Engine()->CreateContext();
    context->Prepare(module->GetFunctionByDecl("ParticleSystem@ Make()"));
    EXPECT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
    auto* system = static_cast<ParticleSystem*>(context->GetReturnObject());
    if (system)
    {
      system->AddRef();
      mHeld.push_back(system);
    }
    context->Release();
    return system;
  }

  void Update(float dt) { mManager.Update(dt, mCamera, mView); }

  bool Listed(const ParticleSystem* system) const
  {
    for (const ParticleSystem* listed : mManager.Systems())
      if (listed == system)
        return true;
    return false;
  }

  // The vertex of the system's quads.
  static SpriteVertex Vertex(const ParticleSystem& system, uint32_t index)
  {
    SpriteVertex vertex;
    std::memcpy(&vertex, system.Batch()->mVertices.data() + index * sizeof(SpriteVertex), sizeof(vertex));
    return vertex;
  }

  VertexBufferPool mPool;
  LightManager mLights;
  ParticleManager mManager;
  Matrix mCamera;
  Matrix mView;
  std::vector<ParticleSystem*> mHeld;
};
