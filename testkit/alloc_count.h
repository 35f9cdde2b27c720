#pragma once
// Counts heap allocations of the calling thread, for benchmarks that promise allocation-free frames.
// Every allocation ends in malloc (new, the standard containers, Bullet's allocator, C libraries),
// so the counter sits there. Other threads (audio mixing, downloads) keep their own counts.
namespace ty::testkit {

// Allocations made by this thread since it started; -1 where counting is not built in (sanitizer
// builds bring their own allocator).
long long AllocationCount();
bool CountingAllocations();

}  // namespace ty::testkit
