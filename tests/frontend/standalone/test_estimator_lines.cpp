// Synthetic halfspace lines of the quasi-B, in-loop B-field and in-line modes
// through the whole standalone program: the column file must carry the
// halfspace conductivity at every point, with depth increasing.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "emrec/s_emrec.hpp"
#include "support/synthetic_line.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::words_of;
using test_support::write_file;

using test_support::ProgramRun;

// Runs the program in `dir` on line.txt (pauses read empty lines); `out`
// holds its standard output and then its standard error.
ProgramRun run_program(const ScratchDir& dir) {
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  call.console_input = "\n\n\n\n";
  ProgramRun r = test_support::run_program(call);
  r.out += r.err;
  return r;
}

// A line over a homogeneous halfspace: 200 m loops, receivers given relative
// to the loop centre; fixed loop (ISURV 1) or a loop moving 50 m east per
// station with the receiver at the first offset (ISURV 2).  The values are
// made with the processing's own forward model as the program hands them
// over: dB/dt scaled by the receiver area and both turn counts, B per
// transmitter turn times the turns.
struct ProgramLine {
  test_support::HalfspaceLine h;
  int IMODE = 2, ISURV = 1, stations = 1;
  const char* component = "Z";
  float rxarea = 100.0f;
  int txturns = 2, rxturns = 3;
  float mindelta = 0.0f;
  // The in-line value of a receiver (xr, yr) relative to the loop centre at
  // gate (t, w); only for X lines.
  float (*inline_value)(const test_support::HalfspaceLine&, float, float, float, float) =
      nullptr;
};

std::string halfspace_input(ProgramLine& p) {
  auto& h = p.h;
  h.ngates = 24;
  h.PCERR = 0.1f;
  h.side = 200.0f;
  h.RXAREA = p.rxarea * static_cast<float>(p.rxturns) * static_cast<float>(p.txturns);
  const test_support::Gates gates = test_support::line_gates(h);
  const std::vector<float>& t = gates.t;
  const std::vector<float>& w = gates.w;
  std::string text;
  const auto put = [&text](const char* fmt, auto v) { test_support::append_formatted(text, fmt, v); };
  text.append("Synthetic halfspace line\nsecond line\n");
  put("NTIMMAX=%d", h.ngates);
  put(" ISURV=%d", p.ISURV);
  put(" IMODE=%d", p.IMODE);
  put(" RXAREA=%g", p.rxarea);
  put(" MINDELTA=%g", p.mindelta);
  text.append(" PCERR=0.1 PERT=0.5 TOL=0.00001 CUTOFF=0.000001 ITMAX=50 SIG_ST=0.05");
  text.append(" NOPULS=1 OFFTIM=0 SHARPEN=0 IEDIT=1 RON=0 ROFF=0 INST=0");
  put(" IDAT=%d", h.IDAT);
  put(" TXTURNS=%d", p.txturns);
  put(" RXTURNS=%d", p.rxturns);
  text.append(std::string(p.component) == "X" ? " NCX=1 NCY=0" : " NCX=0 NCY=0");
  text.append(" OUTPUTFMT=1\n");
  text.append("TIMES(ms)=");
  for (float v : t) put(" %.9g", v);
  text.append("\nWIDTHS(ms)=");
  for (float v : w) put(" %.9g", v);
  text.append("\nLV1X,LV2X,LV3X,LV4X,LV1Y,LV2Y,LV3Y,LV4Y,LV1Z,LV2Z,LV3Z,LV4Z,");
  text.append("RXX,RXY,RXZ,CMP,NCH,CH1\n");
  const int n = p.ISURV == 1 ? static_cast<int>(h.rx_east.size()) : p.stations;
  for (int i = 0; i < n; ++i) {
    const std::size_t rx = p.ISURV == 1 ? static_cast<std::size_t>(i) : 0;
    const float x0 = 1000.0f + (p.ISURV == 1 ? 0.0f : 50.0f * static_cast<float>(i));
    const float xr = h.rx_east[rx], yr = h.rx_north[rx];
    put("%.2f", x0);
    put(" %.2f", x0 + 200.0f);
    put(" %.2f", x0 + 200.0f);
    put(" %.2f", x0);
    text.append(" 2000 2000 2200 2200 0 0 0 0");
    put(" %.2f", x0 + 100.0f + xr);
    put(" %.2f 0 ", 2100.0f + yr);
    text.append(p.component);
    put(" %d", h.ngates);
    for (int k = 0; k < h.ngates; ++k) {
      float v = 0.0f;
      if (p.inline_value != nullptr) {
        v = p.inline_value(h, xr, yr, t[k], w[k]);
      } else if (p.ISURV == 1) {
        v = test_support::model_value(h, 100.0f, 100.0f, 100.0f + xr, 100.0f + yr, t[k], w[k]);
      } else {
        // A moving loop is modelled with the loop centre at the origin.
        v = test_support::model_value(h, 0.0f, 0.0f, std::fabs(xr), std::fabs(yr), t[k], w[k]);
      }
      if (h.IDAT == -2) v *= static_cast<float>(p.txturns);
      put(" %.9g", v);
    }
    text.append("\n");
  }
  return text;
}

