// The four result files of OUTPUTDATA, one writer each.  OUTPUTDATA runs them
// in the order of its stages (outputdata.cpp); each writes its records on its
// own unit (output_records.hpp) and leaves the unit open.
//
// Internal to the result writer.
#pragma once

#include <string_view>

#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/outputdata.hpp"

namespace varn::frontend::writer {

// Main file (output_main_file.cpp): the general header (the run, the build
// and every processing parameter) ...
void write_general_header(const LineData& L, const LinePlan& plan, const OutputContext& ctx);
// ... and, once the line has solutions, the column titles and one "Line"
// block per station, labelled from `stem` (station_label_stem).
void write_main_file(const LineData& L, const LinePlan& plan, std::string_view stem);

// Column file ".CDI" (output_column_file.cpp).  On exit: for C-sharpened
// results DEP_OUT holds the mid-layer depths and the deepest
// solution capped, which the later files write.
void write_column_file(LineData& L, const LinePlan& plan);

// Flat file ".FLA" of the standalone program, of the interface program
// (output_flat_array_files.cpp).
void write_flat_file(const LineData& L, const LinePlan& plan);
void write_interface_flat_file(const LineData& L, const LinePlan& plan);

// Array-channel file ".ARR" with M array columns (array_columns).
void write_array_file(const LineData& L, const LinePlan& plan, int M);

}  // namespace varn::frontend::writer
