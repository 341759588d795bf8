// Source mapping: names of its files, the line direction and filter sign,
// the exchange of the Z data around the processing call, and the ".SRC" and
// ".2DC" files written from a line as the call returns it, with positions,
// depths and conductivities worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/hilbert.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/source_depth.hpp"
#include "frontend/shared/run_files.hpp"
#include "frontend/shared/source_mapping.hpp"
#include "support/frontend_support.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using varn::test_support::lines_of;
using varn::test_support::read_file;
using varn::test_support::ScratchDir;
using varn::test_support::words_of;

std::vector<float> numbers(const std::string& record) {
  std::vector<float> v;
  for (const auto& w : words_of(record)) v.push_back(std::stof(w));
  return v;
}

// --- Names and direction ---------------------------------------------------------

TEST(SourceMappingNames, BaseIsTheOutputFileNameBeforeItsFirstDot) {
  struct Case {
    const char* out;
    const char* base;
  };
  const Case cases[] = {
      {"res.xyz", "res"},
      {"res.v2.xyz", "res"},
      {"res", "res"},                        // no '.': used whole
      {"./out.xyz", "./out"},                // not a hidden file in this folder
      {"/data/v2.1/out.xyz", "/data/v2.1/out"},  // not a file in /data
      {"dir.v2/out", "dir.v2/out"},
      {".hidden", ""},                       // as for a plain name
      {"res.xyz  ", "res"},
  };
  for (const Case& c : cases) EXPECT_EQ(source_mapping_base_name(c.out), c.base) << c.out;
  EXPECT_EQ(source_mapping_names("/data/v2.1/out.xyz"),
            (std::vector<std::string>{"/data/v2.1/out.SRC", "/data/v2.1/out.2DC"}));
}

// A fixed 400 m loop with its centre at (1200, 2200) and NSTN receivers from
// (x0, y0) in steps (dx, dy).
std::unique_ptr<LineData> fixed_loop_line(int NSTN, float x0, float y0, float dx, float dy) {
  auto L = std::make_unique<LineData>();
  L->NSTN = NSTN;
  const float vx[] = {1000.0f, 1400.0f, 1400.0f, 1000.0f};
  const float vy[] = {2000.0f, 2000.0f, 2400.0f, 2400.0f};
  for (int i = 1; i <= NSTN; ++i) {
    for (int v = 1; v <= 4; ++v) {
      L->TXX(i, v) = vx[v - 1];
      L->TXY(i, v) = vy[v - 1];
    }
    L->RXX(i) = x0 + dx * static_cast<float>(i - 1);
    L->RXY(i) = y0 + dy * static_cast<float>(i - 1);
  }
  return L;
}

TEST(SourceMappingDirection, FromTheFirstStep) {
  struct Case {
    float dx, dy;
    int LINEDIR_SRC, LOOP_DIR;
  };
  const Case cases[] = {
      {10, 2, 1, -1},   // east, increasing
      {-10, 2, 1, 1},   // east, decreasing
      {2, 10, 2, -1},   // north, increasing
      {2, -10, 2, 1},   // north, decreasing
      {10, 10, 2, -1},  // a tie goes north
      {0, 0, 2, -1},    // no step at all
  };
  for (const Case& c : cases) {
    auto L = fixed_loop_line(3, 900.0f, 2100.0f, c.dx, c.dy);
    SourceMappingData sm;
    source_mapping_direction(*L, sm);
    EXPECT_EQ(sm.LINEDIR_SRC, c.LINEDIR_SRC) << c.dx << "," << c.dy;
    EXPECT_EQ(sm.LOOP_DIR, c.LOOP_DIR) << c.dx << "," << c.dy;
    EXPECT_EQ(sm.TXE, 1200.0f);
    EXPECT_EQ(sm.TXN, 2200.0f);
    EXPECT_EQ(sm.DELTAX, c.dx);
    EXPECT_EQ(sm.DELTAY, c.dy);
  }
}

// --- Preparation -----------------------------------------------------------------

// 21 stations across the loop, 50 m apart along east from x = 700 (centre
// at 1200: stations 1..11 on the near side, 12..21 beyond), three channels of
// a Z anomaly that changes sign across the loop edge.
std::unique_ptr<LineData> line_across_the_loop() {
  auto L = fixed_loop_line(21, 700.0f, 2200.0f, 50.0f, 0.0f);
  L->par.IMODE = 12;
  for (int i = 1; i <= 21; ++i) {
    L->NCHNLZ(i) = i == 5 ? 2 : 3;  // one station with a channel less
    for (int k = 1; k <= 3; ++k) {
      const float x = static_cast<float>(i - 8) / static_cast<float>(k);
      L->VZ_DATA(i, k) = 100.0f * x / (x * x + 1.0f) + static_cast<float>(k);
    }
  }
  return L;
}

