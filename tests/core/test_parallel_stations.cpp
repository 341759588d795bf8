// Stations on several threads: the station loop has the outcome of the loop
// in station order (the first failure in index order, every station before
// it complete), and a whole processing call -- every array VARN_DLL returns,
// the estimators' work arrays, the halfspace module's state and the files
// VARN4_v5 writes -- is the same, bit for bit, whatever the thread count.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "base/parallel.hpp"
#include "core/core_work.hpp"
#include "core/stage_sequence.hpp"
#include "emrec/emrec_state.hpp"
#include "support/synthetic_line.hpp"
#include "support/writer_test_util.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;

// Thread counts set against the plain sequential run: two, an odd count,
// more threads than processors, more threads than stations.
const int kThreadCounts[] = {2, 3, 8, 64};

// Restores the environment's thread count at the end of a test.
struct ThreadCountGuard {
  ~ThreadCountGuard() { set_worker_thread_count(0); }
};

// ---------------------------------------------------------------------------
// The thread count.

TEST(ParallelStations, ThreadCountParsesLikeOmpNumThreads) {
  struct Case {
    const char* text;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, 0, "unset: the processors decide"},
      {"", 0, "empty"},
      {"4", 4, "a count"},
      {" 8 ", 8, "blanks around it"},
      {"4,2", 4, "a nesting list: the first level"},
      {"1", 1, "the sequential run"},
      {"0", 0, "no threads is no count"},
      {"-3", 0, "negative"},
      {"+3", 0, "a sign is not a count"},
      {"three", 0, "not a number"},
      {"3x", 0, "trailing text"},
      {"256", 256, "the bound"},
      {"257", 256, "above the bound"},
      {"99999999999999999999999", 256, "would overflow any integer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_thread_count(c.text), c.expected) << (c.text ? c.text : "(null)") << ": "
                                                      << c.why;
  }
}

TEST(ParallelStations, ThreadCountFollowsTheEnvironmentUnlessFixed) {
  ThreadCountGuard guard;
  const char* old = std::getenv("OMP_NUM_THREADS");
  const std::string saved = old ? old : "";
  setenv("OMP_NUM_THREADS", "3", 1);
  EXPECT_EQ(worker_thread_count(), 3);
  set_worker_thread_count(5);
  EXPECT_EQ(worker_thread_count(), 5);
  set_worker_thread_count(0);
  setenv("OMP_NUM_THREADS", "garbage", 1);
  EXPECT_GE(worker_thread_count(), 1);  // the processors
  unsetenv("OMP_NUM_THREADS");
  EXPECT_GE(worker_thread_count(), 1);
  if (old) setenv("OMP_NUM_THREADS", saved.c_str(), 1);
}

// ---------------------------------------------------------------------------
// The station loop against the loop in station order.

struct LoopCase {
  const char* name;
  int n;
  std::map<int, int> codes;  // station -> non-zero code it returns
  std::set<int> throws;      // stations whose body throws
};

TEST(ParallelStations, LoopHasTheOutcomeOfTheSequentialLoop) {
  const LoopCase cases[] = {
      {"no failure", 40, {}, {}},
      {"one station", 1, {}, {}},
      {"no station", 0, {}, {}},
      {"failure in the middle", 40, {{17, 1}}, {}},
      {"first station fails", 40, {{1, 2}}, {}},
      {"last station fails", 40, {{40, 29}}, {}},
      {"two failures: the earlier counts", 40, {{30, 2}, {9, 1}}, {}},
      {"code before an exception", 40, {{5, 1}}, {12}},
  };
  for (const LoopCase& c : cases) {
    // The sequential loop's answer, worked out by hand from the table.
    int expected_station = 0, expected_code = 0;
    for (int i = 1; i <= c.n; ++i) {
      if (auto it = c.codes.find(i); it != c.codes.end()) {
        expected_station = i;
        expected_code = it->second;
        break;
      }
    }
    for (int threads : {1, 2, 3, 8, 64}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.n) + 1);
      const StationFailure f = for_each_station(
          c.n,
          [&](int i) {
            runs[static_cast<std::size_t>(i)].fetch_add(1);
            if (c.throws.count(i)) throw std::runtime_error("station body failed");
            const auto it = c.codes.find(i);
            return it == c.codes.end() ? 0 : it->second;
          },
          threads);
      EXPECT_EQ(f.station, expected_station) << c.name << ", " << threads << " threads";
      EXPECT_EQ(f.code, expected_code) << c.name << ", " << threads << " threads";
      const int last_needed = expected_station == 0 ? c.n : expected_station;
      for (int i = 1; i <= c.n; ++i) {
        const int ran = runs[static_cast<std::size_t>(i)].load();
        if (i <= last_needed) {
          EXPECT_EQ(ran, 1) << c.name << ": station " << i << ", " << threads << " threads";
        } else {
          EXPECT_LE(ran, 1) << c.name << ": station " << i << ", " << threads << " threads";
        }
      }
    }
  }
}

