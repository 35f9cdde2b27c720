#pragma once
// Counts heap allocations of the calling thread, for benchmarks that promise allocation-free frames.
// Every allocation ends in malloc (new, the standard containers, Bullet's allocator, C libraries),
// so the counter sits there. Other threads (audio mixing, downloads) keep their own counts.
namespace ty::testkit {

// Allocations made by this thread since it started; -1 where counting is not built in (sanitizer
// builds bring their own allocator).
long long AllocationCount();
bool CountingAllocations();

// While armed (on this thread), every allocation also calls ty_allocation_trap(), an empty function
// to break on: `gdb -ex 'break ty_allocation_trap' -ex run --args build/release/bench/bench_play_scene`
// shows where a frame allocates.
void ArmAllocationTrap(bool armed);

}  // namespace ty::testkit
