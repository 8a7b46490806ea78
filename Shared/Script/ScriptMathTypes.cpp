/*
 * Gives scripts vector, rotation and matrix value types that run directly on the C++ classes.
 * RegisterMathTypes declares the types first and then calls the helpers that add members, since a
 * declaration string can name only types the engine already knows. Fields are registered by
 * offset, so scripts read and write the C++ members in place. Constructors and operators go
 * through small free functions that receive the script object as their last parameter.
 */
#include "Shared/Script/ScriptMathTypes.h"

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstddef>
#include <new>

using namespace AngelScript;

namespace
{
// Pins the matrix layout at compile time: the four vectors start 16 bytes apart, so mPos begins at
// 3 * 16 = 48. A reordered or resized field stops the build here.
static_assert(offsetof(Matrix, mRight) == 0 && offsetof(Matrix, mUp) == 16 && offsetof(Matrix, mForward) == 32 &&
              offsetof(Matrix, mPos) == 48);
// RegisterRotation flags these wrappers as plain floats, which holds only while each is exactly 4
// bytes.
static_assert(sizeof(::RotateX) == 4 && sizeof(::RotateY) == 4 && sizeof(::RotateZ) == 4);

// Scripts pass their arguments by reference; the C++ operations take small values by value.
void ConstructFpt3(Fpt3* self)
{
  // The engine supplies the memory of a value type and passes its address, so placement new builds
  // the object there and allocates nothing.
  new (self) Fpt3();
}
void ConstructFpt3From(float x, float y, float z, Fpt3* self)
{
  new (self) Fpt3(x, y, z);
}
void NormalizeFpt3(Fpt3* self)
{
  self->Normalize();
}
Fpt3 CrossFpt3(const Fpt3& other, const Fpt3* self)
{
  // The script object is the left operand: a.CrossProduct(b) arrives as self = a and other = b.
  // Swapping them would flip the sign of the result.
  return self->CrossProduct(other);
}
Fpt3 NegateFpt3(const Fpt3* self)
{
  return -*self;
}
Fpt3 AddFpt3(const Fpt3& other, const Fpt3* self)
{
  return *self + other;
}
Fpt3 SubtractFpt3(const Fpt3& other, const Fpt3* self)
{
  return *self - other;
}
Fpt3 MultiplyFpt3(const Fpt3& other, const Fpt3* self)
{
  return *self * other;
}
Fpt3 RotateFpt3(const Matrix& matrix, const Fpt3* self)
{
  // The vector stands on the left. Matrix registers no opMul that takes a vector, so scripts write
  // v * m, not m * v.
  return *self * matrix;
}
Fpt3 ScaleFpt3(float scale, const Fpt3* self)
{
  // Only v * 2.0f reaches this function; 2.0f * v would need an opMul_r, which is not registered.
  return *self * scale;
}

void ConstructIpt3(Ipt3* self)
{
  new (self) Ipt3();
}
void ConstructIpt3From(int x, int y, int z, Ipt3* self)
{
  new (self) Ipt3(x, y, z);
}

// Each wrapper type gets its own instantiation, and so its own address to hand to asFUNCTION.
template <class Rotation>
void ConstructRotation(float angle, Rotation* self)
{
  new (self) Rotation{angle};
}

void ConstructMatrix(Matrix* self)
{
  new (self) Matrix();
}
// The type of the wrapper picks the Matrix constructor at compile time. It comes by value, as
// "void f(RotateX)" and its siblings declare.
template <class Rotation>
void ConstructRotationMatrix(Rotation rotation, Matrix* self)
{
  new (self) Matrix(rotation);
}
void LookAtDir(const Fpt3& dir, const Fpt3& up, Matrix* self)
{
  self->LookAtDir(dir, up);
}
Matrix MultiplyMatrix(const Matrix& other, const Matrix* self)
{
  // Self is the left factor; matrix products depend on the order, so the operands must not be
  // exchanged.
  return *self * other;
}

// Expects Fpt3 and Matrix to be declared already, as the strings below name both.
void RegisterFpt3(asIScriptEngine* engine)
{
  // asCALL_CDECL_OBJLAST passes the object pointer after the declared arguments. Each function's
  // parameters must therefore match its string, with self added at the end; asFUNCTION drops the
  // C++ type, so the compiler does not notice a mismatch.
  engine->RegisterObjectBehaviour("Fpt3", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructFpt3),
                                  asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Fpt3", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
                                  asFUNCTION(ConstructFpt3From), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectProperty("Fpt3", "float mX", asOFFSET(Fpt3, mX));
  engine->RegisterObjectProperty("Fpt3", "float mY", asOFFSET(Fpt3, mY));
  engine->RegisterObjectProperty("Fpt3", "float mZ", asOFFSET(Fpt3, mZ));
  engine->RegisterObjectMethod("Fpt3", "void Normalize()", asFUNCTION(NormalizeFpt3), asCALL_CDECL_OBJLAST);
  // asMETHOD names no signature, so it works only while Scaler has a single overload.
  engine->RegisterObjectMethod("Fpt3", "float Scaler()", asMETHOD(Fpt3, Scaler), asCALL_THISCALL);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 CrossProduct(const Fpt3&in) const", asFUNCTION(CrossFpt3),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opNeg()", asFUNCTION(NegateFpt3), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opAdd(Fpt3&in)", asFUNCTION(AddFpt3), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opSub(Fpt3&in)", asFUNCTION(SubtractFpt3), asCALL_CDECL_OBJLAST);
  // The script compiler chooses among the three opMul forms by the right operand: another Fpt3, a
  // Matrix or a float.
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opMul(Fpt3&in)", asFUNCTION(MultiplyFpt3), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opMul(Matrix&in)", asFUNCTION(RotateFpt3), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Fpt3", "Fpt3 opMul(float)", asFUNCTION(ScaleFpt3), asCALL_CDECL_OBJLAST);
}

