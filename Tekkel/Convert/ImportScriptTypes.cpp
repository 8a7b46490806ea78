// The types import scripts describe conversion jobs with.

#include <new>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptRef.h"
#include "Tekkel/Convert/ImportScript.h"
#include "Tekkel/Convert/ModelData.h"

using namespace AngelScript;

namespace
{
void ConstructFpt3(float x, float y, float z, Fpt3* self)
{
  new (self) Fpt3(x, y, z);
}
void ConstructFpt3Same(float value, Fpt3* self)
{
  new (self) Fpt3(value, value, value);
}
void NormalizeFpt3(Fpt3* self)
{
  self->Normalize();
}

template <class Rotation>
void ConstructRotation(float angle, Rotation* self)
{
  new (self) Rotation{angle};
}

void ConstructMatrix(Matrix* self)
{
  new (self) Matrix();
}
template <class Rotation>
void ConstructRotationMatrix(Rotation rotation, Matrix* self)
{
  new (self) Matrix(rotation);
}
Matrix MultiplyMatrix(const Matrix& other, const Matrix* self)
{
  return *self * other;
}

void RegisterShaderType(asIScriptEngine* engine)
{
  engine->RegisterEnum("ShaderType");
  const std::pair<const char*, int> values[] = {{"eModel", eModel}, {"eModelTwoSided", eModelTwoSided},
                                                {"eLeaf", eLeaf},   {"eSprite", eSprite},
                                                {"eGlass", eGlass}, {"eFur", eFur},
                                                {"eFurTwoSided", eFurTwoSided}};
  for (const auto& [name, value] : values)
    engine->RegisterEnumValue("ShaderType", name, value);
}

void RegisterFpt3(asIScriptEngine* engine)
{
  engine->RegisterObjectType("Fpt3", sizeof(Fpt3),
                             asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS);
  engine->RegisterObjectBehaviour("Fpt3", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
                                  asFUNCTION(ConstructFpt3), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Fpt3", asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(ConstructFpt3Same),
                                  asCALL_CDECL_OBJLAST);
  engine->RegisterObjectProperty("Fpt3", "float mX", asOFFSET(Fpt3, mX));
  engine->RegisterObjectProperty("Fpt3", "float mY", asOFFSET(Fpt3, mY));
  engine->RegisterObjectProperty("Fpt3", "float mZ", asOFFSET(Fpt3, mZ));
  engine->RegisterObjectMethod("Fpt3", "void Normalize()", asFUNCTION(NormalizeFpt3), asCALL_CDECL_OBJLAST);
}

template <class Rotation>
void RegisterRotation(asIScriptEngine* engine, const char* name)
{
  engine->RegisterObjectType(name, sizeof(Rotation), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_FLOAT);
  engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(ConstructRotation<Rotation>),
                                  asCALL_CDECL_OBJLAST);
}

void RegisterMatrix(asIScriptEngine* engine)
{
  engine->RegisterObjectType("Matrix", sizeof(Matrix),
                             asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructMatrix),
                                  asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateX)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateX>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateY)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateY>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateZ)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateZ>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Matrix", "Matrix opMul(Matrix&in)", asFUNCTION(MultiplyMatrix), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectProperty("Matrix", "Fpt3 mRight", asOFFSET(Matrix, mRight));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mUp", asOFFSET(Matrix, mUp));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mForward", asOFFSET(Matrix, mForward));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mPos", asOFFSET(Matrix, mPos));
  engine->RegisterObjectMethod("Matrix", "void RotateX(float)", asMETHODPR(Matrix, RotateX, (float), void),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod("Matrix", "void RotateY(float)", asMETHODPR(Matrix, RotateY, (float), void),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod("Matrix", "void RotateZ(float)", asMETHODPR(Matrix, RotateZ, (float), void),
                               asCALL_THISCALL);
}

void RegisterContainer(asIScriptEngine* engine)
{
  const char* type = "GenericTypeContainer";
  engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT);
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
  engine->RegisterObjectProperty(type, "ShaderType mShaderType", asOFFSET(MeshSettings, mShaderType));
  engine->RegisterObjectProperty(type, "ShaderType mAlphaShaderType", asOFFSET(MeshSettings, mAlphaShaderType));
  engine->RegisterObjectProperty(type, "bool mSplitModelByAlpha", asOFFSET(MeshSettings, mSplitModelByAlpha));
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
  engine->RegisterObjectProperty(type, "bool mSkipImport", asOFFSET(MeshSettings, mSkipImport));
  engine->RegisterObjectProperty(type, "float mMetalness", asOFFSET(MeshSettings, mMetalness));
  engine->RegisterObjectProperty(type, "float mRoughness", asOFFSET(MeshSettings, mRoughness));
  engine->RegisterObjectProperty(type, "GenericTypeContainer mExtraData", asOFFSET(MeshSettings, mExtraData));
}

