// Missing readings in UTEM data, through both programs: a missing channel
// value costs its station the point of that gate, and nothing else.
#include <gtest/gtest.h>

#if defined(VARN_INTERFACE_PATH) && defined(VARN4_V5_PATH)

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.hpp"
#include "support/synthetic_line.hpp"
#include "support/writer_test_util.hpp"

namespace varn::iface {
namespace {

using varn::test_support::lines_of;
using varn::test_support::read_file;
using varn::test_support::ScratchDir;
using varn::test_support::words_of;
using varn::test_support::write_file;

const std::string kInterface = VARN_INTERFACE_PATH;
const std::string kStandalone = VARN4_V5_PATH;

// The line: one fixed 200 m loop over a 0.01 S/m halfspace, five receivers
// inside it (where the B field keeps one sign at every gate), 16 gates from
// 0.05 to 20 ms.  UTEM files list the latest gate first (CH1, which the
// reader drops) and hold the later channels divided by 5 x HTOTAL, which the
// reader multiplies back: each file value is the halfspace's response
// divided so.
constexpr int kGates = 16;
// Receivers, m east and north of the loop centre.
const std::vector<std::pair<float, float>> kReceivers = {
    {0.0f, 0.0f}, {30.0f, 20.0f}, {-50.0f, 40.0f}, {60.0f, -30.0f}, {-20.0f, -60.0f}};

// One reading of the line replaced by a missing-value mark.
struct MissingReading {
  int station = 0;       // 1-based; 0: none
  int file_channel = 0;  // 1 is CH1, the latest gate
  const char* mark = "";
};

std::string utem_line(double HTOTAL, const MissingReading& missing = {}) {
  varn::test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.ngates = kGates;
  h.side = 200.0f;
  h.IDAT = 2;
  h.IMODE = 5;
  h.RXAREA = 100.0f;
  const varn::test_support::Gates g = varn::test_support::line_gates(h);
  std::string text;
  const auto put = [&text](const char* fmt, auto v) {
    varn::test_support::append_formatted(text, fmt, v);
  };
  text.append("Synthetic UTEM line\nsecond line\n");
  put("NTIMMAX=%d", kGates);
  text.append(" ISURV=1 RXAREA=100 PCERR=0.1 PERT=0.5 TOL=0.00001 CUTOFF=0.000001 ITMAX=50");
  text.append(" SIG_ST=0.05 MINDELTA=0.1 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=2 IMODE=5");
  text.append(" IEDIT=1 RON=0 ROFF=0 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0 OUTPUTFMT=1\nTIMES(ms)=");
  for (int k = kGates - 1; k >= 0; --k) put(" %.9g", g.t[static_cast<std::size_t>(k)]);
  text.append("\nWIDTHS(ms)=");
  for (int k = kGates - 1; k >= 0; --k) put(" %.9g", g.w[static_cast<std::size_t>(k)]);
  text.append("\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z");
  text.append(" RXX RXY RXZ CMP NCH HTOTAL HSENSOR CH1\n");
  for (std::size_t i = 0; i < kReceivers.size(); ++i) {
    const float xr = 100.0f + kReceivers[i].first, yr = 100.0f + kReceivers[i].second;
    text.append("1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0");
    put(" %.2f", 1000.0f + xr);
    put(" %.2f 0 Z", 2000.0f + yr);
    put(" %d", kGates);
    put(" %.9g 7", HTOTAL);
    for (int m = 1; m <= kGates; ++m) {
      if (static_cast<int>(i) + 1 == missing.station && m == missing.file_channel) {
        text.append(" ").append(missing.mark);
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(kGates - m);  // the gate of file channel m
      const float B = varn::test_support::model_value(h, 100.0f, 100.0f, xr, yr, g.t[k], g.w[k]);
      put(" %.9g", m == 1 ? static_cast<double>(B) : B / (5.0 * HTOTAL));
    }
    text.append("\n");
  }
  return text;
}

// The rows of the column file, station by station in file order (a station
// is named by its receiver's X and Y columns).
using Stations = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct LineRun {
  int exit_status = -1;
  std::string err, column_file;
  Stations stations;
};

LineRun run_line(const std::string& program, const std::string& input) {
  ScratchDir dir;
  write_file(dir / "line.txt", input);
  varn::test_support::ProgramCall call;
  call.program = program;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  const varn::test_support::ProgramRun r = varn::test_support::run_program(call);
  LineRun run;
  run.exit_status = r.exit_status;
  run.err = r.err;
  run.column_file = read_file(dir / "out.xyz.CDI");
  const auto rows = lines_of(run.column_file);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto f = words_of(rows[k]);
    if (f.size() != 11u) {
      ADD_FAILURE() << program << ": a column-file row of " << f.size() << " fields: " << rows[k];
      continue;
    }
    const std::string station = f[1] + " " + f[2];
    if (run.stations.empty() || run.stations.back().first != station) {
      run.stations.push_back({station, {}});
    }
    run.stations.back().second.push_back(rows[k]);
  }
  return run;
}

double conductivity(const std::string& row) { return std::stod(words_of(row)[5]); }

// Whether `rows` are the station's `clean` rows with the row of gate `gap`
// (0-based; -1 none) gone and nothing else changed, except that one
// neighbour of the gap may be gone too or stand with other values: the
// editors may merge it with what the gap left.
bool only_the_gap_and_a_merged_neighbour_differ(const std::vector<std::string>& clean, int gap,
                                                const std::vector<std::string>& rows) {
  std::vector<std::string> expected = clean;
  if (gap >= 0) expected.erase(expected.begin() + gap);
  if (rows == expected) return true;
  if (gap < 0) return false;
  // The neighbours' places in `expected`: the row before the gap, and the
  // row after it, which moved into the gap's place.
  for (const int n : {gap - 1, gap}) {
    if (n < 0 || n >= static_cast<int>(expected.size())) continue;
    std::vector<std::string> without = expected;
    without.erase(without.begin() + n);
    if (rows == without) return true;
    if (rows.size() != expected.size()) continue;
    bool same_elsewhere = true;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
      if (k != n && rows[static_cast<std::size_t>(k)] != expected[static_cast<std::size_t>(k)]) {
        same_elsewhere = false;
      }
    }
    if (same_elsewhere) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Each case replaces one reading of the line and runs both programs on it and
// on the line without it.  In every case the station keeps all its points
// but the one of the missing gate, the other stations keep theirs, and
// every point left is the halfspace's.
TEST(UtemMissingReading, CostsItsStationOnlyThePointOfItsGate) {
  struct Case {
    const char* name;
    double HTOTAL;
    MissingReading missing;
    int lost_gate;  // in time order, 1 the earliest; 0 none
  };
  // File channel m holds gate kGates + 1 - m; CH1 (gate 16) is dropped by
  // the reader, so a station keeps 15 points.
  const Case cases[] = {
      // Scaled by 5, -9999999 would be a B reading of -49999995.
      {"-9999999 with HTOTAL 1", 1.0, {4, 5, "-9999999"}, 12},
      // Scaled by 0.05, -1.0e30 would rise to -5e28, above the mark -1.0e29.
      {"-1.0e30 with HTOTAL 0.01", 0.01, {4, 5, "-1.0e30"}, 12},
      // CH1 is never scaled and is dropped: nothing is lost.
      {"-9999999 in CH1, which is dropped", 1.0, {2, 1, "-9999999"}, 0},
  };
  std::map<std::pair<std::string, double>, LineRun> clean_runs;
  for (const Case& c : cases) {
    std::map<std::string, std::string> column_files;
    for (const std::string& program : {kStandalone, kInterface}) {
      const std::string what = std::string(c.name) + ", " + program;
      const auto key = std::make_pair(program, c.HTOTAL);
      if (clean_runs.count(key) == 0) clean_runs[key] = run_line(program, utem_line(c.HTOTAL));
      const LineRun& clean = clean_runs[key];
      const LineRun r = run_line(program, utem_line(c.HTOTAL, c.missing));
      column_files[program] = r.column_file;
      ASSERT_EQ(clean.exit_status, 0) << what << "\n" << clean.err;
      ASSERT_EQ(r.exit_status, 0) << what << "\n" << r.err;
      ASSERT_EQ(clean.stations.size(), kReceivers.size()) << what << "\n" << clean.column_file;
      ASSERT_EQ(r.stations.size(), kReceivers.size()) << what << "\n" << r.column_file;
      for (std::size_t s = 0; s < kReceivers.size(); ++s) {
        const auto& [name, clean_rows] = clean.stations[s];
        const auto& rows = r.stations[s].second;
        const std::string where = what + ", station " + std::to_string(s + 1);
        ASSERT_EQ(clean_rows.size(), static_cast<std::size_t>(kGates - 1)) << where;
        EXPECT_EQ(r.stations[s].first, name) << where;
        if (static_cast<int>(s) + 1 == c.missing.station) {
          EXPECT_TRUE(only_the_gap_and_a_merged_neighbour_differ(clean_rows, c.lost_gate - 1, rows))
              << where << "\nclean:\n" << joined(clean_rows) << "with the missing reading:\n"
              << joined(rows);
        } else {
          EXPECT_EQ(rows, clean_rows) << where;
        }
        // Exact data of the halfspace: 10 mS/m within the 0.1 % data error.
        for (const std::string& row : rows) {
          EXPECT_NEAR(conductivity(row), 10.0, 0.1) << where << ": " << row;
        }
      }
    }
    EXPECT_EQ(column_files[kInterface], column_files[kStandalone]) << c.name;
  }
}

}  // namespace
}  // namespace varn::iface

#endif
