#pragma once
// The byte stream of a placed-cube tree, the one form in which the tree leaves its owner: the
// world save's cube section and the cube data of the game-start message (compressed there).
// Server and client keep different node types (the client's carries render data), so the
// writer and the reader are templates over the node; a node type offers
//   bool IsEmpty(int octant) const, bool IsLeaf(int octant) const,
//   int32_t Material(int octant) const           (leaf octants only),
//   const Node* Branch(int octant) const         (branch octants only),
//   void SetLeaf(int octant, int32_t material),  Node* AddBranch(int octant)   (reader only).
//
// Per node, from the root: byte child mask (bit i: octant i holds a leaf or a branch), byte leaf
// mask (bit i: octant i is a leaf), one byte per leaf in ascending octant order with the low 8 bits
// of its material, then the streams of the branch children in descending octant order (7 first).
// No header, count or terminator. A tree of n nodes and m leaves takes 2n + m bytes.
//
// The reader checks every byte against the buffer and refuses leaf bits outside the child mask and
// nesting deeper than kCubeTreeMaxDepth; after a refusal the buffer is bad and the partly read
// tree must be cleared by the caller. Both run on the thread that owns the tree and the buffer.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Foundation/PacketData.h"

// Levels below the root that a tree may have: cells down to 16384 / 2^20 = 1/64 unit across.
constexpr int kCubeTreeMaxDepth = 20;

template <class Node>
void WriteCubeTree(const Node& root, PacketData& packet)
{
  std::vector<const Node*> stack{&root};
  while (!stack.empty())
  {
    const Node* node = stack.back();
    stack.pop_back();
    uint8_t childMask = 0;
    uint8_t leafMask = 0;
    for (int i = 0; i < 8; ++i)
    {
      if (node->IsEmpty(i))
        continue;
      childMask |= uint8_t(1u << i);
      if (node->IsLeaf(i))
        leafMask |= uint8_t(1u << i);
      else
        stack.push_back(node->Branch(i)); // ascending, so octant 7 is popped first
    }
    packet.AddByte(childMask);
    packet.AddByte(leafMask);
    for (int i = 0; i < 8; ++i)
      if (leafMask & (1u << i))
        packet.AddByte(uint8_t(node->Material(i) & 0xFF));
  }
}

// Fills an empty node from the stream at the buffer's position. 0, or -1 with the buffer bad.
template <class Node>
int ReadCubeTree(PacketData& packet, Node& node, int depth = 0)
{
  if (depth >= kCubeTreeMaxDepth)
  {
    packet.MarkBad("cube tree nested deeper than " + std::to_string(kCubeTreeMaxDepth) + " levels");
    return -1;
  }
  uint8_t childMask = packet.GetByte();
  uint8_t leafMask = packet.GetByte();
  if (packet.IsBad())
    return -1;
  if (leafMask & ~childMask)
  {
    packet.MarkBad("cube tree leaf outside its node's child mask");
    return -1;
  }
  for (int i = 0; i < 8; ++i)
  {
    if (!(leafMask & (1u << i)))
      continue;
    uint8_t material = packet.GetByte();
    if (packet.IsBad())
      return -1;
    node.SetLeaf(i, material);
  }
  uint8_t branchMask = childMask & ~leafMask;
  for (int i = 7; i >= 0; --i)
    if ((branchMask & (1u << i)) && ReadCubeTree(packet, *node.AddBranch(i), depth + 1) < 0)
      return -1;
  return 0;
}
