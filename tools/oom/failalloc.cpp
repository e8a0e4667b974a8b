// The allocation-failure injector. The C allocation functions are replaced through
// the linker (-Wl,--wrap=malloc and the like, so the real ones, or a checker's, stay
// underneath), and operator new in all its forms is replaced here on top of them:
// a failed throwing new throws std::bad_alloc as the real one does.

#include "failalloc.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
int __real_posix_memalign(void** out, size_t alignment, size_t size);
}

namespace {

uint64_t counted = 0;
uint64_t failing = 0;  // the first allocation to fail, 0 for none
bool onward = false;
uint64_t failed = 0;

// Counts one allocation; true when it is to fail.
bool fails() {
  ++counted;
  const bool fail = failing != 0 && (counted == failing || (onward && counted > failing));
  if (fail) ++failed;
  return fail;
}

void* allocate(size_t size, size_t alignment) {
  if (fails()) return nullptr;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return __real_malloc(size);
  void* block = nullptr;
  return __real_posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

}  // namespace

namespace failalloc {

void Arm(uint64_t n, bool from) {
  counted = 0;
  failed = 0;
  failing = n;
  onward = from;
}

uint64_t Count() { return counted; }
uint64_t Failed() { return failed; }

}  // namespace failalloc

extern "C" {

void* __wrap_malloc(size_t size) {
  if (fails()) { errno = ENOMEM; return nullptr; }
  return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
  if (fails()) { errno = ENOMEM; return nullptr; }
  return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
  if (fails()) { errno = ENOMEM; return nullptr; }
  return __real_realloc(block, size);
}

void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  if (fails()) { errno = ENOMEM; return nullptr; }
  return __real_aligned_alloc(alignment, size);
}

int __wrap_posix_memalign(void** out, size_t alignment, size_t size) {
  if (fails()) return ENOMEM;
  return __real_posix_memalign(out, alignment, size);
}

}  // extern "C"

namespace {

// What the real throwing new does when it gets no memory, also in a build without
// exceptions, where the throw ends the process.
[[noreturn]] void outOfMemory() {
#if defined(__cpp_exceptions)
  throw std::bad_alloc();
#else
  std::__throw_bad_alloc();
#endif
}

}  // namespace

void* operator new(size_t size) {
  void* block = allocate(size, 0);
  if (block == nullptr) outOfMemory();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) {
  void* block = allocate(size, static_cast<size_t>(alignment));
  if (block == nullptr) outOfMemory();
  return block;
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }

// A program run whole (the capture tool) is armed from its environment before main:
// VELK_FAIL_AT=n (and VELK_FAIL_ONWARD=1) fail as Arm does; VELK_FAIL_COUNT=FILE
// writes "allocations start-up-begin start-up-end" there at exit, the start-up
// bounds as failalloc::MarkStartUp saw them.
namespace {

uint64_t startUpBegin = 0;
uint64_t startUpEnd = 0;
const char* countFile = nullptr;

void writeCount() {
  FILE* file = std::fopen(countFile, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%llu %llu %llu\n", static_cast<unsigned long long>(counted),
               static_cast<unsigned long long>(startUpBegin), static_cast<unsigned long long>(startUpEnd));
  std::fclose(file);
}

__attribute__((constructor)) void armFromEnvironment() {
  const char* at = std::getenv("VELK_FAIL_AT");
  if (at == nullptr) return;
  const char* onwardText = std::getenv("VELK_FAIL_ONWARD");
  failalloc::Arm(std::strtoull(at, nullptr, 10), onwardText != nullptr && onwardText[0] == '1');
  countFile = std::getenv("VELK_FAIL_COUNT");
  if (countFile != nullptr) std::atexit(writeCount);
}

}  // namespace

void failalloc::MarkStartUp(bool begin) { (begin ? startUpBegin : startUpEnd) = counted; }
