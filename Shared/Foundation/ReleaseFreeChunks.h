#pragma once
// The pools carve records of one size from chunks and keep the free ones in a list linked through
// each free record's first bytes, besides the fresh records they have not handed out yet. A chunk
// all of whose records are free holds nothing and goes back to the heap. In the chunks that stay,
// the whole pages under a run of free records go back to the system: the run becomes fresh
// records, so that a few long-lived records do not keep their chunk's other pages. The pool's
// thread only.

#include "Shared/Foundation/FreshRecords.h"

#include <cstddef>
#include <memory>
#include <vector>

// Frees the chunks (each of `recordsPerChunk` records of `recordSize` bytes) whose records are all
// on the free list that begins at `head` or among `fresh`, gives the pages of the other chunks'
// runs of free records back to the system, and links the free records left in address order.
// Returns how many chunks were freed.
size_t ReleaseFreeChunks(std::byte*& head, FreshRecords& fresh, std::vector<std::unique_ptr<std::byte[]>>& chunks,
                         size_t recordsPerChunk, size_t recordSize);
