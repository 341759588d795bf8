// Stations processed on several threads, with the outcome of the plain loop
// over them in station order.
//
// Thread count: the environment variable OMP_NUM_THREADS (a positive count;
// of a list such as "4,2" the first entry), else the processors this process
// may run on.  1 is the plain sequential loop on the caller's thread.  The
// threads live for one loop; no state outlives it.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace varn::core {

// Upper bound of the thread count taken from the environment.
inline constexpr int kMaxWorkerThreads = 256;

// The number of threads a station loop may use (>= 1): the fixed count set
// with set_worker_thread_count, else OMP_NUM_THREADS, else the processors.
int worker_thread_count();

// Fixes the thread count of later station loops (tests and benchmarks
// compare counts within one process); 0 returns to the environment's.
void set_worker_thread_count(int n);

// Parses a thread count as OMP_NUM_THREADS gives it: optional blanks, a
// decimal count, and optionally a comma and more (ignored).  Returns 0 for a
// missing, empty, malformed, zero or negative value; counts above
// kMaxWorkerThreads give kMaxWorkerThreads.
int parse_thread_count(const char* text);

// The first station, in index order, whose body returned a non-zero code:
// station 0 and code 0 when none did.
struct StationFailure {
  int station = 0;
  int code = 0;
};

namespace parallel_detail {
using StationBody = int (*)(void* context, int station);
StationFailure run_stations(int n, int threads, StationBody body, void* context);
}  // namespace parallel_detail

// Runs body(i) -> int for the stations i = 1..n, on up to threads threads
// (worker_thread_count() when 0), and returns what the loop
//   for i = 1..n: if (code = body(i)) != 0, stop with (i, code)
// returns.  Every station before the failing one has run to its end; a
// station after it may have run too (another thread took it), and its
// results are the caller's to undo.  An exception thrown by the body of the
// failing station (the first in index order that failed or threw) is
// rethrown here after every thread has stopped.
//
// The bodies of different stations run at the same time: each must write
// only its own station's data and read nothing another station writes.
template <class Body>
StationFailure for_each_station(int n, Body&& body, int threads = 0) {
  using B = std::remove_reference_t<Body>;
  return parallel_detail::run_stations(
      n, threads,
      [](void* context, int station) { return (*static_cast<B*>(context))(station); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace varn::core
