// The one place where Tamrel's numbers are computed on several cores. Work is
// split by index and every result lands in its own slot, so the numbers are
// the same bits whatever the number of cores; only the time changes.
#pragma once

#include <cstddef>
#include <functional>

namespace tamrel {

// Runs work(i) for every i in [0, count), spread over the cores in use, and
// returns when all are done. Each call must write only its own results. A call
// from inside such work runs on its own thread, one i after the other. What a
// work(i) throws comes out of parallel_for once every thread has stopped (the
// first of them, if several throw; the remaining i may not have run).
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

// The cores in use: all of the machine's, unless limited (at least 1).
unsigned cores_in_use();

// The cores that a parallel_for called here would spread over: 1 from inside
// such work, else cores_in_use().
unsigned cores_for_work_here();

// Limits the cores in use (0: all of them again); for benchmarks and tests.
void limit_cores(unsigned cores);

}  // namespace tamrel