// No operators are registered for Ipt3, so scripts do integer vector arithmetic field by field.
void RegisterIpt3(asIScriptEngine* engine)
{
  engine->RegisterObjectBehaviour("Ipt3", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructIpt3),
                                  asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Ipt3", asBEHAVE_CONSTRUCT, "void f(int, int, int)",
                                  asFUNCTION(ConstructIpt3From), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectProperty("Ipt3", "int mX", asOFFSET(Ipt3, mX));
  engine->RegisterObjectProperty("Ipt3", "int mY", asOFFSET(Ipt3, mY));
  engine->RegisterObjectProperty("Ipt3", "int mZ", asOFFSET(Ipt3, mZ));
}

// Declares the type as well as its constructor, unlike the other helpers. The name must be spelled
// as in the Matrix constructor strings.
template <class Rotation>
void RegisterRotation(asIScriptEngine* engine, const char* name)
{
  engine->RegisterObjectType(name, sizeof(Rotation), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_FLOAT);
  engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION(ConstructRotation<Rotation>),
                                  asCALL_CDECL_OBJLAST);
}

// Runs last, because its strings name Fpt3 and all three rotation wrappers.
void RegisterMatrix(asIScriptEngine* engine)
{
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructMatrix),
                                  asCALL_CDECL_OBJLAST);
  // The wrapper type carries the axis: with a bare angle, the three constructors would share the
  // signature f(float).
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateX)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateX>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateY)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateY>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectBehaviour("Matrix", asBEHAVE_CONSTRUCT, "void f(RotateZ)",
                                  asFUNCTION(ConstructRotationMatrix<::RotateZ>), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectProperty("Matrix", "Fpt3 mRight", asOFFSET(Matrix, mRight));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mUp", asOFFSET(Matrix, mUp));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mForward", asOFFSET(Matrix, mForward));
  engine->RegisterObjectProperty("Matrix", "Fpt3 mPos", asOFFSET(Matrix, mPos));
  // asMETHODPR spells out the parameter list and return type, which selects one overload by its
  // signature.
  engine->RegisterObjectMethod("Matrix", "void RotateX(float)", asMETHODPR(Matrix, RotateX, (float), void),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod("Matrix", "void RotateY(float)", asMETHODPR(Matrix, RotateY, (float), void),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod("Matrix", "void RotateZ(float)", asMETHODPR(Matrix, RotateZ, (float), void),
                               asCALL_THISCALL);
  engine->RegisterObjectMethod("Matrix", "void LookAtDir(const Fpt3 &in, const Fpt3 &in)", asFUNCTION(LookAtDir),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod("Matrix", "Matrix opMul(Matrix&in)", asFUNCTION(MultiplyMatrix), asCALL_CDECL_OBJLAST);
}
} // namespace

void RegisterMathTypes(asIScriptEngine* engine)
{
  // Plain data passed by value: the flags tell the native calls how the platform passes them.
  engine->RegisterObjectType("Matrix", sizeof(Matrix),
                             asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS);
  engine->RegisterObjectType("Fpt3", sizeof(Fpt3),
                             asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS);
  // Some calling conventions pass integer and float members in different registers, so this flag
  // has to follow the field types: ints here, floats for the two types above.
  engine->RegisterObjectType("Ipt3", sizeof(Ipt3), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLINTS);
  // Fpt3 has an operator taking Matrix and Matrix has Fpt3 fields, so neither could be completed
  // before the other was declared.
  RegisterFpt3(engine);
  RegisterIpt3(engine);
  RegisterRotation<::RotateX>(engine, "RotateX");
  RegisterRotation<::RotateY>(engine, "RotateY");
  RegisterRotation<::RotateZ>(engine, "RotateZ");
  RegisterMatrix(engine);
}