TEST(ParallelStations, ExceptionOfTheFirstFailingStationIsRethrown) {
  for (int threads : {1, 2, 8}) {
    // Station 7 throws before station 20's code: the loop in order never
    // reaches 20, so the exception is the outcome.
    EXPECT_THROW(for_each_station(
                     40,
                     [](int i) {
                       if (i == 7) throw std::runtime_error("internal");
                       return i == 20 ? 1 : 0;
                     },
                     threads),
                 std::runtime_error)
        << threads << " threads";
  }
}

// ---------------------------------------------------------------------------
// Whole processing calls.

// Everything a call leaves that the thread count must not change.
struct CallRecord {
  std::unique_ptr<RequestArrays> a;
  std::unique_ptr<CoreWorkArrays> w;
  emrec::EmrecState emrec;
};

// Station whose critical times a call replaces, after they are found and
// before the estimation, by values no branch-2 start rule accepts (0: none).
RequestArrays* g_broken_line = nullptr;
int g_broken_station = 0;

void break_critical_times(Stage stage) {
  if (stage != Stage::CriticalTimes || g_broken_line == nullptr) return;
  for (int k = 1; k <= N_CRIT; ++k) g_broken_line->CRIT_TAU(g_broken_station, k) = std::nanf("");
}

CallRecord run_call(const RequestArrays& line, int threads, int broken_station = 0) {
  ThreadCountGuard guard;
  set_worker_thread_count(threads);
  emrec::emrec_state() = emrec::EmrecState{};
  CallRecord rec{std::make_unique<RequestArrays>(line), std::make_unique<CoreWorkArrays>(), {}};
  if (broken_station != 0) {
    g_broken_line = rec.a.get();
    g_broken_station = broken_station;
    set_stage_observer(break_critical_times);
  }
  rec.a->call_varn_dll();
  set_stage_observer(nullptr);
  g_broken_line = nullptr;
  *rec.w = core_work();
  rec.emrec = emrec::emrec_state();
  return rec;
}

template <class Array>
bool same_bytes(const Array& x, const Array& y) {
  return std::memcmp(&x, &y, sizeof(Array)) == 0;
}

