// The types import scripts describe conversion jobs with.

#include <new>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Script/ScriptMathTypes.h"
#include "Shared/Script/ScriptRef.h"
#include "Tekkel/Convert/ImportScript.h"
#include "Tekkel/Convert/ModelData.h"

using namespace AngelScript;

namespace
{
// Import scripts also build a vector from one value for all three axes.
void ConstructFpt3Same(float value, Fpt3* self)
{
  // The engine hands over raw memory, so the vector is constructed in place. Fpt3(2) in a script
  // gives (2, 2, 2).
  new (self) Fpt3(value, value, value);
}

void RegisterShaderType(asIScriptEngine* engine)
{
  engine->RegisterEnum("ShaderType");
  // Names are paired with the C++ enumerators rather than written numbers, so a script's value and
  // the one MeshReader copies into a part stay the same when the enum changes.
  const std::pair<const char*, int> values[] = {{"eModel", eModel}, {"eModelTwoSided", eModelTwoSided},
                                                {"eLeaf", eLeaf},   {"eSprite", eSprite},
                                                {"eGlass", eGlass}, {"eFur", eFur},
                                                {"eFurTwoSided", eFurTwoSided}};
  for (const auto& [name, value] : values)
    engine->RegisterEnumValue("ShaderType", name, value);
}

void RegisterContainer(asIScriptEngine* engine)
{
  const char* type = "GenericTypeContainer";
  // Without reference counting a handle doesn't keep the container alive; one reached through
  // mExtraData lives as long as the MeshSettings or ModelData around it. No factory is registered
  // here, so scripts use those members instead of creating their own.
  engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT);
  // The engine builds the native call from the declaration text, so text and C++ signature have to
  // be changed together; the C++ compiler doesn't notice a mismatch.
  engine->RegisterObjectMethod(type, "void AddString(const string &in, const string &in)",
                               asMETHOD(GenericTypeContainer, AddString), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddBool(const string &in, bool)", asMETHOD(GenericTypeContainer, AddBool),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddInt(const string &in, int)", asMETHOD(GenericTypeContainer, AddInt),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddFloat(const string &in, float)",
                               asMETHOD(GenericTypeContainer, AddFloat), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddFloat3(const string &in, Fpt3)",
                               asMETHOD(GenericTypeContainer, AddFloat3), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddMatrix(const string &in, Matrix)",
                               asMETHOD(GenericTypeContainer, AddMatrix), asCALL_THISCALL);
}

void RegisterMeshSettings(asIScriptEngine* engine)
{
  const char* type = "MeshSettings";
  RegisterScriptRefType<MeshSettings>(engine, type);
  // Properties are bare offsets: a script assignment goes straight to the member, without
  // MeshSettings being told. The declared type therefore has to match the member's type and size.
  engine->RegisterObjectProperty(type, "ShaderType mShaderType", asOFFSET(MeshSettings, mShaderType));
  engine->RegisterObjectProperty(type, "ShaderType mAlphaShaderType", asOFFSET(MeshSettings, mAlphaShaderType));
  engine->RegisterObjectProperty(type, "bool mSplitModelByAlpha", asOFFSET(MeshSettings, mSplitModelByAlpha));
  // Also the base of the map names ApplyMeshSettings derives: Rock.dds leads to Rock_normal.dds,
  // Rock_roughness.dds and so on, unless the matching property below is filled in.
  engine->RegisterObjectProperty(type, "string mTexture", asOFFSET(MeshSettings, mTexture));
  engine->RegisterObjectProperty(type, "string mTextureNormalmap", asOFFSET(MeshSettings, mTextureNormalmap));
  engine->RegisterObjectProperty(type, "string mTextureRoughness", asOFFSET(MeshSettings, mTextureRoughness));
  engine->RegisterObjectProperty(type, "string mTextureRoughnessMetallic",
                                 asOFFSET(MeshSettings, mTextureRoughnessMetallic));
  engine->RegisterObjectProperty(type, "string mTextureMetallic", asOFFSET(MeshSettings, mTextureMetallic));
  engine->RegisterObjectProperty(type, "string mTextureEmissive", asOFFSET(MeshSettings, mTextureEmissive));
  engine->RegisterObjectProperty(type, "string mTextureAmbientOcclusion",
                                 asOFFSET(MeshSettings, mTextureAmbientOcclusion));
  engine->RegisterObjectProperty(type, "string mMeshName", asOFFSET(MeshSettings, mMeshName));
  // ReadMesh tests this on the entry next in line before it reads a node; a skipped node uses up
  // that one entry.
  engine->RegisterObjectProperty(type, "bool mSkipImport", asOFFSET(MeshSettings, mSkipImport));
  engine->RegisterObjectProperty(type, "float mMetalness", asOFFSET(MeshSettings, mMetalness));
  engine->RegisterObjectProperty(type, "float mRoughness", asOFFSET(MeshSettings, mRoughness));
  // Declared without a handle, so the container lies inside the settings object and the offset
  // leads to the container itself, not to a pointer.
  engine->RegisterObjectProperty(type, "GenericTypeContainer mExtraData", asOFFSET(MeshSettings, mExtraData));
}

