// What the module "console" sees: Print, the console and the administrator commands.
#include "Client/Console/Console.h"

#include "Shared/Protocol/ClientMessages.h"

#include <sstream>
#include <string>

using namespace AngelScript;

namespace
{
// RegisterPrint names one instantiation per value type, because asFUNCTION needs a single
// unambiguous function.
template <class Value>
void PrintValue(Value value)
{
  // Default stream formatting applies: a bool prints as 1 or 0, and float and double keep six
  // significant digits, so 1234567.0 prints as 1.23457e+06.
  std::ostringstream text;
  text << value;
  if (gConsole != nullptr)
    gConsole->AddItem(text.str());
}

// Print() adds no item at all, not even an empty one.
void PrintNothing() {}

void PrintText(const std::string& text)
{
  if (gConsole != nullptr)
    gConsole->AddItem(text);
}

// The text stays empty here and the flag carries the argument; SendTextCommand does the reverse
// and sends the flag as false.
void SendFlagCommand(Console* console, AdminCommandType command, const std::string& user, bool flag)
{
  console->SendAdminCommand(Encode(AdminCommandPacket{command, user, {}, flag}));
}

void SendTextCommand(Console* console, AdminCommandType command, const std::string& user, const std::string& text)
{
  console->SendAdminCommand(Encode(AdminCommandPacket{command, user, text, false}));
}

// The console comes last because asCALL_CDECL_OBJLAST passes the object after the declared
// arguments. The same holds for the other commands, and is why their script declarations leave it
// out.
void Noclip(const std::string& user, bool enable, Console* console)
{
  SendFlagCommand(console, eAdminNoclip, user, enable);
}

void NoclipRestriction(const std::string& user, bool restrict, Console* console)
{
  SendFlagCommand(console, eAdminNoclipRestriction, user, restrict);
}

void Slay(const std::string& user, const std::string& message, Console* console)
{
  SendTextCommand(console, eAdminSlay, user, message);
}

void Kick(const std::string& user, const std::string& message, Console* console)
{
  SendTextCommand(console, eAdminKick, user, message);
}

void Ban(const std::string& user, const std::string& message, Console* console)
{
  SendTextCommand(console, eAdminBan, user, message);
}

void Unban(const std::string& user, Console* console)
{
  SendTextCommand(console, eAdminUnban, user, {});
}

void BanList(Console* console)
{
  SendTextCommand(console, eAdminBanList, {}, {});
}

// The script compiler picks the overload from the argument types. The string type must be
// registered beforehand, since the last declaration names it.
void RegisterPrint(asIScriptEngine* engine)
{
  engine->RegisterGlobalFunction("void Print(bool)", asFUNCTION(PrintValue<bool>), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print(int)", asFUNCTION(PrintValue<int>), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print(uint)", asFUNCTION(PrintValue<unsigned>), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print(float)", asFUNCTION(PrintValue<float>), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print(double)", asFUNCTION(PrintValue<double>), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print()", asFUNCTION(PrintNothing), asCALL_CDECL);
  engine->RegisterGlobalFunction("void Print(const string &in)", asFUNCTION(PrintText), asCALL_CDECL);
}

void RegisterAdmin(asIScriptEngine* engine)
{
  constexpr const char* kAdmin = "Admin";
  // An uncounted reference type: scripts get plain handles and no say in the object's lifetime, so
  // ownership stays on the C++ side.
  engine->RegisterObjectType(kAdmin, 0, asOBJ_REF | asOBJ_NOCOUNT);
  engine->RegisterObjectMethod(kAdmin, "void Noclip(const string &in,bool)", asFUNCTION(Noclip),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void NoclipRestriction(const string &in,bool)",
                               asFUNCTION(NoclipRestriction), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void Slay(const string &in,const string &in)", asFUNCTION(Slay),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void Kick(const string &in,const string &in)", asFUNCTION(Kick),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void Ban(const string &in,const string &in)", asFUNCTION(Ban),
                               asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void Unban(const string &in)", asFUNCTION(Unban), asCALL_CDECL_OBJLAST);
  engine->RegisterObjectMethod(kAdmin, "void BanList()", asFUNCTION(BanList), asCALL_CDECL_OBJLAST);
  // The administrator object is the console itself.
  engine->RegisterGlobalProperty("Admin @ gAdmin", &gConsole);
}
} // namespace

void Console::RegisterScriptInterface(asIScriptEngine* engine)
{
  // A module sees only registrations whose access mask shares a bit with its own, so this must be
  // set before scripts are built in it.
  engine->GetModule("console", asGM_CREATE_IF_NOT_EXISTS)->SetAccessMask(kConsoleAccess);
  asDWORD previous = engine->SetDefaultAccessMask(kConsoleAccess);
  RegisterPrint(engine);
  engine->RegisterObjectType("Console", 0, asOBJ_REF | asOBJ_NOCOUNT);
  engine->RegisterObjectMethod("Console", "void AddItem(const string &in)", asMETHOD(Console, AddItem),
                               asCALL_THISCALL);
  // The engine is given the address of the pointer, not of the console, so scripts follow whatever
  // gConsole holds at the time they run.
  engine->RegisterGlobalProperty("Console @ gConsole", &gConsole);
  RegisterAdmin(engine);
  // Without restoring the mask, whatever is registered next would also carry the console's access.
  engine->SetDefaultAccessMask(previous);
}
