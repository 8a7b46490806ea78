#pragma once
// Writes small glTF 2.0 files, for the default models the content maker hands to the model tool
// and for the tool's tests and benchmarks: the binary data go into one buffer embedded as base64,
// and each Add call returns the index of an accessor over what it added. Document() wraps the caller's own top-level members (scenes, nodes, meshes, skins,
// animations, materials) into the whole file.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class GltfWriter
{
public:
  // Floats in groups of the type's size: "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4".
  int AddFloats(const std::vector<float>& values, const std::string& type)
  {
    return AddAccessor(values.data(), values.size() * 4, 5126, values.size() / Components(type), type);
  }
  // Triangle corners.
  int AddIndices(const std::vector<uint32_t>& indices)
  {
    return AddAccessor(indices.data(), indices.size() * 4, 5125, indices.size(), "SCALAR");
  }
  // Four joint numbers per vertex.
  int AddJoints(const std::vector<uint16_t>& joints)
  {
    return AddAccessor(joints.data(), joints.size() * 2, 5123, joints.size() / 4, "VEC4");
  }

  std::string Document(const std::string& members) const
  {
    std::string json = "{\"asset\":{\"version\":\"2.0\"}," + members + ",\"buffers\":[{\"byteLength\":" +
                       std::to_string(mBuffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
                       Base64(mBuffer) + "\"}],\"bufferViews\":[";
    for (size_t i = 0; i < mViews.size(); ++i)
      json += (i ? "," : "") + mViews[i];
    json += "],\"accessors\":[";
    for (size_t i = 0; i < mAccessors.size(); ++i)
      json += (i ? "," : "") + mAccessors[i];
    return json + "]}";
  }

private:
  static size_t Components(const std::string& type)
  {
    if (type == "MAT4")
      return 16;
    if (type == "SCALAR")
      return 1;
    return size_t(type[3] - '0');
  }

  int AddAccessor(const void* bytes, size_t size, int componentType, size_t count, const std::string& type)
  {
    while (mBuffer.size() % 4 != 0)
      mBuffer.push_back(0);
    size_t offset = mBuffer.size();
    mBuffer.resize(offset + size);
    std::memcpy(mBuffer.data() + offset, bytes, size);
    mViews.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
                     std::to_string(size) + "}");
    mAccessors.push_back("{\"bufferView\":" + std::to_string(mViews.size() - 1) + ",\"componentType\":" +
                         std::to_string(componentType) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                         type + "\"}");
    return int(mAccessors.size() - 1);
  }

  static std::string Base64(const std::vector<uint8_t>& bytes)
  {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
      uint32_t group = uint32_t(bytes[i]) << 16;
      if (i + 1 < bytes.size())
        group |= uint32_t(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size())
        group |= bytes[i + 2];
      out += digits[(group >> 18) & 63];
      out += digits[(group >> 12) & 63];
      out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
  }

  std::vector<uint8_t> mBuffer;
  std::vector<std::string> mViews;
  std::vector<std::string> mAccessors;
};
