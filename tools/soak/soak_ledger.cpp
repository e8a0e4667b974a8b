// The ledger's table and the recording replacements of the C library's allocation
// functions and of operator new and delete.

#include "soak_ledger.h"

#include <cerrno>
#include <cstdlib>
#include <new>

Ledger ledger;

namespace {

constexpr size_t tableMask = tableSize - 1;
constexpr size_t tableLimit = tableSize / 4 * 3;  // beyond this the probes grow long

size_t slotOf(uintptr_t address) {
  return static_cast<size_t>((uint64_t{address} >> 4) * 0x9E3779B97F4A7C15ull >> (64 - tableBits));
}

void record(void* block, size_t size) {
  ++ledger.allocations;
  if (ledger.total.blocks >= static_cast<int64_t>(tableLimit)) {
    ledger.full = true;
    return;
  }
  const auto address = reinterpret_cast<uintptr_t>(block);
  size_t i = slotOf(address);
  while (ledger.blocks[i].address != 0) i = (i + 1) & tableMask;
  ledger.blocks[i] = Block{address, static_cast<uint32_t>(size), ledger.tag};
  ledger.total.bytes += static_cast<int64_t>(size);
  ++ledger.total.blocks;
  ledger.pending.bytes += static_cast<int64_t>(size);
  ++ledger.pending.blocks;
}


// Removes the block from the table, closing the gap so that later probes still find
// their blocks; blocks the table never held are passed over.
void erase(void* pointer) {
  ++ledger.releases;
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  size_t i = slotOf(address);
  while (ledger.blocks[i].address != address) {
    if (ledger.blocks[i].address == 0) return;
    i = (i + 1) & tableMask;
  }
  SOAKForgetBlock(ledger.blocks[i]);
  for (size_t j = (i + 1) & tableMask; ledger.blocks[j].address != 0; j = (j + 1) & tableMask) {
    const size_t home = slotOf(ledger.blocks[j].address);
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    ledger.blocks[i] = ledger.blocks[j];
    i = j;
  }
  ledger.blocks[i] = Block{};
}

}  // namespace

// The C library's own allocator, behind the recording replacements of the standard
// functions; operator new and delete go through the same replacements.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (block != nullptr) record(block, size);
  return block;
}

void free(void* block) noexcept {
  if (block == nullptr) return;
  erase(block);
  __libc_free(block);
}

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (block != nullptr) record(block, count * size);
  return block;
}

// A resized block counts as one release and one allocation.
void* realloc(void* block, size_t size) noexcept {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr) return nullptr;
  erase(block);
  record(moved, size);
  return moved;
}

void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  if (block != nullptr) record(block, size);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
}  // extern "C"

void* operator new(size_t size) {
  void* block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