struct ColumnFile {
  int rows = 0;
  double worst = 0.0;  // largest relative conductivity error
  std::map<std::string, int> rows_per_station;
  bool depth_increasing = true;
};

ColumnFile read_column_file(const ScratchDir& dir, double sigma) {
  ColumnFile c;
  const auto cdi = lines_of(read_file(dir / "out.xyz.CDI"));
  double last_depth = 0.0;
  std::string last_station;
  for (std::size_t i = 1; i < cdi.size(); ++i) {
    const auto f = words_of(cdi[i]);
    EXPECT_EQ(f.size(), 11u) << cdi[i];
    if (f.size() != 11u) continue;
    ++c.rows;
    c.worst = std::max(c.worst, std::fabs(std::stod(f[5]) / (sigma * 1000.0) - 1.0));
    const double depth = -std::stod(f[4]);
    if (f[1] == last_station && !(depth > last_depth)) c.depth_increasing = false;
    last_station = f[1];
    last_depth = depth;
    ++c.rows_per_station[f[1]];
  }
  return c;
}

struct Case {
  const char* name;
  int IMODE, IDAT, ISURV;
  double sigma;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << ": IMODE " << c.IMODE << ", IDAT " << c.IDAT << ", ISURV " << c.ISURV
      << ", sigma " << c.sigma << " S/m";
}

class EstimatorProgramLine : public ::testing::TestWithParam<Case> {};

