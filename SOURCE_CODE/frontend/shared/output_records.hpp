// What every result file of OUTPUTDATA shares: the units the files are
// written on, the number fields that never print a NaN or an infinity, the
// stations and points as the files count them, the C-sharpening trailer of a
// station and the time index of a written point, the distance along the line
// and the title of the depth column.
//
// Internal to the result writer (outputdata.cpp and the output_*.cpp files).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/constants.hpp"
#include "fortio/fortran_format.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend::writer {

// --- Numbers in the files ----------------------------------------------------
//
// No output file ever holds the text of a NaN or an infinity, which no
// reader of the files takes for a number.  Such a value is too wide for any
// field and fills its field with asterisks, as a finite value too wide for
// its Fw.d or Gw.d field does.

// Fw.d of v, or w asterisks.
fortio::Record& fixed(fortio::Record& rec, double v, int w, int d);

// Gw.d of v, or w asterisks.
fortio::Record& general(fortio::Record& rec, double v, int w, int d);

// A single-precision item of a free-format record (15 columns), or 15
// asterisks for a value that is not a finite single-precision number (a
// distance worked out in double precision may exceed the single range).
class FreeRecord {
 public:
  FreeRecord& real(double v);
  FreeRecord& integer(int v) {
    w_ << static_cast<std::int32_t>(v);
    return *this;
  }
  std::string str() const { return w_.str(); }

 private:
  fortio::ListWrite w_;
};

// --- Stations and points -----------------------------------------------------

// Points of a station that the (1000, 200) result arrays can hold.  (The
// stations they hold: stations(L), line_data.hpp.)
int points(const LineData& L, int st);

// --- Sharpening trailer ------------------------------------------------------

// With C-sharpened results the entry after a station's last point holds the
// trailer: COND_OUT the index of the first input point used (the time of the
// split top layer) and DEP_OUT the number of linear-program passes.
struct Trailer {
  int passes = 0;  // trailer pass count (ITERCS); 0 for results not C-sharpened
  int index = 0;   // trailer index, 0 when it names no channel
};

// The trailer of station st as the files read it: the station's own for
// C-sharpened results, an empty one otherwise; none at all for a C-sharpened
// station whose linear program was never solved or ran out of passes, which
// is reported without a sounding.
std::optional<Trailer> station_trailer(const LineData& L, int st, const LinePlan& plan);

// Time index of the points one file writes for one station.  Without
// C-sharpening a point carries its own time.  With it the top layer was split
// into NUM_SPLIT sublayers placed before the profile: the first NUM_SPLIT
// written points carry the time of the trailer index, the later ones the time
// of the point NUM_SPLIT places higher up.
class TimeIndex {
 public:
  TimeIndex(const LinePlan& plan, int NUM_SPLIT, const Trailer& trailer)
      : sharpened_(plan.c_sharpened),
        num_split_(std::max(NUM_SPLIT, 0)),
        trailer_index_(trailer.index) {}

  // Time index of point k, which is written next.
  int next(int k) {
    ++written_;
    if (!sharpened_) return k;
    if (written_ <= num_split_) return trailer_index_ > 0 ? trailer_index_ : k;
    return k - num_split_;  // >= 1: k counts every point, written_ only the written
  }

 private:
  bool sharpened_;
  int num_split_;
  int trailer_index_;
  int written_ = 0;
};

// --- Position and columns ----------------------------------------------------

// Where the column and flat files place station st's sounding: at the
// station, or for a moving loop (midpoint_positions) at the midpoint between
// loop and receiver.
struct Position {
  float E;
  float N;
};
Position sounding_position(const LineData& L, int st, const LinePlan& plan);

// Distance of station st from station 1, from the unrotated positions, in
// double precision: the differences and squares of coordinates of any size
// are exact or finite there (in single precision a coordinate of 1e20 m
// already overflows the square), and an unreasonable distance reaches the
// files as asterisks.
double distance_from_start(const LineData& L, int st);

// Title of the depth column: depths below the receiver, or elevations.
std::string depth_label(const LineData& L);

}  // namespace varn::frontend::writer
