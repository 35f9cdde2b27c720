#pragma once
// Small blocks kept for reuse, by size class: sequences, their records and tweens are made and ended
// all through play (a notification's slide, a coin count, a delayed call), and reusing their memory
// keeps a frame free of heap allocations once the first of each size has been made. Each thread
// keeps its own lists; a block may be given back on any thread.
#include <cstddef>
#include <new>

namespace ty::block_pool {

void* Allocate(size_t bytes);
void Free(void* p, size_t bytes) noexcept;

// Blocks that know their size, for C libraries whose free takes none (FreeType, SQLite).
void* AllocateSized(size_t bytes);
void FreeSized(void* p) noexcept;
size_t SizeOf(const void* p) noexcept;
void* ReallocateSized(void* p, size_t bytes);

// For std::allocate_shared and the standard containers.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const {
    return true;
  }
};

}  // namespace ty::block_pool