void RegisterModelData(asIScriptEngine* engine)
{
  const char* type = "ModelData";
  RegisterScriptRefType<ModelData>(engine, type);
  engine->RegisterObjectMethod(type, "void RotateX(float)", asMETHOD(ModelData, RotateX), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void RotateY(float)", asMETHOD(ModelData, RotateY), asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void RotateZ(float)", asMETHOD(ModelData, RotateZ), asCALL_THISCALL);
  engine->RegisterObjectProperty(type, "string mInputFilename", asOFFSET(ModelData, mInputFilename));
  engine->RegisterObjectProperty(type, "string mOutputFilename", asOFFSET(ModelData, mOutputFilename));
  engine->RegisterObjectProperty(type, "string mAnimationFilesOverride",
                                 asOFFSET(ModelData, mAnimationFilesOverride));
  engine->RegisterObjectProperty(type, "bool mRetargetAnimations", asOFFSET(ModelData, mRetargetAnimations));
  engine->RegisterObjectProperty(type, "bool mIgnoreAnimations", asOFFSET(ModelData, mIgnoreAnimations));
  engine->RegisterObjectProperty(type, "bool mBakeFirstAnimationFrame",
                                 asOFFSET(ModelData, mBakeFirstAnimationFrame));
  engine->RegisterObjectProperty(type, "bool mIgnoreMeshTransforms", asOFFSET(ModelData, mIgnoreMeshTransforms));
  engine->RegisterObjectProperty(type, "bool mSwapVertexOrder", asOFFSET(ModelData, mSwapVertexOrder));
  engine->RegisterObjectMethod(type, "void AnimationTweak(string, string, Matrix)",
                               asMETHOD(ModelData, AnimationTweak), asCALL_THISCALL);
  engine->RegisterObjectProperty(type, "GenericTypeContainer mExtraData", asOFFSET(ModelData, mExtraData));
  engine->RegisterObjectProperty(type, "Fpt3 mScale", asOFFSET(ModelData, mScale));
  engine->RegisterObjectProperty(type, "Fpt3 mOffset", asOFFSET(ModelData, mOffset));
  engine->RegisterObjectProperty(type, "Fpt3 mOffsetFinal", asOFFSET(ModelData, mOffsetFinal));
  engine->RegisterObjectMethod(type, "void AddMeshSettings(MeshSettings@)", asMETHOD(ModelData, AddMeshSettings),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod(type, "void AddAnimationSplit(string, float, float, float)",
                               asMETHOD(ModelData, AddAnimationSplit), asCALL_THISCALL);
}
} // namespace

void RegisterImportScriptTypes(asIScriptEngine* engine)
{
  RegisterShaderType(engine);
  RegisterFpt3(engine);
  RegisterRotation<::RotateX>(engine, "RotateX");
  RegisterRotation<::RotateY>(engine, "RotateY");
  RegisterRotation<::RotateZ>(engine, "RotateZ");
  RegisterMatrix(engine);
  RegisterContainer(engine);
  RegisterMeshSettings(engine);
  RegisterModelData(engine);
}