TEST(SourceMappingPreparation, ExchangesTheZDataForTheReducedTransform) {
  auto L = line_across_the_loop();
  const auto Z = std::make_unique<LineData>(*L);
  auto sm = std::make_unique<SourceMappingData>();
  prepare_source_mapping(*L, plan_for(L->par), *sm);
  EXPECT_EQ(L->par.IMODE, 12);
  EXPECT_EQ(sm->LOOP_DIR, -1);

  // The transform itself, for comparison.
  auto H = std::make_unique<StationChannelArray>();
  int NFILT = 11, IERR = 0;
  HILBERT(NFILT, 21, Z->NCHNLZ, Z->VZ_DATA, -1, NULL_REAL, *H, IERR);

  for (int k = 1; k <= 3; ++k) {
    float near_max = -1.0e30f, beyond_min = 1.0e30f;
    for (int i = 1; i <= 21; ++i) {
      if (k > Z->NCHNLZ(i)) {
        EXPECT_EQ(L->VZ_DATA(i, k), Z->VZ_DATA(i, k)) << "beyond the station's channels";
        continue;
      }
      EXPECT_EQ(sm->HDATA(i, k), Z->VZ_DATA(i, k)) << "Z kept for the restoration";
      EXPECT_EQ(sm->VXD_STORE(i, k), L->VZ_DATA(i, k)) << "copy of what the core gets";
      const bool beyond = L->RXX(i) > 1200.0f;
      if (beyond) {
        beyond_min = std::min(beyond_min, L->VZ_DATA(i, k));
      } else {
        near_max = std::max(near_max, L->VZ_DATA(i, k));
      }
      // Each side is the transform shifted by one constant per channel.
      const int ref = beyond ? 21 : 1;
      EXPECT_NEAR(L->VZ_DATA(i, k) - L->VZ_DATA(ref, k), (*H)(i, k) - (*H)(ref, k), 1e-3)
          << i << "," << k;
    }
    EXPECT_EQ(near_max, 0.0f) << "largest value on the near side, channel " << k;
    EXPECT_EQ(beyond_min, 0.0f) << "smallest value beyond the centre, channel " << k;
  }
}

TEST(SourceMappingPreparation, DebugModeWritesItsLinesAndDumps) {
  ScratchDir dir;
  auto L = line_across_the_loop();
  L->par.IMODE = -12;
  const auto run = frontend::test_support::run_in_child(dir.path().string(), [&] {
    auto sm = std::make_unique<SourceMappingData>();
    prepare_source_mapping(*L, plan_for(L->par), *sm);
    fortio::commit_staged_files();  // the dumps take their names
    if (L->par.IMODE != 12) throw RunStopped{3};
  });
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  const auto out = lines_of(run.out);
  const std::vector<std::string> expected = {
      " >>>debug>>>      NULL          :    -9999999",
      " >>>debug>>> Real(NULL)         :  -9999999.    ",
      " >>>debug>>> RxE1               :   700.0000    ",
      " >>>debug>>> RxN1               :   2200.000    ",
      " >>>debug>>> DeltaX (RxE2-RxE1) :   50.00000    ",
      " >>>debug>>> DeltaY (RxN2-RxN1) :  0.0000000E+00",
      " >>>debug>>> TxE                :   1200.000    ",
      " >>>debug>>> TxN                :   2200.000    ",
      " >>>debug>>> LOOP_DIR           :          -1",
      " >>>debug>>> ...........into   Hilbert",
      " >>>debug>>> ...........out of Hilbert",
      "",
  };
  EXPECT_EQ(out, expected);

  const auto in = lines_of(read_file(dir / "DUMP_Hilbert_in.txt"));
  ASSERT_EQ(in.size(), 21u);
  EXPECT_EQ(words_of(in[0]).size(), 3u);
  EXPECT_EQ(words_of(in[4]).size(), 2u);
  EXPECT_FLOAT_EQ(numbers(in[7])[0], 1.0f);  // station 8, x = 0: the constant 1
  const auto dumped = lines_of(read_file(dir / "DUMP_Hilbert_out.txt"));
  ASSERT_EQ(dumped.size(), 22u);
  EXPECT_EQ(dumped[0], " LOOP_DIR=          -1");
  EXPECT_EQ(words_of(dumped[5]).size(), 2u);
}

