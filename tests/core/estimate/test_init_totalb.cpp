// The core's side of the total-field path: the filter of a station's gates
// into its sounding, the trace line per station, the unit word, and the
// halfspace module's state that lives from one VARN_DLL call to the next.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/estimate/init_totalb.hpp"
#include "fortio/numbered_output.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/hankel_j0.hpp"
#include "emrec/synthetic_total_field.hpp"
#include "support/frontend_support.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::TotalFieldLine;

struct Gate {
  float sigma, depth;
};

TEST(CollectSounding, FilterOfConductivitiesAndDepths) {
  struct Case {
    const char* name;
    int IEDIT;
    std::vector<Gate> gates;
    std::vector<int> kept;  // gate numbers, in order
  };
  const float N = NULL_REAL;
  const std::vector<Case> cases = {
      {"IEDIT 0: every positive depth", 0, {{0.01f, 10}, {0.01f, 8}, {0.01f, 12}}, {1, 2, 3}},
      {"IEDIT 1: depths must increase", 1, {{0.01f, 10}, {0.01f, 8}, {0.01f, 12}}, {1, 3}},
      {"50 S/m is dropped, 49.99 passes", 0, {{50.0f, 10}, {49.99f, 11}}, {2}},
      {"null conductivity or depth", 0, {{N, 10}, {0.01f, N}, {0.02f, 5}}, {3}},
      {"depth not above 0", 0, {{0.01f, 0}, {0.01f, -3}, {0.01f, 0.5f}}, {3}},
  };
  for (const Case& c : cases) {
    auto a = test_support::make_request_arrays();
    auto w = std::make_unique<CoreWorkArrays>();
    a->IEDIT = c.IEDIT;
    ProcessingRequest r = a->request();
    const int n = static_cast<int>(c.gates.size());
    std::vector<float> sig, dep;
    for (int k = 1; k <= n; ++k) {
      sig.push_back(c.gates[static_cast<std::size_t>(k - 1)].sigma);
      dep.push_back(c.gates[static_cast<std::size_t>(k - 1)].depth);
      w->TIMES(2, k) = 0.1f * k;
      a->VX_DATA(2, k) = 100.0f + k;
      a->VY_DATA(2, k) = 200.0f + k;
      a->VZ_DATA(2, k) = 300.0f + k;
    }
    const int np = collect_sounding(r, *w, 2, n, {sig.data(), n}, {dep.data(), n});
    ASSERT_EQ(np, static_cast<int>(c.kept.size())) << c.name;
    for (int p = 1; p <= np; ++p) {
      const int k = c.kept[static_cast<std::size_t>(p - 1)];
      EXPECT_EQ(a->DEP_OUT(2, p), dep[static_cast<std::size_t>(k - 1)]) << c.name;
      EXPECT_EQ(a->COND_OUT(2, p), sig[static_cast<std::size_t>(k - 1)] * 1000.0f) << c.name;
      EXPECT_EQ(a->TIM_OUT(2, p), 0.1f * k) << c.name;
      EXPECT_EQ(a->VX_DATA(2, p), 100.0f + k) << c.name;
      EXPECT_EQ(a->VY_DATA(2, p), 200.0f + k) << c.name;
      EXPECT_EQ(a->VZ_DATA(2, p), 300.0f + k) << c.name;
    }
  }
}

// A small IMODE 0 dB/dt line over 10 mS/m.
std::unique_ptr<test_support::RequestArrays> small_line(int ngates = 6) {
  TotalFieldLine h;
  h.ngates = ngates;
  h.rx = {{40.0f, -25.0f}, {60.0f, 10.0f}, {-30.0f, 30.0f}};
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  a->SIG_ST = 0.005f;
  return a;
}

// Runs `body` in a child process in `dir` as in a new process: the numbered
// outputs this process has open are closed first (the child would inherit
// them), and the child starts from the process-start state of the
// halfspace module and of the unit word.
frontend::test_support::ChildRun run_as_new_process(const std::string& dir,
                                                    const std::function<void()>& body) {
  fortio::close_all_units();
  return frontend::test_support::run_in_child(dir, [&] {
    emrec::emrec_state() = emrec::EmrecState{};
    totalb_unit_prefix() = {'\0', '\0', '\0', '\0', '\0'};
    body();
  });
}

std::vector<std::string> lines_of_file(const std::string& path) {
  const std::string text = frontend::test_support::read_file(path);
  std::vector<std::string> lines;
  for (std::size_t a = 0, b; a < text.size(); a = b + 1) {
    b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    lines.push_back(text.substr(a, b - a));
  }
  return lines;
}

