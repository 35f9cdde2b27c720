// Replaces malloc and friends with glibc's own entry points plus a per-thread counter.
#include "testkit/alloc_count.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TY_COUNT_ALLOCATIONS 0
#else
#define TY_COUNT_ALLOCATIONS 1
#endif

#if TY_COUNT_ALLOCATIONS
// Empty and never inlined, so that a debugger can stop in it.
extern "C" __attribute__((noinline, used)) void ty_allocation_trap() { asm volatile(""); }

namespace {
// Initial-exec TLS of the executable itself: reading it never allocates.
__thread long long tAllocations = 0;
__thread bool tTrapArmed = false;

void CountOne() {
  ++tAllocations;
  if (tTrapArmed) ty_allocation_trap();
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  CountOne();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  CountOne();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  CountOne();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t align, size_t n) {
  CountOne();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  CountOne();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  CountOne();
  void* p = __libc_memalign(align, n);
  if (!p && n) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif

namespace ty::testkit {

long long AllocationCount() {
#if TY_COUNT_ALLOCATIONS
  return tAllocations;
#else
  return -1;
#endif
}

bool CountingAllocations() { return TY_COUNT_ALLOCATIONS != 0; }

void ArmAllocationTrap([[maybe_unused]] bool armed) {
#if TY_COUNT_ALLOCATIONS
  tTrapArmed = armed;
#endif
}

}  // namespace ty::testkit
