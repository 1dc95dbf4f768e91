#include "math/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tamrel {

namespace {

std::atomic<unsigned> core_limit{0};
thread_local bool inside_parallel_work = false;

// The cores this process may run on (taskset, cgroups), not those the machine has.
unsigned cores_allowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned cores_in_use() {
    static const unsigned machine = cores_allowed();
    const unsigned limit = core_limit.load(std::memory_order_relaxed);
    return limit == 0 ? machine : std::min(machine, limit);
}

unsigned cores_for_work_here() { return inside_parallel_work ? 1 : cores_in_use(); }

void limit_cores(unsigned cores) { core_limit.store(cores, std::memory_order_relaxed); }

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
    const std::size_t threads = std::min<std::size_t>(cores_for_work_here(), count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    // Each thread takes the next index until none is left.
    std::atomic<std::size_t> next{0};
    auto take_turns = [&] {
        inside_parallel_work = true;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
        inside_parallel_work = false;
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(take_turns);
    take_turns();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace tamrel