void RegisterModelData(asIScriptEngine* engine)
{
  const char* type = "ModelData";
  RegisterScriptRefType<ModelData>(engine, type);
  engine->RegisterObjectMethod(type, "void RotateX(float)", asMETHOD(ModelData, RotateX), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void RotateY(float)", asMETHOD(ModelData, RotateY), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void RotateZ(float)", asMETHOD(ModelData, RotateZ), asCALL_THISCALL);
  // ProcessModel resets the job after converting it, so a script that reuses the object sets these
  // again for the next model.
  engine->RegisterObjectProperty(type, "string mInputFilename", asOFFSET(ModelData, mInputFilename));
  engine->RegisterObjectProperty(type, "string mOutputFilename", asOFFSET(ModelData, mOutputFilename));
  engine->RegisterObjectProperty(type, "string mAnimationFilesOverride",
                                 asOFFSET(ModelData, mAnimationFilesOverride));
  engine->RegisterObjectProperty(type, "bool mRetargetAnimations", asOFFSET(ModelData, mRetargetAnimations));
  engine->RegisterObjectProperty(type, "bool mIgnoreAnimations", asOFFSET(ModelData, mIgnoreAnimations));
  engine->RegisterObjectProperty(type, "bool mBakeFirstAnimationFrame",
                                 asOFFSET(ModelData, mBakeFirstAnimationFrame));
  // In ReadMesh this keeps the node's transform out of an animated model's part matrix; static
  // vertices are placed by the node regardless.
  engine->RegisterObjectProperty(type, "bool mIgnoreMeshTransforms", asOFFSET(ModelData, mIgnoreMeshTransforms));
  engine->RegisterObjectProperty(type, "bool mSwapVertexOrder", asOFFSET(ModelData, mSwapVertexOrder));
  engine->RegisterObjectMethod(type, "void AnimationTweak(string, string, Matrix)",
                               asMETHOD(ModelData, AnimationTweak), asCALL_THISCALL);
  engine->RegisterObjectProperty(type, "GenericTypeContainer mExtraData", asOFFSET(ModelData, mExtraData));
  engine->RegisterObjectProperty(type, "Fpt3 mScale", asOFFSET(ModelData, mScale));
  // An mOffset x of 5 moves the model by -5, as it is mirrored too; the same x in mOffsetFinal
  // moves it by +5.
  engine->RegisterObjectProperty(type, "Fpt3 mOffset", asOFFSET(ModelData, mOffset));
  engine->RegisterObjectProperty(type, "Fpt3 mOffsetFinal", asOFFSET(ModelData, mOffsetFinal));
  // MeshReader takes the entries from front to back, one per resulting part, so their order
  // decides which mesh each applies to.
  engine->RegisterObjectMethod(type, "void AddMeshSettings(MeshSettings@)", asMETHOD(ModelData, AddMeshSettings),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddAnimationSplit(string, float, float, float)",
                               asMETHOD(ModelData, AddAnimationSplit), asCALL_THISCALL);
}
} // namespace

void RegisterImportScriptTypes(asIScriptEngine* engine)
{
  // A declaration can only name types the engine already knows: ShaderType and the container serve
  // MeshSettings, and MeshSettings serves ModelData. The string type has to be there before this
  // function is called.
  RegisterShaderType(engine);
  RegisterMathTypes(engine);
  engine->RegisterObjectBehaviour("Fpt3", asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(ConstructFpt3Same),
                                  asCALL_CDECL_OBJLAST);
  RegisterContainer(engine);
  RegisterMeshSettings(engine);
  RegisterModelData(engine);
}