TEST(SourceMappingPreparation, LineShorterThanTheFilterStops) {
  ScratchDir dir;
  auto L = fixed_loop_line(10, 700.0f, 2200.0f, 50.0f, 0.0f);
  L->par.IMODE = 12;
  for (int i = 1; i <= 10; ++i) L->NCHNLZ(i) = 1;
  const auto run = frontend::test_support::run_in_child(dir.path().string(), [&] {
    auto sm = std::make_unique<SourceMappingData>();
    prepare_source_mapping(*L, plan_for(L->par), *sm);
  });
  EXPECT_EQ(run.exit_status, kExitError);
  EXPECT_NE(run.out.find(" >>>>>ERROR : Hilbert subroutine; IERR =            1\n" +
                         frontend::test_support::pause_output()),
            std::string::npos)
      << run.out;
}

// --- Restoration and output ------------------------------------------------------------

// A line as the processing call returns it: the Z data as read wait in
// HDATA, the data the core fitted in VXD_STORE; two channels (1 and 3 ms)
// whose soundings carry 10 and 30 mS/m at every station.  The Z data (3 t)
// and the fitted data (4 t) make a total field 5 t of the triangle t peaking
// at 10 on the middle station and falling by 1 per station.
struct AfterCall {
  std::unique_ptr<LineData> L = std::make_unique<LineData>();
  std::unique_ptr<SourceMappingData> sm = std::make_unique<SourceMappingData>();
};

AfterCall after_call(const std::vector<float>& along, const std::vector<float>& t) {
  AfterCall a;
  LineData& L = *a.L;
  const int n = static_cast<int>(along.size());
  L.NSTN = n;
  L.par.IMODE = 12;
  L.par.CUTOFF = 0.001f;
  L.TIMES_INVARN(1) = 1.0f;
  L.TIMES_INVARN(2) = 3.0f;
  a.sm->LINEDIR_SRC = 1;
  for (int i = 1; i <= n; ++i) {
    L.COORDEN(i, 1) = along[static_cast<std::size_t>(i - 1)];
    L.COORDEN(i, 2) = 5000.0f;
    L.NCHNLZ(i) = 2;
    L.NTOT_OUT(i) = 2;
    L.TIM_OUT(i, 1) = 1.0005f;  // within 0.1 % of the channel time
    L.TIM_OUT(i, 2) = 3.0f;
    L.COND_OUT(i, 1) = 10.0f;
    L.COND_OUT(i, 2) = 30.0f;
    for (int k = 1; k <= 2; ++k) {
      const float v = t[static_cast<std::size_t>(i - 1)];
      a.sm->HDATA(i, k) = 3.0f * v;
      a.sm->VXD_STORE(i, k) = 4.0f * v;
      L.VZ_DATA(i, k) = 0.0f;
    }
  }
  return a;
}

std::vector<float> positions(int n, float first, float step) {
  std::vector<float> x;
  for (int i = 0; i < n; ++i) x.push_back(first + step * static_cast<float>(i));
  return x;
}

std::vector<float> triangle(int n) {  // peak 10 in the middle of n stations
  std::vector<float> t;
  for (int i = 1; i <= n; ++i) t.push_back(10.0f - static_cast<float>(std::abs(i - (n + 1) / 2)));
  return t;
}

struct Mapped {
  std::vector<std::string> src, section;  // records after the header
};

Mapped map_sources(AfterCall& a, const ScratchDir& dir, const std::string& out = "res.a.xyz") {
  Mapped m;
  write_source_mapping(*a.L, *a.sm, dir / out);
  fortio::commit_staged_files();  // the two files take their names
  const std::string base = source_mapping_base_name(dir / out);
  const auto src = lines_of(read_file(base + ".SRC"));
  const auto sec = lines_of(read_file(base + ".2DC"));
  EXPECT_FALSE(src.empty());
  EXPECT_FALSE(sec.empty());
  if (src.empty() || sec.empty()) return m;
  EXPECT_EQ(src[0], "  ACTIVE LINE DEPTH CONDY TIME");
  EXPECT_EQ(sec[0], "  EAST NORTH DEPTH CONDY NSOURCE TIME");
  m.src.assign(src.begin() + 1, src.end());
  m.section.assign(sec.begin() + 1, sec.end());
  return m;
}

