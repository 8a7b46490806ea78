#pragma once
// One preprocessor definition handed to a shader compile: `#define mName mValue`.

#include <string>

struct ShaderDefine
{
  std::string mName;
  std::string mValue;

  bool operator==(const ShaderDefine&) const = default;
};