TEST(InitTotalb, OneTraceLinePerStationEvenWithoutGates) {
  frontend::test_support::TempDir dir;
  const auto run = run_as_new_process(dir.path(), [] {
    auto a = small_line();
    a->NCHNLX(2) = a->NCHNLY(2) = a->NCHNLZ(2) = 0;  // station 2 has no gate
    a->call_varn_dll();
    fortio::close_all_units();
    if (a->IERR != 0 || a->NTOT_OUT(1) < 5 || a->NTOT_OUT(2) != 0 || a->NTOT_OUT(3) < 5) throw 1;
  });
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto lines = lines_of_file(dir.file("fort.901"));
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)],
              " Calling s_totalB:  i_Stn=           " + std::to_string(i) +
                  "  ncx=           1  ncy=           1");
  }
}

TEST(InitTotalb, UnitWordLivesForTheProcess) {
  frontend::test_support::TempDir dir;
  const auto run = run_as_new_process(dir.path(), [] {
    const auto word = [] { return std::string(totalb_unit_prefix().data(), 5); };
    if (word() != std::string(5, '\0')) throw 1;
    auto a = small_line(3);
    a->IDAT = -3;  // quasi-B keeps the word it finds
    a->call_varn_dll();
    if (word() != std::string(5, '\0')) throw 2;
    a = small_line(3);
    a->IDAT = -2;
    a->call_varn_dll();
    if (word() != "pico ") throw 3;
    a = small_line(3);
    a->IDAT = -3;
    a->call_varn_dll();
    if (word() != "pico ") throw 4;
    a = small_line(3);
    a->call_varn_dll();
    if (word() != "micro") throw 5;
    fortio::close_all_units();
  });
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

std::vector<float> conductivities(const test_support::RequestArrays& a) {
  std::vector<float> c;
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int p = 1; p <= a.NTOT_OUT(i); ++p) c.push_back(a.COND_OUT(i, p));
  }
  return c;
}

// The fit settings are stored by the first station of the process: a
// second line with other settings is fitted with the first line's.  The
// dB/dt fit carries nothing else from station to station, so in one process
// a tight line after a loose one comes back as the loose one did.
TEST(InitTotalb, ALaterLineRunsWithTheFirstLinesFitSettings) {
  const auto loose_settings = [](test_support::RequestArrays& a) {
    a.PCERR = 5.0f;  // 5 %, at most one step
    a.ITMAX = 1;
  };
  const auto tight_settings = [](test_support::RequestArrays& a) {
    a.PCERR = 0.01f;
    a.ITMAX = 50;
  };
  // Each setting on its own (module state as in a new process) gives
  // different soundings.
  auto loose = small_line();
  auto tight = small_line();
  loose_settings(*loose);
  tight_settings(*tight);
  emrec::emrec_state() = emrec::EmrecState{};
  tight->call_varn_dll();
  emrec::emrec_state() = emrec::EmrecState{};
  loose->call_varn_dll();
  emrec::emrec_state() = emrec::EmrecState{};
  fortio::close_all_units();
  ASSERT_NE(conductivities(*tight), conductivities(*loose));
  const std::vector<float> loose_alone = conductivities(*loose);

  frontend::test_support::TempDir dir;
  const auto run = run_as_new_process(dir.path(), [&] {
    auto first = small_line();
    auto later = small_line();
    loose_settings(*first);
    tight_settings(*later);
    first->call_varn_dll();
    later->call_varn_dll();
    fortio::close_all_units();
    if (conductivities(*later) != loose_alone) throw 1;
    const emrec::EmrecState& st = emrec::emrec_state();
    if (st.INV_ITMAX != 1 || st.INV_PCERR != 5.0) throw 2;
  });
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

TEST(InitTotalb, InfinitemLinesLoadTheHankelFilter) {
  TotalFieldLine h;
  h.ngates = 8;
  h.IMODE = 4;
  h.XOFF = 50.0f;
  h.rx = {{40.0f, -25.0f}};
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  emrec::emrec_state().WJ0.fill(0.0);
  a->call_varn_dll();
  fortio::close_all_units();
  EXPECT_EQ(a->IERR, 0);
  EXPECT_EQ(emrec::emrec_state().WJ0, emrec::WJ0_WEIGHTS);
  EXPECT_GT(a->NTOT_OUT(1), 0);
  emrec::emrec_state() = emrec::EmrecState{};
}

}  // namespace
}  // namespace varn::core
