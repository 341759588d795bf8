// Whole runs of VARN4_v5 on total-field lines over a 10 mS/m halfspace:
// IMODE 0 (X, Y, Z of dB/dt, B and quasi-B with each component selection),
// IMODE 3 (total-field anomaly) and IMODE 4 (two-point difference).  The
// channel values come from the halfspace module's own forward model as the
// program hands the line to the processing (times shifted by half the
// ramp), so every point of the column file must come back at 10 mS/m.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "emrec/emrec_state.hpp"
#include "emrec/synthetic_total_field.hpp"
#include "support/program_run.hpp"
#include "support/total_field_file.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::TotalFieldLine;
using test_support::words_of;
using test_support::write_file;

using test_support::ProgramRun;

// Runs the program in `dir` on `input` (console input from /dev/null: a
// pause returns at once), ended after two minutes if it hangs.
ProgramRun run_program(const ScratchDir& dir, const std::string& input) {
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = {input, "out.xyz"};
  call.timeout_seconds = 120;
  return test_support::run_program(call);
}

struct Point {
  double x, y, depth, cond, time;
};

std::vector<Point> column_file(const ScratchDir& dir) {
  std::vector<Point> points;
  const auto lines = lines_of(read_file(dir / "out.xyz.CDI"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = words_of(lines[i]);
    EXPECT_EQ(f.size(), 11u) << lines[i];
    if (f.size() != 11u) continue;
    points.push_back({std::stod(f[1]), std::stod(f[2]), -std::stod(f[4]), std::stod(f[5]),
                      std::stod(f[7])});
  }
  return points;
}

// True when the datum of the gate at file time t_ms changes with sigma so
// little at the halfspace that the data error allows more than 0.5 % in
// sigma.
bool nearly_stationary(const TotalFieldLine& h, const test_support::RequestArrays& a, int i,
                       double t_ms) {
  int k = 1;
  for (int j = 2; j <= h.ngates; ++j) {
    const double tj = a.TIMES_INVARN(j) - 0.5f * h.ramp_ms;
    const double tk = a.TIMES_INVARN(k) - 0.5f * h.ramp_ms;
    if (std::fabs(tj - t_ms) < std::fabs(tk - t_ms)) k = j;
  }
  const auto datum = [&](double sigma) {
    return test_support::gate_datum(h, i, a.TIMES_INVARN(k), a.CHW_IN(k), sigma);
  };
  const double S = std::fabs((datum(h.sigma * 1.001) - datum(h.sigma / 1.001)) / 0.002 /
                             datum(h.sigma));
  emrec::emrec_state() = emrec::EmrecState{};
  return (h.PCERR / 100.0) / S > 0.005;
}

// Receivers inside the loop, on the line of its east side outside it, and
// outside.
const std::vector<std::pair<float, float>> kReceivers = {
    {40.0f, -30.0f}, {150.0f, 300.0f}, {400.0f, 60.0f}};

void run_line(const TotalFieldLine& h, const std::string& name) {
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  const std::string text = test_support::total_field_file(h, *a);
  ScratchDir dir;
  write_file(dir / "line.txt", text);
  const ProgramRun r = run_program(dir, "line.txt");
  ASSERT_EQ(r.exit_status, 0) << name << "\n" << r.out << r.err;
  EXPECT_EQ(read_file(dir / "line.txt"), text) << name << ": the input file is not changed";
  EXPECT_FALSE(fs::exists(dir / "VARN.ERR")) << name;
  const auto points = column_file(dir);
  // Points by station (the midpoint of loop centre and receiver), in file order.
  std::map<std::pair<double, double>, std::vector<Point>> stations;
  std::vector<std::pair<double, double>> order;
  for (const Point& p : points) {
    const auto key = std::make_pair(p.x, p.y);
    if (!stations.count(key)) order.push_back(key);
    stations[key].push_back(p);
  }
  ASSERT_EQ(order.size(), h.rx.size()) << name;
  for (std::size_t s = 0; s < order.size(); ++s) {
    const auto& sounding = stations[order[s]];
    EXPECT_GE(sounding.size(), static_cast<std::size_t>(h.ngates / 2)) << name << " station " << s + 1;
    // Every point carries the halfspace within 1 %, except where the
    // gate's datum barely depends on sigma (a 0.1 % data error then allows
    // more), and at most two of the outside receiver's earliest dB/dt
    // gates, which may lie on the far side of the response's maximum in
    // sigma; the two-point difference has such gates at every receiver.
    int off = 0;
    double last_depth = 0.0;
    for (const Point& p : sounding) {
      const bool at_halfspace = std::fabs(p.cond - 10.0) <= 0.1;
      if (!at_halfspace) {
        if (!nearly_stationary(h, *a, static_cast<int>(s) + 1, p.time)) ++off;
        continue;
      }
      if (h.IMODE != 4) {
        EXPECT_GT(p.depth, last_depth) << name << " station " << s + 1 << " at " << p.time;
      }
      last_depth = p.depth;
    }
    const bool may_stray = h.IDAT == -1 && (s == 2 || h.IMODE == 4);
    EXPECT_LE(off, may_stray ? 2 : 0) << name << " station " << s + 1;
  }
}

TEST(TotalFieldLines, VectorModeComesBackAtTheHalfspace) {
  struct Case {
    int IDAT, NCX, NCY;
    float ramp_ms;
  };
  for (const Case& c : {Case{-1, 1, 1, 0.0f}, Case{-1, 1, 0, 0.1f}, Case{-2, 1, 1, 0.0f},
                        Case{-2, 0, 1, 0.1f}, Case{-3, 1, 1, 0.0f}, Case{-3, 1, 0, 0.0f}}) {
    TotalFieldLine h;
    h.rx = kReceivers;
    h.IDAT = c.IDAT;
    h.NCX = c.NCX;
    h.NCY = c.NCY;
    h.ramp_ms = c.ramp_ms;
    run_line(h, "IMODE 0 IDAT " + std::to_string(c.IDAT) + " NCX " + std::to_string(c.NCX) +
                    " NCY " + std::to_string(c.NCY));
  }
}

TEST(TotalFieldLines, TotalFieldAnomalyComesBackAtTheHalfspace) {
  TotalFieldLine h;
  h.rx = kReceivers;
  h.IDAT = -2;
  h.IMODE = 3;
  h.a = 200.0f;
  h.b = 100.0f;
  h.ambient = test_support::ambient_field(10.0f, -60.0f, 55000.0f);
  run_line(h, "IMODE 3");
}

TEST(TotalFieldLines, TwoPointDifferenceComesBackAtTheHalfspace) {
  for (int idat : {-1, -2}) {
    TotalFieldLine h;
    h.rx = kReceivers;
    h.IDAT = idat;
    h.IMODE = 4;
    h.XOFF = 50.0f;
    h.a = 100.0f;
    h.b = 100.0f;
    run_line(h, "IMODE 4 IDAT " + std::to_string(idat));
  }
}

// The moving-loop line whose earliest gates have two roots
// (test_support::early_two_root_line), with SIG_ST=-0.03: the program hands
// the signed start to the processing, which fits each station's gates from
// the latest, and every gate of every station comes back at 100 mS/m within
// 1 % (the fit stops within PCERR, 0.1 %, of each datum, and the least
// sensitive gate changes by 0.15 % per 1 % of sigma).  The main file's
// header shows the start as given.
TEST(TotalFieldLines, NegativeStartBringsBackEveryGateOfEarlyTwoRootGates) {
  const TotalFieldLine h = test_support::early_two_root_line(3);
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  const std::string text = test_support::total_field_file(
      h, *a, {{"SIG_ST", "-0.03"}, {"DEC", "0"}, {"OUTPUTFMT", "1"}});
  ScratchDir dir;
  write_file(dir / "line.txt", text);
  const ProgramRun r = run_program(dir, "line.txt");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir / "VARN.ERR"));
  const auto header = lines_of(read_file(dir / "out.xyz"));
  EXPECT_NE(std::find(header.begin(), header.end(), "/ SIG_ST        -0.0299999993"), header.end());

  std::map<std::pair<double, double>, int> points_per_station;
  for (const Point& p : column_file(dir)) {
    ++points_per_station[{p.x, p.y}];
    EXPECT_NEAR(p.cond, 100.0, 1.0) << "at " << p.x << ", " << p.time << " ms";
  }
  EXPECT_EQ(points_per_station.size(), h.rx.size());
  for (const auto& [where, n] : points_per_station) EXPECT_EQ(n, h.ngates) << where.first;
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