// Quasi-B lines (IMODE 20: quasi-B alone, IDAT -3 naming quasi-B formed from
// dB/dt data, which the program scales as dB/dt; IMODE 22: with Z) on
// receivers inside a fixed loop, and in-loop B-field lines of a moving loop.
TEST_P(EstimatorProgramLine, ColumnFileCarriesTheHalfspaceConductivity) {
  const Case& c = GetParam();
  ProgramLine p;
  p.IMODE = c.IMODE;
  p.ISURV = c.ISURV;
  p.h.sigma = c.sigma;
  p.h.IDAT = c.IDAT == -3 ? -1 : c.IDAT;  // quasi-B data are formed from dB/dt
  if (c.ISURV == 1) {
    p.h.rx_east = {0.0f, 30.0f, -60.0f};
    p.h.rx_north = {0.0f, 20.0f, 45.0f};
  } else {
    p.h.rx_east = {20.0f};
    p.h.rx_north = {0.0f};
    p.stations = 4;
  }
  ScratchDir dir;
  std::string text = halfspace_input(p);
  if (c.IDAT == -3) {
    const auto at = text.find("IDAT=-1");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "IDAT=-3");
  }
  write_file(dir / "line.txt", text);
  const ProgramRun r = run_program(dir);
  ASSERT_EQ(r.exit_status, 0) << c.name << "\n" << r.out;
  EXPECT_FALSE(fs::exists(dir / "VARN.ERR")) << c.name;
  const ColumnFile col = read_column_file(dir, c.sigma);
  std::printf("%-22s %d rows, worst %.5f\n", c.name, col.rows, col.worst);
  // The data error is 0.1 %; the conductivity follows within 1 %.
  EXPECT_LT(col.worst, 0.01) << c.name;
  EXPECT_TRUE(col.depth_increasing) << c.name;
  const std::size_t stations = c.ISURV == 1 ? p.h.rx_east.size() : 4u;
  EXPECT_EQ(col.rows_per_station.size(), stations) << c.name;
  for (const auto& [station, rows] : col.rows_per_station) {
    EXPECT_GE(rows, p.h.ngates - 2) << c.name << " station at " << station;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EstimatorProgramLine,
    ::testing::Values(Case{"quasib20_s0p001", 20, -3, 1, 0.001},
                      Case{"quasib20_s0p01", 20, -3, 1, 0.01},
                      Case{"quasib20_s0p1", 20, -3, 1, 0.1},
                      Case{"quasib22_s0p001", 22, -1, 1, 0.001},
                      Case{"quasib22_s0p01", 22, -1, 1, 0.01},
                      Case{"quasib22_s0p1", 22, -1, 1, 0.1},
                      Case{"inloopb_s0p001", 2, -2, 2, 0.001},
                      Case{"inloopb_s0p01", 2, -2, 2, 0.01},
                      Case{"inloopb_s0p1", 2, -2, 2, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

// The in-line dB/dt value of a receiver (xr, yr) from the centre of the
// fixed loop, from the halfspace module (one sample at the gate time).
float inline_value(const test_support::HalfspaceLine& h, float xr, float yr, float t, float) {
  float BX = 0.0f, DBX = 0.0f;
  emrec::S_EMREC(h.IDAT, 1, 1, 100.0f, 100.0f, h.side, h.side, static_cast<float>(h.sigma),
                 100.0f + xr, 100.0f + yr, 1.0, 1, h.RXAREA, t, 0.0f, BX, DBX);
  return BX;
}

// IMODE 1: in-line X records only; the program hands them to the processing
// in the Z slot.  Receivers outside the loop, where the in-line response is
// single-valued in conductivity at every gate.
TEST(EstimatorProgramLine, InLineLineCarriesTheHalfspaceConductivity) {
  for (double sigma : {0.001, 0.01}) {
    ProgramLine p;
    p.IMODE = 1;
    p.component = "X";
    p.h.sigma = sigma;
    p.h.IDAT = -1;
    p.h.rx_east = {200.0f, 260.0f};
    p.h.rx_north = {30.0f, 40.0f};
    p.inline_value = inline_value;
    ScratchDir dir;
    write_file(dir / "line.txt", halfspace_input(p));
    const ProgramRun r = run_program(dir);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_FALSE(fs::exists(dir / "VARN.ERR"));
    const ColumnFile col = read_column_file(dir, sigma);
    std::printf("inline_s%g %d rows, worst %.5f\n", sigma, col.rows, col.worst);
    // Within 1 %, plus the column file's 0.005 mS/m rounding (0.5 % at
    // 1 mS/m).
    EXPECT_LT(col.worst, 0.015) << sigma;
    EXPECT_TRUE(col.depth_increasing) << sigma;
    EXPECT_EQ(col.rows_per_station.size(), 2u) << sigma;
    for (const auto& [station, rows] : col.rows_per_station) {
      // The earliest gates near the in-line sign change give no point.
      EXPECT_GE(rows, p.h.ngates * 3 / 4) << sigma << " station at " << station;
    }
  }
}

// The array-channel file of an in-line line has as many array columns as the
// in-line data have channels (the line has no Z records at all).
TEST(EstimatorProgramLine, InLineArrayFileHasColumnsForTheInLineChannels) {
  ProgramLine p;
  p.IMODE = 1;
  p.component = "X";
  p.h.sigma = 0.01;
  p.h.IDAT = -1;
  p.h.rx_east = {200.0f};
  p.h.rx_north = {30.0f};
  p.inline_value = inline_value;
  std::string input = halfspace_input(p);
  const std::size_t at = input.find(" OUTPUTFMT=1");
  ASSERT_NE(at, std::string::npos);
  input.replace(at, 12, " OUTPUTFMT=4");  // the array-channel file only
  ScratchDir dir;
  write_file(dir / "line.txt", input);
  const ProgramRun r = run_program(dir);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  const auto arr = lines_of(read_file(dir / "out.xyz.ARR"));
  ASSERT_GE(arr.size(), 6u);
  const std::string last = "Time" + std::to_string(p.h.ngates);
  EXPECT_NE(arr[4].find(last), std::string::npos) << arr[4];
  EXPECT_GT(words_of(arr[5]).size(), 5u + 3u * 12u) << arr[5];
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
