/*
 * Passes a PacketData from C++ to script functions as a DataRecord handle and checks what the
 * script wrote or read. CallWithRecord makes the call, and the tests then inspect the same record
 * object for its size, bytes and bad mark. The record's mPosition has to be set back to 0 between
 * writing and reading.
 */
#include "ScriptTestSupport.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/Script/ScriptCall.h"

#include <cstring>

using namespace AngelScript;

namespace
{
int CallWithRecord(ScriptManager& scripts, asIScriptModule* module, const char* declaration, PacketData& record,
                   asUINT version = 0)
{
  ScriptCall call(scripts, module->GetFunctionByDecl(declaration));
  EXPECT_TRUE(call.Ready()) << declaration;
  call.Context()->SetArgObject(0, &record);
  if (call.Context()->GetFunction()->GetParamCount() > 1)
    call.Context()->SetArgDWord(1, version);
  // -1000 stands for a failed run and differs from the results the tests expect: 0, 3 and 41.
  if (call.Execute() < 0)
    return -1000;
  return static_cast<int>(call.Context()->GetReturnDWord());
}
} // namespace

TEST_F(ScriptTest, DataRecordRoundTripsThroughScript)
{
  asIScriptModule* module = BuildFixture("records", "datarecord.as");
  ASSERT_NE(module, nullptr);

  PacketData record;
  ASSERT_EQ(CallWithRecord(mScripts, module, "int SaveState(DataRecord@)", record), 0);
  // Four bytes of integer followed by four of float, which the copies below take from offsets 0
  // and 4.
  ASSERT_EQ(record.Size(), 8u);
  int32_t count = 0;
  float share = 0;
  std::memcpy(&count, record.mData.data(), 4);
  std::memcpy(&share, record.mData.data() + 4, 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(share, 0.25f);

  record.mPosition = 0;
  EXPECT_EQ(CallWithRecord(mScripts, module, "int LoadState(DataRecord@, uint)", record, 2), 3);
  float* loaded = static_cast<float*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gLoaded")));
  EXPECT_EQ(*loaded, 2.75f);
  EXPECT_FALSE(record.IsBad());
}

TEST_F(ScriptTest, DataRecordReadPastTheEndGivesZeroAndMarksTheRecordBad)
{
  asIScriptModule* module = BuildFixture("records", "datarecord.as");
  ASSERT_NE(module, nullptr);
  PacketData record;
  int32_t value = 41;
  record.AddInt(value);
  // The record holds just four bytes, so after the 41 nothing is left for the script to read.
  record.mPosition = 0;
  EXPECT_EQ(CallWithRecord(mScripts, module, "int ReadPastEnd(DataRecord@)", record), 41);
  EXPECT_TRUE(record.IsBad());
}