TEST(SourceMappingOutput, PeaksAndTheirSection) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "v1.2");
  // 21 stations 10 m apart from 1000: the peak at 1100 halves 50 m either
  // side, depth 0.53 x 100 = 53 m.
  AfterCall a = after_call(positions(21, 1000.0f, 10.0f), triangle(21));
  const Mapped m = map_sources(a, dir, "v1.2/res.a.xyz");
  // Beside the output name, and nothing else there (no temporary file left).
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir.path() / "v1.2")) {
    beside.insert(e.path().filename().string());
  }
  EXPECT_EQ(beside, (std::set<std::string>{"res.SRC", "res.2DC"}));

  // The data are back: Z where it was read, the fitted data beside it.
  EXPECT_EQ(a.L->VZ_DATA(11, 1), 30.0f);
  EXPECT_EQ(a.sm->HDATA(11, 2), 40.0f);

  // One record per channel: ACTIVE, LINE, DEPTH, CONDY, TIME.
  ASSERT_EQ(m.src.size(), 2u);
  const float expected[2][5] = {{1100, 5000, 53, 10, 1}, {1100, 5000, 53, 30, 3}};
  for (std::size_t r = 0; r < 2; ++r) {
    const auto v = numbers(m.src[r]);
    ASSERT_EQ(v.size(), 5u);
    for (std::size_t f = 0; f < 5; ++f) EXPECT_NEAR(v[f], expected[r][f], 1e-4f) << r << "," << f;
  }
  // Cells of half the station spacing (5 m) from 1000: both peaks in the
  // cell of column 20 (1100 m) and row NINT(53/5) = 11 (55 m): the sum of the
  // conductivities and the mean time.
  ASSERT_EQ(m.section.size(), 1u);
  EXPECT_EQ(m.section[0], (fortio::ListWrite() << 1100.0f << 5000.0f << -55.0f << 40.0f
                                               << std::int32_t{2} << 2.0f)
                              .str());
}