// Compares every returned array, the caller's arrays the call changes in
// place, the estimators' work arrays and the module state.
void expect_same_call(const CallRecord& x, const CallRecord& y, const std::string& what) {
  const RequestArrays& p = *x.a;
  const RequestArrays& q = *y.a;
  EXPECT_EQ(p.IERR, q.IERR) << what;
  EXPECT_EQ(std::memcmp(p.ERRORSTRING, q.ERRORSTRING, sizeof p.ERRORSTRING), 0) << what;
  EXPECT_TRUE(same_bytes(p.COND_OUT, q.COND_OUT)) << what << ": COND_OUT";
  EXPECT_TRUE(same_bytes(p.DEP_OUT, q.DEP_OUT)) << what << ": DEP_OUT";
  EXPECT_TRUE(same_bytes(p.TIM_OUT, q.TIM_OUT)) << what << ": TIM_OUT";
  EXPECT_TRUE(same_bytes(p.NTOT_OUT, q.NTOT_OUT)) << what << ": NTOT_OUT";
  EXPECT_TRUE(same_bytes(p.CRIT_TAU, q.CRIT_TAU)) << what << ": CRIT_TAU";
  EXPECT_TRUE(same_bytes(p.MIDPT, q.MIDPT)) << what << ": MIDPT";
  EXPECT_TRUE(same_bytes(p.COORDEN, q.COORDEN)) << what << ": COORDEN";
  EXPECT_TRUE(same_bytes(p.VX_DATA, q.VX_DATA)) << what << ": VX_DATA";
  EXPECT_TRUE(same_bytes(p.VY_DATA, q.VY_DATA)) << what << ": VY_DATA";
  EXPECT_TRUE(same_bytes(p.VZ_DATA, q.VZ_DATA)) << what << ": VZ_DATA";
  EXPECT_TRUE(same_bytes(p.NCHNLZ, q.NCHNLZ)) << what << ": NCHNLZ";
  EXPECT_TRUE(same_bytes(p.AUXVEC, q.AUXVEC)) << what << ": AUXVEC";
  EXPECT_TRUE(same_bytes(x.w->SIG1, y.w->SIG1)) << what << ": SIG1";
  EXPECT_TRUE(same_bytes(x.w->SIG2, y.w->SIG2)) << what << ": SIG2";
  EXPECT_TRUE(same_bytes(x.w->IFLAG, y.w->IFLAG)) << what << ": IFLAG";
  EXPECT_TRUE(same_bytes(x.w->CHW, y.w->CHW)) << what << ": CHW";
  EXPECT_TRUE(same_bytes(x.emrec.BKSIG, y.emrec.BKSIG)) << what << ": BKSIG";
  EXPECT_EQ(std::memcmp(&x.emrec.SIG_HS, &y.emrec.SIG_HS, sizeof(double)), 0) << what;
  EXPECT_EQ(std::memcmp(&x.emrec.RX_DX, &y.emrec.RX_DX, sizeof(double)), 0) << what;
  EXPECT_EQ(x.emrec.QROMB_IERR, y.emrec.QROMB_IERR) << what;
}

