// Lights as scripts make them: the factory's defaults, the properties, and enabling through the
// script methods.

#include "Client/Lights/Light.h"
#include "Client/Lights/LightManager.h"
#include "Shared/Script/ScriptTestSupport.h"
#include "Shared/World/ObjectRefScript.h"

namespace
{
class LightScriptTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    gLightManager = &mLights;
    AngelScript::asIScriptEngine* engine = mScripts.Engine();
    RegisterObjectRefTypes(engine);
    ASSERT_EQ(Light::RegisterRefType(engine), 0);
    ASSERT_EQ(Light::RegisterScriptType(engine), 0);
  }
  void TearDown() override
  {
    // The base teardown runs while gLightManager is still set, so a light released during it can
    // still reach the manager.
    ScriptTest::TearDown();
    gLightManager = nullptr;
  }

  // Runs "Light@ Make()" of the source and keeps the light it returns.
  Light* Make(const std::string& source)
  {
    AngelScript::asIScriptModule* module = BuildText("lights", source);
    EXPECT_NE(module, nullptr) << LogText();
    // EXPECT_NE only records the failure, so the null module needs its own way out before it is
    // used.
    if (module == nullptr)
      return nullptr;
    AngelScript::asIScriptContext* context = mScripts.Engine()->CreateContext();
    context->Prepare(module->GetFunctionByDecl("Light@ Make()"));
    EXPECT_EQ(context->Execute(), AngelScript::asEXECUTION_FINISHED);
    auto* light = static_cast<Light*>(context->GetReturnObject());
    // The returned light belongs to the context, which drops its reference when released. The
    // extra one taken here keeps the light alive for the caller, who must call Release on it.
    if (light)
      light->AddRef();
    context->Release();
    return light;
  }

  LightManager mLights;
};

TEST_F(LightScriptTest, AScriptLightHasItsPropertiesAndEnablesOnce)
{
  // A wrong default makes the script return null, which the ASSERT_NE below reports.
  Light* light = Make(R"(
    Light@ Make()
    {
      Light l;
      if (l.mDistance != 100 || l.mLightType != ePointLight || l.mIntensity != 1)
        return null;
      l.mPosition = Fpt3(1, 2, 3);
      l.mDirection = Fpt3(0, 0, -1);
      l.mLightType = eSpotLight;
      l.mIntensity = 0.5;
      l.SetDistance(100, 0.01);
      l.Enable();
      l.Enable();
      return l;
    })");
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->mPosition, Fpt3(1, 2, 3));
  EXPECT_EQ(light->mLightType, Light::eSpotLight);
  // The script's mIntensity is one number and sets only element 0; element 1 keeps its default of
  // 1.
  EXPECT_EQ(light->mIntensity[0], 0.5f);
  EXPECT_EQ(light->mIntensity[1], 1.0f);
  EXPECT_FLOAT_EQ(light->mAttenuationMin, 1.0f / 101.0f);
  EXPECT_TRUE(light->IsEnabled());
  EXPECT_EQ(mLights.EnabledLights().size(), 1u);
  // The last reference goes: the light leaves the manager.
  light->Release();
  // The list empties on that Release, so being enabled does not keep a light alive.
  EXPECT_TRUE(mLights.EnabledLights().empty());
}
} // namespace
