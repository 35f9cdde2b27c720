#include "platform/core/block_pool.h"

#include <algorithm>
#include <cstring>

namespace ty::block_pool {

namespace {

// Sanitizer builds hand every block to the heap, where use after free and overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif
#else
constexpr bool kPooling = true;
#endif

constexpr size_t kStep = alignof(std::max_align_t);  // every block keeps the heap's alignment
constexpr size_t kLargest = 8192;                    // larger blocks go straight to the heap
constexpr size_t kClasses = kLargest / kStep;

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  FreeBlock* heads[kClasses] = {};
  ~Lists();
};

thread_local bool tGone = false;  // the thread's lists are gone: blocks go back to the heap

Lists::~Lists() {
  for (size_t i = 0; i < kClasses; ++i)
    while (FreeBlock* b = heads[i]) {
      heads[i] = b->next;
      ::operator delete(b);
    }
  tGone = true;
}

Lists& Mine() {
  thread_local Lists lists;
  return lists;
}

size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }

}  // namespace

void* Allocate(size_t bytes) {
  if (!kPooling || bytes > kLargest || tGone) return ::operator new(bytes);
  size_t c = ClassOf(bytes);
  Lists& l = Mine();
  if (FreeBlock* b = l.heads[c]) {
    l.heads[c] = b->next;
    return b;
  }
  return ::operator new((c + 1) * kStep);
}

void Free(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (!kPooling || bytes > kLargest || tGone) {
    ::operator delete(p);
    return;
  }
  size_t c = ClassOf(bytes);
  Lists& l = Mine();
  auto* b = static_cast<FreeBlock*>(p);
  b->next = l.heads[c];
  l.heads[c] = b;
}

namespace {
constexpr size_t kHeader = kStep;  // the size, in front of the block, keeping its alignment
}

void* AllocateSized(size_t bytes) {
  auto* p = static_cast<unsigned char*>(Allocate(bytes + kHeader));
  *reinterpret_cast<size_t*>(p) = bytes;
  return p + kHeader;
}

size_t SizeOf(const void* p) noexcept {
  return p ? *reinterpret_cast<const size_t*>(static_cast<const unsigned char*>(p) - kHeader) : 0;
}

void FreeSized(void* p) noexcept {
  if (!p) return;
  unsigned char* b = static_cast<unsigned char*>(p) - kHeader;
  Free(b, *reinterpret_cast<size_t*>(b) + kHeader);
}

void* ReallocateSized(void* p, size_t bytes) {
  if (!p) return AllocateSized(bytes);
  size_t old = SizeOf(p);
  if (kPooling && ClassOf(old + kHeader) == ClassOf(bytes + kHeader) && old + kHeader <= kLargest) {
    *reinterpret_cast<size_t*>(static_cast<unsigned char*>(p) - kHeader) = bytes;
    return p;
  }
  void* q = AllocateSized(bytes);
  std::memcpy(q, p, std::min(old, bytes));
  FreeSized(p);
  return q;
}

}  // namespace ty::block_pool