// Receivers across a fixed loop: inside, outside, and beyond the sign
// reversal of the decays.
std::unique_ptr<RequestArrays> fixed_loop_line(HalfspaceLine h, int stations) {
  for (int i = 0; i < stations; ++i) {
    h.rx_east.push_back(-350.0f + 800.0f * static_cast<float>(i) / static_cast<float>(stations));
    h.rx_north.push_back(15.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->SIG_ST = 0.05f;
  a->CUTOFF = 1.0e-6f;
  return a;
}

std::unique_ptr<RequestArrays> moving_loop_line(HalfspaceLine h, int stations, int isurv) {
  auto a = test_support::make_request_arrays();
  test_support::fill_moving_loop_line(h, stations, 20.0f, isurv, *a);
  a->SIG_ST = 0.05f;
  a->CUTOFF = 1.0e-9f;
  return a;
}

struct ModeLine {
  std::string name;
  std::function<std::unique_ptr<RequestArrays>()> make;
};

std::vector<ModeLine> mode_lines() {
  std::vector<ModeLine> lines;
  lines.push_back({"IMODE 2 dB/dt, gate average, pulse pair", [] {
                     HalfspaceLine h;
                     h.ngates = 20;
                     h.INST = 1;
                     h.NOPULS = 2;
                     h.OFFTIM = 8.0f;
                     return fixed_loop_line(h, 24);
                   }});
  lines.push_back({"IMODE 2 B field with ramp", [] {
                     HalfspaceLine h;
                     h.IDAT = -2;
                     h.ngates = 16;
                     h.ramp_ms = 0.1f;
                     return fixed_loop_line(h, 16);
                   }});
  lines.push_back({"IMODE 5 UTEM", [] {
                     HalfspaceLine h;
                     h.IMODE = 5;
                     h.NOPULS = 2;
                     h.OFFTIM = 10.0f;
                     h.ngates = 12;
                     return fixed_loop_line(h, 12);
                   }});
  lines.push_back({"IMODE 2 coincident loop", [] {
                     HalfspaceLine h;
                     h.ngates = 15;
                     auto a = fixed_loop_line(h, 10);
                     a->ISURV = 4;
                     return a;
                   }});
  lines.push_back({"IMODE 2 in-loop B field, moving loop", [] {
                     HalfspaceLine h;
                     h.IDAT = -2;
                     h.ngates = 30;
                     h.rx_east = {20.0f};
                     h.rx_north = {0.0f};
                     return moving_loop_line(h, 20, 2);
                   }});
  lines.push_back({"IMODE 2 dB/dt, moving loop", [] {
                     HalfspaceLine h;
                     h.ngates = 15;
                     h.rx_east = {160.0f};
                     h.rx_north = {0.0f};
                     return moving_loop_line(h, 12, 3);
                   }});
  for (int imode : {20, 22}) {
    lines.push_back({"IMODE " + std::to_string(imode) + " quasi-B", [imode] {
                       HalfspaceLine h;
                       h.ngates = 12;
                       auto a = fixed_loop_line(h, 10);
                       a->IMODE = imode;
                       return a;
                     }});
  }
  for (int imode : {1, 21}) {
    lines.push_back({"IMODE " + std::to_string(imode) + " in-line", [imode] {
                       HalfspaceLine h;
                       h.ngates = 6;
                       auto a = fixed_loop_line(h, 3);
                       a->IMODE = imode;
                       a->NCX = 1;
                       for (int i = 1; i <= a->NSTN; ++i) {
                         a->NCHNLX(i) = h.ngates;
                         for (int k = 1; k <= h.ngates; ++k) a->VX_DATA(i, k) = a->VZ_DATA(i, k);
                       }
                       return a;
                     }});
  }
  lines.push_back({"IMODE 0 total field", [] {
                     HalfspaceLine h;
                     h.ngates = 8;
                     auto a = fixed_loop_line(h, 3);
                     a->IMODE = 0;
                     a->NCX = 1;
                     a->NCY = 1;
                     for (int i = 1; i <= a->NSTN; ++i) {
                       a->NCHNLX(i) = a->NCHNLY(i) = h.ngates;
                       for (int k = 1; k <= h.ngates; ++k) {
                         a->VX_DATA(i, k) = 0.3f * a->VZ_DATA(i, k);
                         a->VY_DATA(i, k) = -0.1f * a->VZ_DATA(i, k);
                       }
                     }
                     return a;
                   }});
  for (int isharp : {1, 2, 11}) {
    lines.push_back({"IMODE 2 sharpened " + std::to_string(isharp), [isharp] {
                       HalfspaceLine h;
                       h.ngates = 20;
                       auto a = fixed_loop_line(h, 12);
                       a->ISHARP = isharp;
                       a->NUM_SPLIT = 3;
                       return a;
                     }});
  }
  return lines;
}

TEST(ParallelStations, EveryModeGivesTheSequentialResultBitForBit) {
  for (const ModeLine& m : mode_lines()) {
    const auto line = m.make();
    const CallRecord sequential = run_call(*line, 1);
    EXPECT_TRUE(sequential.a->IERR == 0 || sequential.a->IERR >= 90)
        << m.name << ": IERR " << sequential.a->IERR;
    for (int threads : kThreadCounts) {
      expect_same_call(sequential, run_call(*line, threads),
                       m.name + ", " + std::to_string(threads) + " threads");
    }
  }
}

// A station in the middle of the line whose second branch has no start rule
// (error 1): every station before it complete, its first branch recorded,
// every later station at the entry reset -- checked against the same line
// without the fault -- and the same bits at every thread count.
TEST(ParallelStations, ErrorAtAMiddleStationLeavesTheLaterStationsUnprocessed) {
  HalfspaceLine h;
  h.ngates = 20;
  h.INST = 1;
  const auto line = fixed_loop_line(h, 24);
  const int broken = 15;  // outside the loop, with fitted first-branch channels
  const CallRecord clean = run_call(*line, 1);
  ASSERT_EQ(clean.a->IERR, 0);
  const CallRecord sequential = run_call(*line, 1, broken);
  ASSERT_EQ(sequential.a->IERR, IERR_GET_CON2_A);
  EXPECT_EQ(std::string(sequential.a->ERRORSTRING, 70),
            std::string(ERRORSTRINGLIST(IERR_GET_CON2_A)).substr(0, 70));

  // Stations before the broken one as without the fault; the broken one's
  // first branch (whose starts the broken critical times change) recorded
  // with fitted channels, its second branch not; every later station at the
  // entry reset.
  const CoreWorkArrays& c = *clean.w;
  const CoreWorkArrays& s = *sequential.w;
  int fitted_at_broken = 0;
  for (int i = 1; i <= line->NSTN; ++i) {
    for (int j = 1; j <= MAX_CHANNELS; ++j) {
      for (int p = 1; p <= 4; ++p) {
        if (i < broken) {
          ASSERT_EQ(s.SIG1(i, j, p), c.SIG1(i, j, p)) << "station " << i << " channel " << j;
          ASSERT_EQ(s.SIG2(i, j, p), c.SIG2(i, j, p)) << "station " << i << " channel " << j;
        } else {
          if (i > broken) {
            ASSERT_EQ(s.SIG1(i, j, p), 0.0f) << "station " << i << " channel " << j;
          }
          ASSERT_EQ(s.SIG2(i, j, p), 0.0f) << "station " << i << " channel " << j;
        }
      }
      if (i < broken) {
        ASSERT_EQ(s.IFLAG(i, j, 1), c.IFLAG(i, j, 1)) << i << " " << j;
        ASSERT_EQ(s.IFLAG(i, j, 2), c.IFLAG(i, j, 2)) << i << " " << j;
      } else {
        if (i > broken) {
          ASSERT_EQ(s.IFLAG(i, j, 1), 0) << i << " " << j;
        }
        ASSERT_EQ(s.IFLAG(i, j, 2), 0) << i << " " << j;
      }
      if (i == broken && s.IFLAG(i, j, 1) == 1) ++fitted_at_broken;
    }
  }
  EXPECT_GT(fitted_at_broken, 0);
  // The editing did not run: no sounding.
  for (int i = 1; i <= line->NSTN; ++i) EXPECT_EQ(sequential.a->NTOT_OUT(i), 0);

  for (int threads : kThreadCounts) {
    expect_same_call(sequential, run_call(*line, threads, broken),
                     "error line, " + std::to_string(threads) + " threads");
  }
}

// ---------------------------------------------------------------------------
// The standalone program's files.

#ifdef VARN4_V5_PATH

namespace fs = std::filesystem;

// The text without its "/ Run date and time" line, the one line of a file
// that differs from run to run.
std::string without_run_time(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 20, "/ Run date and time ") != 0) out.append(text, at, end - at);
    at = end;
  }
  return out;
}