TEST(SourceMappingOutput, LinesTheSectionCannotHold) {
  struct Case {
    const char* name;
    std::vector<float> along;
    std::vector<float> t;
    float peak;        // expected position of both ".SRC" records
    float depth;       // and their depth
    const char* why;
  };
  std::vector<float> pairs_x, pairs_t;
  for (int p = 0; p < 11; ++p) {
    for (int r = 0; r < 2; ++r) {
      pairs_x.push_back(1000.0f + 10.0f * static_cast<float>(p));
      pairs_t.push_back(2.0f * (5.0f - static_cast<float>(std::abs(p - 5))));
    }
  }
  const Case cases[] = {
      {"repeat_readings", pairs_x, pairs_t, 1050.0f, 0.53f * 50.0f,
       "every position read twice: the middle spacing is 0, no cell size"},
      {"deep", positions(21, 1000.0f, 500.0f), triangle(21), 6000.0f, 0.53f * 5000.0f,
       "half-width 2500 m: the source lies below the 2500 m of the section"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    AfterCall a = after_call(c.along, c.t);
    const Mapped m = map_sources(a, dir);
    ASSERT_EQ(m.src.size(), 2u) << c.name << ": " << c.why;
    for (const auto& record : m.src) {
      const auto v = numbers(record);
      EXPECT_FLOAT_EQ(v[0], c.peak) << c.name;
      EXPECT_NEAR(v[2], c.depth, 1e-3f * c.depth) << c.name;
    }
    EXPECT_TRUE(m.section.empty()) << c.name << ": " << c.why;
  }
}

// The section runs from the line's smaller coordinate to its larger: read
// from either end, along east or north, the line of PeaksAndTheirSection
// gives its one cell at 1100 m and 55 m depth.
TEST(SourceMappingOutput, ALineReadEitherWayGetsOneSection) {
  struct Case {
    const char* name;
    int LINEDIR_SRC;
    float first, step;
  };
  const Case cases[] = {
      {"east, read eastwards", 1, 1000.0f, 10.0f},
      {"east, read westwards", 1, 1200.0f, -10.0f},
      {"north, read northwards", 2, 1000.0f, 10.0f},
      {"north, read southwards", 2, 1200.0f, -10.0f},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    AfterCall a = after_call(positions(21, c.first, c.step), triangle(21));
    a.sm->LINEDIR_SRC = c.LINEDIR_SRC;
    if (c.LINEDIR_SRC == 2) {
      for (int i = 1; i <= 21; ++i) std::swap(a.L->COORDEN(i, 1), a.L->COORDEN(i, 2));
    }
    const Mapped m = map_sources(a, dir);
    ASSERT_EQ(m.src.size(), 2u) << c.name;
    ASSERT_EQ(m.section.size(), 1u) << c.name;
    fortio::ListWrite cell;
    if (c.LINEDIR_SRC == 1) {
      cell << 1100.0f << 5000.0f;
    } else {
      cell << 5000.0f << 1100.0f;
    }
    EXPECT_EQ(m.section[0], (cell << -55.0f << 40.0f << std::int32_t{2} << 2.0f).str()) << c.name;
  }
}

TEST(SourceMappingOutput, PeaksWithoutASoundingValueAreNotMapped) {
  struct Case {
    const char* name;
    void (*change)(AfterCall&);
  };
  const Case cases[] = {
      {"times_do_not_match",
       [](AfterCall& a) {
         for (int i = 1; i <= 21; ++i) a.L->TIM_OUT(i, 1) = 1.002f;  // 0.2 % off
       }},
      {"one_station_only",
       [](AfterCall& a) {
         for (int i = 2; i <= 21; ++i) a.L->TIM_OUT(i, 1) = 2.0f;
       }},
      {"below_cutoff",
       [](AfterCall& a) { a.L->par.CUTOFF = 1000.0f; }},
      {"conductivity_zero",
       [](AfterCall& a) {
         for (int i = 1; i <= 21; ++i) a.L->COND_OUT(i, 1) = 0.0f;
       }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    AfterCall a = after_call(positions(21, 1000.0f, 10.0f), triangle(21));
    c.change(a);
    const Mapped m = map_sources(a, dir);
    // Channel 1 gives nothing; channel 2 (3 ms) its usual record, unless the
    // change hits it too.
    const bool both = std::string(c.name) == "below_cutoff";
    EXPECT_EQ(m.src.size(), both ? 0u : 1u) << c.name;
    for (const auto& record : m.src) EXPECT_FLOAT_EQ(numbers(record)[4], 3.0f) << c.name;
  }
}

TEST(SourceMappingOutput, NoChannelReturnedGivesHeadersOnly) {
  ScratchDir dir;
  AfterCall a = after_call(positions(21, 1000.0f, 10.0f), triangle(21));
  for (int i = 1; i <= 21; ++i) a.L->NCHNLZ(i) = 0;
  const Mapped m = map_sources(a, dir, "res");
  EXPECT_TRUE(m.src.empty());
  EXPECT_TRUE(m.section.empty());
  EXPECT_EQ(a.L->VZ_DATA(11, 1), 0.0f) << "nothing restored";
  EXPECT_TRUE(fs::exists(dir / "res.SRC"));
}


// --- The whole run sequence with a stand-in for the processing -----------------------

// What the stand-in saw, and what it hands back: every station keeps its
// channels, each channel one sounding point at the channel's time with
// 10 x k mS/m, positions unrotated.
struct StandIn {
  int calls = 0;
  int IMODE = 0, ISHARP = -1;
  std::unique_ptr<StationChannelArray> received = std::make_unique<StationChannelArray>();
  int return_ierr = 0;
};
StandIn g_stand_in;

void stand_in_varn_dll(int32_t*, float* TIMES, float*, int32_t* NSTN, int32_t*, int32_t*,
                       int32_t* NCHNLZ, int32_t*, float*, float*, int32_t*, float* RXX,
                       float* RXY, float*, float*, float* VZ, int32_t*, int32_t*, int32_t*,
                       double*, float*, float*, float*, float*, float*, int32_t*, float*,
                       float*, int32_t*, int32_t*, float*, int32_t* ISHARP, int32_t*, int32_t*,
                       int32_t*, int32_t* IMODE, int32_t*, int32_t*, int32_t*, float*, float*,
                       float*, float*, float* COND, float* DEP, float* TIM, int32_t* NTOT,
                       float* COORDEN, float* MIDPT, float*, int32_t* IERR, char* ERRORSTRING,
                       int32_t len) {
  StandIn& c = g_stand_in;
  ++c.calls;
  c.IMODE = *IMODE;
  c.ISHARP = *ISHARP;
  std::copy(VZ, VZ + MAX_STATIONS * MAX_CHANNELS, c.received->data());
  for (int i = 0; i < *NSTN; ++i) {
    NTOT[i] = NCHNLZ[i];
    for (int k = 0; k < NCHNLZ[i]; ++k) {
      const int at = i + MAX_STATIONS * k;
      TIM[at] = TIMES[k];
      COND[at] = 10.0f * static_cast<float>(k + 1);
      DEP[at] = 20.0f * static_cast<float>(k + 1);
    }
    COORDEN[i] = MIDPT[i] = RXX[i];
    COORDEN[i + MAX_STATIONS] = MIDPT[i + MAX_STATIONS] = RXY[i];
  }
  *IERR = c.return_ierr;
  std::fill(ERRORSTRING, ERRORSTRING + len, ' ');
}

class SourceMappingRun : public ::testing::Test {
 protected:
  void SetUp() override { g_stand_in = StandIn{}; }

  // Runs the whole sequence after the reader in a child process in `dir`,
  // with the four output units open on "<dir>/res.d/out.a.xyz".
  frontend::test_support::ChildRun run(LineData& L, const ScratchDir& dir) {
    fs::create_directories(dir.path() / "res.d");
    const std::string out = dir / "res.d/out.a.xyz";
    return frontend::test_support::run_in_child(dir.path().string(), [&] {
      for (const auto& [unit, name] : {std::pair{21, out}, {22, out + ".FLA"}, {23, out + ".ARR"},
                                       {20, out + ".CDI"}}) {
        if (!fortio::open_unit(unit, name)) throw RunStopped{97};
      }
      frontend::test_support::RecordingReport report;
      ProcessLineContext ctx{.report = report,
                             .varn_dll = &stand_in_varn_dll,
                             .output = {.version_text = "VArn",
                                        .USERFILENAME = "line.txt",
                                        .COMPILEDATECHAR = "Mar  4 2022",
                                        .COMPILETIMECHAR = "16:25:36",
                                        .run_stamp = {"20240131", "235958.125"}},
                             .USERFILENAMEOUT = out};
      try {
        process_line(L, plan_for(L.par), ctx);
      } catch (const RunStopped&) {
        fortio::close_all_units();
        throw;
      }
      fortio::close_all_units();
      // The stand-in's view and the data after the run, for the parent.
      std::ofstream seen(dir / "seen.txt");
      seen << std::setprecision(9);  // floats round-trip
      seen << g_stand_in.calls << " " << g_stand_in.IMODE << " " << g_stand_in.ISHARP << " "
           << L.par.IMODE << "\n";
      for (int i = 1; i <= L.NSTN; ++i) {
        for (int k = 1; k <= L.NCHNLZ(i); ++k) {
          seen << (*g_stand_in.received)(i, k) << " " << L.VZ_DATA(i, k) << "\n";
        }
      }
    });
  }
};

// 25 stations 20 m apart along east across a fixed loop (centre 1200):
// a Z anomaly over a source near station 16 on three channels.
std::unique_ptr<LineData> mapping_line(int IMODE) {
  auto L = fixed_loop_line(25, 960.0f, 2200.0f, 20.0f, 0.0f);
  ControlParameters& p = L->par;
  p.IMODE = IMODE;
  p.ISHARP = 2;  // switched off for source mapping
  p.IDAT = -1;
  p.ISURV = 1;
  p.TXTURNS = p.RXTURNS = 1;
  p.RXAREA = 100.0f;
  p.CUTOFF = 1.0e-3f;
  p.NTIMMAX = 3;
  p.OUTPUTFMTFLAGS = {true, true, true};
  L->NSTNZ = 25;
  for (int k = 1; k <= 3; ++k) L->TIMES_IN(k) = static_cast<float>(k);
  for (int i = 1; i <= 25; ++i) {
    L->NCHNLZ(i) = 3;
    for (int k = 1; k <= 3; ++k) {
      const float x = static_cast<float>(i - 16) * 20.0f;
      const float z = 30.0f * static_cast<float>(k);  // deeper at later times
      L->VZ_DATA(i, k) = 1000.0f * z / (x * x + z * z);
    }
  }
  return L;
}

TEST_F(SourceMappingRun, CoreFitsTheTransformAndTheFilesMapItsPeaks) {
  ScratchDir dir;
  auto L = mapping_line(-12);
  const auto Z = std::make_unique<LineData>(*L);
  const auto r = run(*L, dir);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" For IMODE = +-12 sharpening is not allowed.\n"), std::string::npos);
  EXPECT_NE(r.out.find(" >>>debug>>> LOOP_DIR           :          -1\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "DUMP_Hilbert_in.txt"));

  // The core was called once with IMODE 12, no sharpening, and the reduced
  // transform in place of Z; Z is back after the run.
  const auto seen = lines_of(read_file(dir / "seen.txt"));
  ASSERT_GE(seen.size(), 1u + 75u);
  EXPECT_EQ(seen[0], "1 12 0 12");
  auto H = std::make_unique<StationChannelArray>();
  for (int i = 1; i <= 25; ++i) {
    for (int k = 1; k <= 3; ++k) {
      const auto v = numbers(seen[static_cast<std::size_t>(1 + (i - 1) * 3 + (k - 1))]);
      (*H)(i, k) = v[0];
      EXPECT_FLOAT_EQ(v[1], Z->VZ_DATA(i, k)) << "Z restored at " << i << "," << k;
    }
  }
  // The run's files in place once the run is complete: the dumps in the
  // current folder, the source files beside the output name (the four
  // result files of this test are plain units).
  EXPECT_TRUE(fs::exists(dir / "DUMP_Hilbert_out.txt"));
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir.path() / "res.d")) {
    beside.insert(e.path().filename().string());
  }
  EXPECT_EQ(beside, (std::set<std::string>{"out.a.xyz", "out.a.xyz.FLA", "out.a.xyz.ARR",
                                           "out.a.xyz.CDI", "out.SRC", "out.2DC"}));

  // The peaks of the total of the Z data and the data the core fitted.
  auto COORDEN = std::make_unique<StationCoordinates>();
  for (int i = 1; i <= 25; ++i) (*COORDEN)(i, 1) = L->RXX(i);
  auto X_TOT_MAX = std::make_unique<PeakArray>();
  auto SDEPTH = std::make_unique<PeakArray>();
  FortranArray1<int, MAX_CHANNELS> NPEAK;
  FIND_TOT_MAX(1, 25, 3, *COORDEN, Z->VZ_DATA, *H, *X_TOT_MAX, *SDEPTH, NPEAK);
  std::vector<std::vector<float>> expected;
  for (int k = 1; k <= 3; ++k) {
    for (int q = 1; q <= NPEAK(k); ++q) {
      if ((*SDEPTH)(k, q) > 0.0f) {
        expected.push_back({(*X_TOT_MAX)(k, q), 2200.0f, (*SDEPTH)(k, q),
                            10.0f * static_cast<float>(k), static_cast<float>(k)});
      }
    }
  }
  ASSERT_FALSE(expected.empty()) << "the anomaly has a peak";
  const auto src = lines_of(read_file(dir / "res.d/out.SRC"));
  ASSERT_EQ(src.size(), 1u + expected.size());
  EXPECT_EQ(src[0], "  ACTIVE LINE DEPTH CONDY TIME");
  for (std::size_t r2 = 0; r2 < expected.size(); ++r2) {
    const auto v = numbers(src[r2 + 1]);
    ASSERT_EQ(v.size(), 5u);
    // Seven significant digits in the file.
    for (std::size_t f = 0; f < 5; ++f) {
      EXPECT_NEAR(v[f], expected[r2][f], 1e-6f * std::fabs(expected[r2][f])) << r2 << "," << f;
    }
  }

  const auto section = lines_of(read_file(dir / "res.d/out.2DC"));
  ASSERT_GE(section.size(), 2u);
  EXPECT_EQ(section[0], "  EAST NORTH DEPTH CONDY NSOURCE TIME");
  // The writer saw IMODE 12 and wrote the Z data as the signal.
  const std::string main = read_file(dir / "res.d/out.a.xyz");
  EXPECT_NE(main.find("/ IMODE               12\n"), std::string::npos);
  EXPECT_FALSE(read_file(dir / "res.d/out.a.xyz.FLA").empty());
  EXPECT_FALSE(read_file(dir / "res.d/out.a.xyz.ARR").empty());
}

