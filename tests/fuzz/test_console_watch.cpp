// The console watch of the fuzz targets sends descriptors 1 and 2 into a
// scratch file for the span of a call.  What must be seen all the same goes
// past it to the standard error: a sanitizer's report of a fault in that
// span (the process ends with it), and the messages a fuzz program writes to
// the stream it kept.  Each case runs in a child whose standard error the
// death test reads.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "fuzz/console_watch.hpp"

namespace varn::fuzz {
namespace {

// A read one byte past the end of a heap block.
void read_past_a_block() {
  const auto block = std::make_unique<char[]>(8);
  volatile int past = 8;
  volatile char c = block[past];
  (void)c;
}

// A signed addition that overflows.
void overflow_an_int() {
  volatile int big = INT_MAX;
  volatile int sum = big + 1;
  (void)sum;
}

struct Fault {
  const char* name;
  // A symbol of the sanitizer's runtime.  Every object of a sanitizer build
  // is built with the same sanitizers, so the runtime in the process means
  // the faults here are caught (gcc names UndefinedBehaviorSanitizer in no
  // macro).
  const char* runtime_symbol;
  void (*cause)();
  const char* report;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class SanitizerReport : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    if (dlsym(RTLD_DEFAULT, GetParam().runtime_symbol) == nullptr) {
      GTEST_SKIP() << "built without " << GetParam().name;
    }
  }
};

TEST_P(SanitizerReport, FromInsideAWatchReachesStandardError) {
  const Fault& f = GetParam();
  EXPECT_DEATH(
      {
        ConsoleWatch watch;
        f.cause();
      },
      f.report);
}

// As in the fuzz programs: the stream kept before the first watch.
TEST_P(SanitizerReport, FromInsideAWatchReachesTheKeptStandardError) {
  const Fault& f = GetParam();
  EXPECT_DEATH(
      {
        keep_reports_on_stderr();
        ConsoleWatch watch;
        f.cause();
      },
      f.report);
}

INSTANTIATE_TEST_SUITE_P(
    Runtimes, SanitizerReport,
    ::testing::Values(
        Fault{"AddressSanitizer", "__asan_init", read_past_a_block,
              "AddressSanitizer: heap-buffer-overflow"},
        // gcc's runtime of its own, beside AddressSanitizer's, with a report
        // file of its own.
        Fault{"UndefinedBehaviorSanitizer", "__ubsan_handle_add_overflow_abort", overflow_an_int,
              "runtime error: signed integer overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed check of a fuzz program, written in mid watch: the watch holds
// what went to descriptor 2, the kept stream reaches the standard error.
TEST(ConsoleWatch, KeptStreamReachesStandardErrorWhileTheWatchHoldsDescriptor2) {
  EXPECT_DEATH(
      {
        std::FILE* kept = keep_reports_on_stderr();
        ConsoleWatch watch;
        std::fputs("written by the call\n", stderr);
        std::fprintf(kept, "check failed; the watch holds: %s", watch.written().c_str());
        std::abort();
      },
      "check failed; the watch holds: written by the call");
}

}  // namespace
}  // namespace varn::fuzz
