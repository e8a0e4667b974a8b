// The soak's allocation ledger: every live block of the process with its size and
// the stretch of the show that made it, kept by replacements of malloc and operator
// new in a fixed open-addressing table, so that recording allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int tableBits = 18;
constexpr size_t tableSize = size_t{1} << tableBits;

// A live block: its address, its requested size and its tag, the number of pictures
// shown before it was made. A tag names the stretch between two shown pictures.
struct Block {
  uintptr_t address;
  uint32_t size;
  int32_t tag;
};

// Live bytes and blocks of one kind.
struct Live {
  int64_t bytes;
  int64_t blocks;
};

// Every allocation of the process. Blocks whose stretch has not been booked to a
// scene run yet are pending; the hook books them at the next shown frame.
struct Ledger {
  uint64_t allocations;
  uint64_t releases;
  Live total;
  Live pending;
  int32_t tag;
  bool full;  // a block went unrecorded
  Block blocks[tableSize];
};
extern Ledger ledger;

// Takes a released block off the figures of the stretch that made it; the run
// bookkeeping defines it.
void SOAKForgetBlock(const Block& block);
