#pragma once
// The pools carve records of one size from chunks and keep the free ones in a list linked through
// each free record's first bytes. A chunk whose every record is on that list holds nothing, and
// can go back to the heap: this finds such chunks and frees them. The pool's thread only.

#include <cstddef>
#include <memory>
#include <vector>

// Frees the chunks (each of `recordsPerChunk` records) whose records are all on the free list that
// begins at `head`, and links the other free records in their order again. Returns how many
// chunks were freed.
size_t ReleaseFreeChunks(std::byte*& head, std::vector<std::unique_ptr<std::byte[]>>& chunks, size_t recordsPerChunk);
