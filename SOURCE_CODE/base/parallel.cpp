#include "base/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace varn::core {

namespace {

std::atomic<int> g_fixed_count{0};

int processors_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(std::min<unsigned>(n, kMaxWorkerThreads)) : 1;
}

// The lowest failing station seen so far, with its code or exception.
class FirstFailure {
 public:
  explicit FirstFailure(int n) : limit_(n + 1) {}

  // Stations above the lowest failure need not run.
  bool beyond(int station) const { return station > limit_.load(std::memory_order_relaxed); }

  void record(int station, int code, std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.station != 0 && failure_.station < station) return;
    failure_ = {station, code};
    error_ = std::move(error);
    limit_.store(station, std::memory_order_relaxed);
  }

  StationFailure result() {
    if (error_) std::rethrow_exception(error_);
    return failure_;
  }

 private:
  std::atomic<int> limit_;
  std::mutex mutex_;
  StationFailure failure_;
  std::exception_ptr error_;
};

}  // namespace

int parse_thread_count(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  long value = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    // Decided before it can overflow: anything above the bound is the bound.
    if (value <= kMaxWorkerThreads) value = value * 10 + (*text - '0');
  }
  while (*text == ' ' || *text == '\t') ++text;
  if (digits == 0 || (*text != '\0' && *text != ',')) return 0;
  if (value < 1) return 0;
  return static_cast<int>(std::min<long>(value, kMaxWorkerThreads));
}

int worker_thread_count() {
  const int fixed = g_fixed_count.load(std::memory_order_relaxed);
  if (fixed > 0) return fixed;
  const int from_environment = parse_thread_count(std::getenv("OMP_NUM_THREADS"));
  return from_environment > 0 ? from_environment : processors_available();
}

void set_worker_thread_count(int n) {
  g_fixed_count.store(std::clamp(n, 0, kMaxWorkerThreads), std::memory_order_relaxed);
}

namespace parallel_detail {

StationFailure run_stations(int n, int threads, StationBody body, void* context) {
  if (n < 1) return {};
  if (threads <= 0) threads = worker_thread_count();
  threads = std::min(threads, n);
  if (threads <= 1) {
    for (int i = 1; i <= n; ++i) {
      if (const int code = body(context, i); code != 0) return {i, code};
    }
    return {};
  }

  FirstFailure failure(n);
  std::atomic<int> next{1};
  // Stations are handed out one at a time in index order: a station is
  // milliseconds of work, so the hand-out costs nothing, and the threads
  // finish together.
  const auto work = [&] {
    for (;;) {
      const int i = next.fetch_add(1, std::memory_order_relaxed);
      if (i > n || failure.beyond(i)) return;
      try {
        if (const int code = body(context, i); code != 0) failure.record(i, code, nullptr);
      } catch (...) {
        failure.record(i, 0, std::current_exception());
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  for (int k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there share the work
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  return failure.result();
}

}  // namespace parallel_detail
}  // namespace varn::core
