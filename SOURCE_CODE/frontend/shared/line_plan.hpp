// The line plan: what the front end does with one survey line, decided once
// from the parameter record's processing mode, data type, survey geometry
// and sharpening selector.
//
// What the reader requires and reads, how the line is prepared for the
// processing call and scaled for it, and what the writer prints: every one
// of these questions is answered here, and the reader, the preparation, the
// source mapping and the writer read the answer instead of comparing IMODE,
// IDAT, ISURV or ISHARP themselves.  The checks of the record that are
// tables of allowed values (param_check: the supported combinations, the
// valid data types and modes) keep their tables.
//
// The plan is made once, from the parameter record as read: EXTRACTPARAMETERS
// makes it as soon as the keywords it is made from are read, and asks it which
// of the keywords that only some modes need to read; the reader returns it,
// and every later stage takes it as an argument (a const reference: no stage
// changes it or makes it again).  The controls that the run changes on its
// way (ISHARP set to 0 for source mapping, IMODE -12 handed on as 12, UTEM's
// IMODE 5 handed back by the call as 2 and restored) do not reach it.
#pragma once

#include <string_view>

#include "frontend/shared/line_data.hpp"

namespace varn::frontend {

// What a data record holds between its channel count NCH and CH1.
enum class RecordFields {
  None,           // CH1 follows NCH
  SamsonCurrent,  // IMODE 3: the transmitter current TXI and V_P, in every record
  UtemFields,     // IMODE 5: the fields HTOTAL and HSENSOR, in the Z records
};

// Which component records make the line's stations.
enum class StationRecords {
  TotalField,  // IMODE 0: Z with X, Y or both, as NCX and NCY say (one of
               // them is kept); every component in use has one record per station
  InLine,      // IMODE 1: the in-line component alone, X (NCX 1) or Y (NCY 1)
  Z,           // every other mode: the Z records
};

// What is made per transmitter turn for the call (B-field data in pT/A,
// IDAT -2): the processing models one turn of each coil.
enum class PerTurn {
  None,           // other data types
  Currents,       // IMODE 3: the transmitter currents times the turns
  DataAndCutoff,  // the data and CUTOFF divided by the turns, and put back after
};

// The data column the main file prints beside each point.
enum class SignalColumn {
  None,    // a mode without one (the checks refuse it first)
  InLine,  // IMODE 1: the in-line data, kept in the X arrays
  Z,       // the Z data (or what the core fitted in their place)
};

struct LinePlan {
  // --- The reader ---
  // C-sharpening asked for (ISHARP 2): NUM_SPLIT is required (8 when the
  // record has none).
  bool needs_num_split = false;
  // Samson (IMODE 3): the keywords DEC, INC and AMB are read and required;
  // the ambient field goes to the call in AUXVEC and is echoed in the main
  // file's header.
  bool ambient_field = false;
  // Infinitem (IMODE 4): the keywords XOFF and YOFF are read and required;
  // NCX and NCY select each horizontal component with -1, 0 or 1; the
  // offsets are checked, the loop bearing reported, and the offsets go to the
  // call in AUXVEC.
  bool infinitem = false;
  RecordFields record_fields = RecordFields::None;
  // UTEM (IMODE 5): CH1 is the late-time channel.  Every Z record must hold
  // NTIMMAX channels, the times, widths and Z channels are reversed after
  // reading, and the call hands the line back as IMODE 2.
  bool utem = false;
  StationRecords stations = StationRecords::Z;

  // --- The preparation and the call ---
  // Source mapping (IMODE 12 and -12): the Hilbert exchange of the Z data
  // before the call, the ".SRC" and ".2DC" files after it.
  bool source_mapping = false;
  // IMODE -12: source mapping with console debug lines and the dump files.
  bool source_mapping_dumps = false;
  // Source mapping with a sharpening selector: the selector is set to 0,
  // with a console note.
  bool sharpening_refused = false;
  // Fixed loop (ISURV 1): every reading must have the same loop.
  bool fixed_loop = false;
  // In-line mode (IMODE 1): the in-line data, kept in the X arrays, go to the
  // call in the Z slot, and the line's channel counts are the in-line ones.
  bool inline_data = false;
  PerTurn per_turn = PerTurn::None;

  // --- The writer ---
  // C-sharpened results (ISHARP 2, never for source mapping): each station
  // ends with its trailer, and its first NUM_SPLIT points are the sublayers
  // of the split top layer.
  bool c_sharpened = false;
  // Moving loop with a fixed offset (ISURV 3): the column and flat files
  // place a sounding at the midpoint between loop and receiver.
  bool midpoint_positions = false;
  // Unit words of the main file's signal column by data type (empty for a
  // data type without a unit: the checks refuse it first).
  std::string_view signal_unit{};
  SignalColumn signal_column = SignalColumn::None;

  friend bool operator==(const LinePlan&, const LinePlan&) = default;
};

// The plan of a line with this parameter record (its IMODE, IDAT, ISURV and
// ISHARP).
LinePlan plan_for(const ControlParameters& par);

// The station records of a processing mode (LinePlan::stations).
StationRecords station_records(int IMODE);

}  // namespace varn::frontend
