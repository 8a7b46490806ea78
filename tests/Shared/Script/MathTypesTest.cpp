/*
 * Checks the vector and matrix types as scripts see them, by running small functions of math.as
 * and comparing the returned values in C++. The fixture builds the module once per test, and Call
 * runs a function by its declaration and hands back a copy of the result. ExpectNear and
 * ExpectRows then compare component by component within kTolerance. The expected matrices keep
 * right, up, forward and position in rows, so a vector is multiplied from the left.
 */
#include "ScriptTestSupport.h"

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptCall.h"

#include <cmath>

using namespace AngelScript;

namespace
{
constexpr float kTolerance = 1e-5f;

class MathTypesTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    // The base set-up comes first because BuildFixture relies on it. A failed ASSERT here makes
    // GoogleTest skip the test body, so tests may use mModule without checking it.
    ScriptTest::SetUp();
    mModule = BuildFixture("math", "math.as");
    ASSERT_NE(mModule, nullptr) << LogText();
  }

  // Runs a function and copies its returned value type out of the context.
  template <class T>
  T Call(const std::string& declaration, float argument = 0)
  {
    ScriptCall call(mScripts, mModule->GetFunctionByDecl(declaration.c_str()));
    EXPECT_TRUE(call.Ready()) << declaration;
    if (!call.Ready())
      return T{};
    // The argument is passed on only if the function takes one, so declarations without parameters
    // can leave it at its default.
    if (call.Context()->GetFunction()->GetParamCount() > 0)
      call.Context()->SetArgFloat(0, argument);
    EXPECT_EQ(call.Execute(), 0) << declaration << "\n" << LogText();
    if constexpr (std::is_same_v<T, float>)
      return call.Context()->GetReturnFloat();
    else
      return *static_cast<T*>(call.Context()->GetReturnObject());
  }

  asIScriptModule* mModule = nullptr;
};

void ExpectNear(const Fpt3& actual, const Fpt3& expected, const std::string& what)
{
  EXPECT_NEAR(actual.mX, expected.mX, kTolerance) << what;
  EXPECT_NEAR(actual.mY, expected.mY, kTolerance) << what;
  EXPECT_NEAR(actual.mZ, expected.mZ, kTolerance) << what;
}

// Rows right, up, forward, position; the fourth column of each row.
void ExpectRows(const Matrix& actual, const float (&rows)[4][4], const std::string& what)
{
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(actual.Get(row, column), rows[row][column], kTolerance) << what << " row " << row << " column " << column;
}
} // namespace

TEST_F(MathTypesTest, Fpt3OperatorsAndMethods)
{
  struct Case
  {
    const char* mDeclaration;
    Fpt3 mExpected;
  };
  // The normalized vector has length 1, as 0.6 squared plus 0.8 squared is 1. Normalizing a zero
  // vector must give zero rather than the NaN of a division by zero length.
  const Case cases[] = {
    {"Fpt3 Add()", {5, 7, 9}},
    {"Fpt3 Subtract()", {-3, -4, -5}},
    {"Fpt3 Negate()", {-1, 2, -3}},
    {"Fpt3 MultiplyComponents()", {2, 6, 12}},
    {"Fpt3 Scale()", {0.5f, 1, 1.5f}},
    {"Fpt3 Cross()", {0, 0, 1}},
    {"Fpt3 Normalized()", {0.6f, 0, 0.8f}},
    {"Fpt3 NormalizedZero()", {0, 0, 0}},
    {"Fpt3 DefaultFpt3()", {0, 0, 0}},
    {"Fpt3 ChainedOperators()", {4, 20, 3}},
    {"Fpt3 TimesMatrix()", {0, 1, 0}},
  };
  for (const Case& test : cases)
    ExpectNear(Call<Fpt3>(test.mDeclaration), test.mExpected, test.mDeclaration);
  EXPECT_EQ(Call<float>("float Scaler()"), 14.0f);
}

TEST_F(MathTypesTest, Ipt3ConstructorSetsTheComponentsInOrder)
{
  Ipt3 point = Call<Ipt3>("Ipt3 MakeIpt3()");
  EXPECT_EQ(point.mX, 1);
  EXPECT_EQ(point.mY, 2);
  EXPECT_EQ(point.mZ, 3);
  EXPECT_EQ(Call<Ipt3>("Ipt3 DefaultIpt3()"), Ipt3(0, 0, 0));
}

TEST_F(MathTypesTest, MatrixConstructorsGiveTheRotationRows)
{
  const float a = 0.4f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // A sine with the wrong sign or a transposed matrix fails here, since sin(0.4) is about 0.389
  // and not zero. Row 1 shows up turning towards forward.
  const float aboutX[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
  const float aboutY[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
  const float aboutZ[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ExpectRows(Call<Matrix>("Matrix Identity()"), identity, "identity");
  ExpectRows(Call<Matrix>("Matrix AboutX(float)", a), aboutX, "RotateX");
  ExpectRows(Call<Matrix>("Matrix AboutY(float)", a), aboutY, "RotateY");
  ExpectRows(Call<Matrix>("Matrix AboutZ(float)", a), aboutZ, "RotateZ");
}

TEST_F(MathTypesTest, MatrixMethods)
{
  const float a = 0.4f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // Only the three axis rows turn. Had the position been rotated as well, its x would be 7c + 9s,
  // about 9.95, instead of 7.
  const float rotated[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {7, 8, 9, 1}};
  ExpectRows(Call<Matrix>("Matrix RotateInPlace(float)", a), rotated, "RotateY keeps the position");

  Matrix look = Call<Matrix>("Matrix LookAlong()");
  ExpectNear(look.mForward, {0, 0, 1}, "forward");
  // With the usual cross product this is (-1, 0, 0). The right row is then checked against the
  // returned forward and up, so the three axes must agree with each other.
  ExpectNear(look.mUp, Fpt3(0, 0, 1).CrossProduct({0, 1, 0}), "up");
  ExpectNear(look.mRight, look.mForward.CrossProduct(look.mUp), "right");

  // The axis rows are a quarter turn about Z, which takes (1, 0, 0) to (0, 1, 0), the expected
  // position. Rotating before translating would leave the position at (1, 0, 0).
  const float product[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}};
  ExpectRows(Call<Matrix>("Matrix Product()"), product, "translate, then rotate");
  EXPECT_NEAR(Call<float>("float RowLength()"), 1.0f, kTolerance);
}