// Runs VARN4_v5 on `input` in a directory of its own with OMP_NUM_THREADS
// set; returns every file the run left there (name -> content), without the
// console output, which carries the CPU time.
std::map<std::string, std::string> program_files(const std::string& input, int threads) {
  test_support::ScratchDir dir;
  test_support::write_file(dir / "line.txt", input);
  test_support::write_file(dir / "stdin.txt", "\n\n\n\n");
  const std::string cmd = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" +
                          std::to_string(threads) + " '" + VARN4_V5_PATH +
                          "' line.txt out.xyz < stdin.txt > console.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "threads " << threads;
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name == "console.txt" || name == "stdin.txt") continue;
    files[name] = without_run_time(test_support::read_file(e.path().string()));
  }
  return files;
}

std::string replace_word(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ParallelStations, ProgramFilesAreTheSameAtEveryThreadCount) {
  const std::string example =
      test_support::read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
  ASSERT_FALSE(example.empty());
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"example line", example},
      {"gate average, C-sharpened",
       replace_word(replace_word(example, "INST=0", "INST=1"), "SHARPEN=0", "SHARPEN=2")},
      {"alternative sharpening", replace_word(example, "SHARPEN=0", "SHARPEN=11")},
  };
  for (const auto& [name, input] : inputs) {
    const auto sequential = program_files(input, 1);
    ASSERT_GE(sequential.size(), 4u) << name;  // main, .FLA, .ARR, .CDI at least
    for (int threads : {2, 8}) {
      const auto parallel = program_files(input, threads);
      ASSERT_EQ(parallel.size(), sequential.size()) << name << ", " << threads << " threads";
      for (const auto& [file, content] : sequential) {
        const auto it = parallel.find(file);
        ASSERT_NE(it, parallel.end()) << name << ": " << file;
        EXPECT_TRUE(it->second == content) << name << ": " << file << ", " << threads
                                           << " threads";
      }
    }
  }
}

#endif  // VARN4_V5_PATH

}  // namespace
}  // namespace varn::core