TEST_F(SourceMappingRun, ErrorOfTheCallEndsTheRunBeforeTheSourceFiles) {
  ScratchDir dir;
  auto L = mapping_line(12);
  g_stand_in.return_ierr = 21;
  const auto r = run(*L, dir);
  EXPECT_EQ(r.exit_status, kExitError);
  EXPECT_FALSE(fs::exists(dir / "res.d/out.SRC"));
  EXPECT_FALSE(fs::exists(dir / "res.d/out.2DC"));
  EXPECT_FALSE(fs::exists(dir / "DUMP_Hilbert_in.txt")) << "IMODE 12 writes no dumps";
}

// --- The section's grid ----------------------------------------------------------------

TEST(SourceGrid, CellSizeMustBeUsable) {
  struct Case {
    double DCELL, XSTART, XEND;
    bool built;
    int NALONG, NDEPTH;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {5.0, 1000.0, 1200.0, true, 41, 501},
      {5.0, 1200.0, 1000.0, true, 41, 501},  // the length, whichever way the line runs
      {7.0, 0.0, 10.0, true, 2, 358},        // NINT(1.43) + 1, NINT(357.1) + 1
      {0.0, 0.0, 10.0, false, 0, 0},
      {-5.0, 0.0, 10.0, false, 0, 0},
      {std::nan(""), 0.0, 10.0, false, 0, 0},
      {inf, 0.0, 10.0, false, 0, 0},
      {1.0e-9, 0.0, 10.0, false, 0, 0},      // 2.5e12 rows
      {5.0, 0.0, std::nan(""), false, 0, 0},
      {5.0, std::nan(""), 10.0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto grid = SourceGrid::build(c.DCELL, c.XSTART, c.XEND);
    ASSERT_EQ(grid != nullptr, c.built) << c.DCELL << " " << c.XEND;
    if (!grid) continue;
    EXPECT_EQ(grid->NALONG(), c.NALONG);
    EXPECT_EQ(grid->NDEPTH(), c.NDEPTH);
  }
}

// Which peaks a grid of 5 m cells from 1000 to 1200 m and down to 2500 m
// holds.
void expect_cells_from_1000_to_1200(SourceGrid& grid) {
  struct Case {
    float x, depth;
    bool inside;
  };
  const Case cases[] = {
      {1000.0f, 1.0f, true},   {1202.4f, 1.0f, true},  // rounds to column 40
      {1202.5f, 1.0f, false},  {997.5f, 1.0f, false},  // column 41, column -1
      {997.6f, 1.0f, true},    {1100.0f, 2502.4f, true},
      {1100.0f, 2502.5f, false},  // row 501
      {std::nanf(""), 1.0f, false}, {1100.0f, std::numeric_limits<float>::infinity(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.add(c.x, c.depth, 1.0f, 1.0f), c.inside) << c.x << " " << c.depth;
  }
}

TEST(SourceGrid, PeaksOutsideTheGridAreLeftOut) {
  // Columns 0..40 from 1000, rows 0..500, whichever end comes first.
  for (const auto& [first, last] : {std::pair{1000.0, 1200.0}, std::pair{1200.0, 1000.0}}) {
    auto grid = SourceGrid::build(5.0, first, last);
    ASSERT_NE(grid, nullptr);
    expect_cells_from_1000_to_1200(*grid);
  }
}

TEST(SourceGrid, CellsAlongTheLineFirstThenDown) {
  for (int LINEDIR_SRC : {1, 2}) {
    ScratchDir dir;
    auto grid = SourceGrid::build(5.0, 1000.0, 1200.0);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->add(1200.0f, 53.0f, 5.0f, 4.0f));   // column 40, row 11
    ASSERT_TRUE(grid->add(1100.0f, 53.0f, 10.0f, 1.0f));  // column 20, row 11
    ASSERT_TRUE(grid->add(1010.0f, 1.0f, 7.0f, 2.0f));    // column 2, row 0
    ASSERT_TRUE(grid->add(1100.0f, 54.0f, 30.0f, 3.0f));  // column 20, row 11 again
    ASSERT_TRUE(fortio::open_unit(12, dir / "grid.2DC"));
    grid->write(12, LINEDIR_SRC, 5000.0f);
    fortio::close_unit(12);
    const auto lines = lines_of(read_file(dir / "grid.2DC"));
    ASSERT_EQ(lines.size(), 3u);
    auto record = [&](float along, float depth, float cond, int n, float time) {
      fortio::ListWrite w;
      if (LINEDIR_SRC == 1) {
        w << along << 5000.0f;
      } else {
        w << 5000.0f << along;
      }
      return (w << depth << cond << static_cast<std::int32_t>(n) << time).str();
    };
    // The top row is at a negative zero depth.
    EXPECT_EQ(lines[0], record(1010.0f, -0.0f, 7.0f, 1, 2.0f));
    EXPECT_NE(lines[0].find("-0.0000000E+00"), std::string::npos);
    EXPECT_EQ(lines[1], record(1100.0f, -55.0f, 40.0f, 2, 2.0f));
    EXPECT_EQ(lines[2], record(1200.0f, -55.0f, 5.0f, 1, 4.0f));
  }
}

}  // namespace
}  // namespace varn::frontend
