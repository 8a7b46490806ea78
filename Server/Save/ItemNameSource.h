#pragma once
// The item definitions and recipes of the running content, by name, as the object-ID table of
// the world save sees them. Names are the editor names (the content's lookup keys).
// Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

class ItemNameSource
{
public:
  virtual ~ItemNameSource() = default;

  // The names of one category's definitions in list order (position = index); empty for a code
  // the table does not know.
  virtual std::vector<std::string> GetNames(int32_t category) const = 0;
  virtual std::vector<std::string> GetRecipeNames() const = 0;
};
