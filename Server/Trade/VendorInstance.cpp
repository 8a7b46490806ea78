/*
 * Exposes the vendor to scripts and keeps the list of users looking at it. Registration ties the
 * script method to a free function that hands the vendor's reference on to the user, whose window
 * then holds it. The window list stores plain pointers and owns no user.
 */
#include "Server/Trade/VendorInstance.h"

#include "Server/Users/User.h"

#include <angelscript.h>

#include <algorithm>

using namespace AngelScript;

VendorInstance::~VendorInstance()
{
  mWindows.clear();
  mVendorInventory.Clear();
}

// An unlisted user changes nothing. With [A, B, C], removing A leaves [C, B], so positions don't
// survive a removal.
void VendorInstance::RemoveWindow(const User& user)
{
  auto found = std::find(mWindows.begin(), mWindows.end(), &user);
  if (found == mWindows.end())
    return;
  *found = mWindows.back();
  mWindows.pop_back();
}

namespace
{
// The handle's reference passes to the function: the window keeps it.
void OpenVendor(VendorInstance* vendor, User* user)
{
  // Without a user no window takes over the reference, so it is released here; otherwise the
  // vendor could never be freed.
  if (user != nullptr)
    user->OpenVendor(vendor);
  else if (vendor != nullptr)
    vendor->Release();
}
} // namespace

int VendorInstance::RegisterScriptInterface(asIScriptEngine* engine)
{
  // The type comes first because the property and the method below both name "Vendor".
  int result = RegisterScriptRefType<VendorInstance>(engine, "Vendor");
  if (result < 0)
    return result;
  result = engine->RegisterObjectProperty("Vendor", "ObjectArray mVendorInventory",
                                          asOFFSET(VendorInstance, mVendorInventory));
  if (result < 0)
    return result;
  // OBJLAST passes the script object as the last argument, hence the order (vendor, user) in
  // OpenVendor.
  result = engine->RegisterObjectMethod("User", "void OpenVendor(Vendor@)", asFUNCTION(OpenVendor),
                                        asCALL_CDECL_OBJLAST);
  return result < 0 ? result : 0;
}
