/*
 * Keeps the category list and opens it to scripts, whose additions pass through a wrapper into
 * AddCategory.
 */
#include "Shared/World/Categories.h"

#include "Shared/Foundation/TextHelpers.h"

using namespace AngelScript;

Categories* gCategories = nullptr;

namespace
{
void ScriptAddCategory(const std::string& name, Categories* self)
{
  // The id is dropped, since the script declaration returns void.
  self->AddCategory(name);
}
} // namespace

int32_t Categories::AddCategory(const std::string& name)
{
  mEntries.push_back({name, mNextID});
  // Returns the id before the increment, so the first category gets 0.
  return mNextID++;
}

// The result points into mEntries; a later AddCategory may reallocate the vector and leave it
// dangling.
const Categories::Category* Categories::FindCategory(const std::string& name) const
{
  std::string lower = ToLower(name);
  for (const Category& entry : mEntries)
    if (ToLower(entry.mName) == lower)
      return &entry;
  return nullptr;
}

int Categories::RegisterScriptInterface(asIScriptEngine* engine)
{
  int result = engine->RegisterObjectType("Categories", 0, asOBJ_REF | asOBJ_NOCOUNT);
  if (result >= 0)
    result = engine->RegisterObjectMethod("Categories", "void AddCategory(const string &in)",
                                          asFUNCTION(ScriptAddCategory), asCALL_CDECL_OBJLAST);
  // The address of the pointer is registered, so scripts follow whatever gCategories holds at the
  // time.
  if (result >= 0)
    result = engine->RegisterGlobalProperty("Categories @ gCategories", &gCategories);
  return result < 0 ? result : 0;
}
