#include "math/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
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

// Helper threads that stay for the life of the process: starting threads for
// each call would cost more than a sum of 100,000 terms takes on one core.
// They block every signal, so that a Ctrl-C always reaches the thread that
// asks about it. A helper that cannot be started leaves the work to those that
// are, down to the calling thread alone.
struct helper_pool {
    std::mutex lock;  // held by the one call that uses the helpers
    std::mutex state;
    std::condition_variable wake, finished;
    std::vector<std::thread> helpers;
    std::atomic<std::uint64_t> generation{0};  // one more for every call, changed under state
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t count = 0, wanted = 0;  // the call's indices, and the helpers it asked for
    std::size_t joined = 0;
    std::atomic<std::size_t> running{0};  // changed under state
    std::atomic<std::size_t> next{0};
    std::exception_ptr thrown;  // the first thing a call's work threw, under state

    // Takes indices until none is left. What the work throws ends this
    // thread's turns, not the process: the first such exception goes to the
    // caller, and the indices left are taken by no one.
    void take_turns() {
        inside_parallel_work = true;
        try {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) (*work)(i);
        } catch (...) {
            next.store(count, std::memory_order_relaxed);
            std::lock_guard<std::mutex> guard(state);
            if (!thrown) thrown = std::current_exception();
        }
        inside_parallel_work = false;
    }

    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            // A call often follows the last one closely (a curve's points, a
            // search's steps): waiting awake for a while saves the wake-up,
            // which takes longer than a short sum.
            for (int round = 0; round < awake_rounds && generation.load(std::memory_order_acquire) == seen; ++round) {
                pause();
            }
            std::unique_lock<std::mutex> guard(state);
            wake.wait(guard, [&] { return generation.load(std::memory_order_relaxed) != seen; });
            seen = generation.load(std::memory_order_relaxed);
            if (joined == wanted) continue;  // enough helpers for this call
            ++joined;
            ++running;
            guard.unlock();
            take_turns();
            guard.lock();
            if (--running == 0) finished.notify_all();
        }
    }

    static constexpr int awake_rounds = 20000;  // about 100 µs
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    bool cannot_grow = false;  // a helper could not be started: none is tried again

    // Starts helpers until there are wanted of them, or none more can start.
    void grow(std::size_t helpers_wanted) {
        if (helpers.size() >= helpers_wanted || cannot_grow) return;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            while (helpers.size() < helpers_wanted) helpers.emplace_back([this] { serve(); });
        } catch (...) {
            // No more threads (a limit on processes or memory): carry on with these.
            cannot_grow = true;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

helper_pool& pool() {
    // Never destroyed: the helpers wait in it until the process ends.
    static helper_pool* const made = new helper_pool;
    return *made;
}

void run_alone(std::size_t count, const std::function<void(std::size_t)>& work) {
    struct inside {
        bool was = inside_parallel_work;
        inside() { inside_parallel_work = true; }
        ~inside() { inside_parallel_work = was; }
    } marked;
    for (std::size_t i = 0; i < count; ++i) work(i);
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
    helper_pool& helpers = pool();
    // Another thread's call has the helpers: this one runs on its own thread.
    std::unique_lock<std::mutex> in_use(helpers.lock, std::try_to_lock);
    if (!in_use.owns_lock()) return run_alone(count, work);
    helpers.grow(threads - 1);
    {
        std::lock_guard<std::mutex> guard(helpers.state);
        helpers.work = &work;
        helpers.count = count;
        helpers.wanted = std::min(threads - 1, helpers.helpers.size());
        helpers.joined = 0;
        helpers.next.store(0, std::memory_order_relaxed);
        helpers.generation.fetch_add(1, std::memory_order_release);
    }
    helpers.wake.notify_all();
    helpers.take_turns();
    // Every index has been taken; wait for the helpers that took some (awake
    // for a while: they are about to finish). A helper that wakes late finds
    // nothing left to take.
    for (int round = 0; round < helper_pool::awake_rounds && helpers.running.load(std::memory_order_acquire) != 0;
         ++round) {
        helper_pool::pause();
    }
    std::unique_lock<std::mutex> guard(helpers.state);
    helpers.finished.wait(guard, [&] { return helpers.running.load(std::memory_order_relaxed) == 0; });
    helpers.wanted = helpers.joined;  // no late helper joins a finished call
    helpers.work = nullptr;
    if (helpers.thrown) std::rethrow_exception(std::exchange(helpers.thrown, nullptr));
}

}  // namespace tamrel
