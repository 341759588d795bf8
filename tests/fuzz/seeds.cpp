/*
 * Builds the two seed lists the fuzz targets start from. The library target's seeds are named
 * choice sources, each changed by chained setter calls and then run through decode_call, with the
 * seed's bytes taken from what the source reports as written. The reader target's seeds are
 * line-file texts from LineFile, a small valid Z line whose parameters, columns, components,
 * values, times and line ends each case overrides. Seed order follows the order of the add calls,
 * and names get a "seed_" prefix, plus ".txt" for reader seeds.
 */
#include "fuzz/seeds.hpp"

#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/choice_source.hpp"
#include "fuzz/varn_dll_input.hpp"
#include "support/parameter_record.hpp"

namespace varn::fuzz {
namespace {

Seed call_seed(const std::string& name, SeedSource& src) {
  // The decoded request is not kept; decoding only drives the source, so src.written() must be
  // read after decode_call.
  auto a = std::make_unique<test_support::RequestArrays>();
  decode_call(src, *a);
  return {name, src.written()};
}

}  // namespace

std::vector<Seed> varn_dll_seeds() {
  struct Named {
    std::string name;
    SeedSource src;
  };
  std::vector<Named> list;
  // The returned reference is used only within the same statement: the next push_back may
  // reallocate the list and leave it dangling.
  const auto add = [&](const std::string& name) -> SeedSource& {
    list.push_back({name, SeedSource()});
    return list.back().src;
  };
  // Every processing path with its typical controls.
  add("z_dbdt_fixed_loop");
  add("z_bfield_fixed_loop").set("IDAT", -2);
  add("z_bfield_in_loop_moving")
      .set("IDAT", -2).set("ISURV", 2).index("LOOP_KIND", 1).set_real("RX_START", 0.0f)
      .set_real("RX_SPACING", 0.0f);
  add("z_dbdt_fixed_offset_moving")
      .set("ISURV", 3).index("LOOP_KIND", 1).set_real("RX_START", 150.0f)
      .set_real("RX_SPACING", 0.0f);
  add("z_coincident_loop").set("ISURV", 4).set_real("RX_START", 0.0f).set_real("RX_SPACING", 0.0f);
  add("z_central_loop").set("ISURV", 5).index("LOOP_KIND", 1).set_real("RX_START", 0.0f)
      .set_real("RX_SPACING", 0.0f);
  add("z_sign_change_outside_loop").set_real("RX_START", 250.0f).set("Z_SHAPE", kShapeSignChange);
  add("z_starts_negative").set_real("Z_AMPLITUDE", -1000.0f).set("Z_SHAPE", kShapeSignChange);
  add("z_peak_then_rise").set("Z_SHAPE", kShapeRising).set("ISURV", 4);
  add("quasi_b").set("IMODE", 20).set("IDAT", -3);
  add("dbdt_and_quasi_b").set("IMODE", 22);
  add("inline_source_mapping").set("IMODE", 12);
  add("inline_with_z").set("IMODE", 21).set("NCX", 1);
  add("inline").set("IMODE", 1).set("NCX", 1);
  add("utem").set("IMODE", 5).set("IDAT", 2);
  add("total_field").set("IMODE", 0).set("NCX", 1).set("NCY", 1);
  add("infinitem").set("IMODE", 4).set("IDAT", -2).set_real("XOFF", 50.0f);
  add("samson").set("IMODE", 3).set("IDAT", -2);
  add("gradient_sharpening").set("ISHARP", 1);
  add("c_sharpening").set("ISHARP", 2).set("NUM_SPLIT", 2);
  add("alternative_sharpening").set("ISHARP", 11);
  add("no_estimation_negative_mode").set("IMODE", -12);
  add("no_estimation_total_field_ppm").set("IMODE", 0).set("IDAT", 1).set("NCX", 1);
  // NaN and INT_MAX as padding values, so that a read beyond the counts gives a visibly hostile
  // value.
  add("nan_outside_the_counts")
      .set_real("PADDING", std::nanf("")).set("PADDING_INT", INT_MAX).set("COUNT_SCHEME", 1)
      .bytes("COUNT_BYTE", {20, 7, 13});
  add("patches_outside_the_counts")
      .set_real("PADDING", 1.0e30f)
      .patch(kPatchVZ, 1, 21, std::nanf(""))
      .patch(kPatchVZ, 1000, 200, -1.0e31f)
      .patch(kPatchTimes, 1, 21, -1.0f)
      .patch(kPatchRXX, 4, 1, std::numeric_limits<float>::infinity());
  add("total_field_used_component_short")
      .set("IMODE", 0).set("IDAT", 1).set("NCX", 0).set("NCY", 1).index("XY_COUNT_SCHEME", 3)
      .set_real("PADDING", std::nanf(""));
  add("hostile_values_in_the_decays")
      .set("Z_SPRINKLE", 2).set_real("Z_SPRINKLE_VALUE", std::nanf(""));

  // The hostile-input cases found by fuzzing, each refused or mended.
  add("issue_decay_below_peak_floor")
      .set_real("CUTOFF", -1.0e30f).set("NGATES", 8).set("Z_SHAPE", kShapeConstant)
      .set_real("Z_AMPLITUDE", -1.0e10f);
  add("issue_idat_most_negative").set("IDAT", INT_MIN);
  add("issue_idat_2_to_30").set("IDAT", 1 << 30);
  add("issue_ncx_ncy_largest").set("IMODE", 0).set("NCX", INT_MAX).set("NCY", INT_MAX);
  add("issue_isurv_out_of_range").set("ISURV", 9);
  add("issue_inst_out_of_range").set("INST", 2);
  add("issue_ncx_out_of_range").set("IMODE", 4).set("IDAT", -2).set("NCX", 2);
  add("issue_zero_rxarea").set_real("RXAREA", 0.0f);
  add("issue_nan_sig_st").set_real("SIG_ST", std::nanf(""));
  add("issue_zero_pert").set_real("PERT", 0.0f);
  add("issue_nan_ramp").set_real("ROFF", std::nanf(""));
  add("issue_infinite_pulse_spacing").set_real("OFFTIM", std::numeric_limits<float>::infinity());
  add("issue_zero_area_loop").index("LOOP_KIND", 2);
  add("issue_loop_on_a_line").index("LOOP_KIND", 3);
  add("issue_itmax_largest").set("ITMAX", INT_MAX);
  add("issue_nopuls_largest").set("NOPULS", INT_MAX);
  add("issue_huge_receiver").set_real("RX_START", 1.0e30f).set("ISURV", 2)
      .index("LOOP_KIND", 1);

  std::vector<Seed> seeds;
  // Each source is decoded only now, after every chain of setters has run.
  for (Named& n : list) seeds.push_back(call_seed("seed_" + n.name, n.src));
  return seeds;
}

namespace {

// A line file: comment, ignored line, parameter record, channel times and
// widths, column header and the records, each record's text given whole.
struct LineFile {
  // std::map keeps its keys sorted, so text() writes the parameter record in key order, and an
  // override of an existing key replaces its value instead of adding a second one.
  std::map<std::string, std::string> par = test_support::parameter_values(6);
  // Written between NCH and CH1 in the header, so each record must carry as many values in extra.
  std::string columns = "";  // extra column names after NCH (TXI V_P, HTOTAL HSENSOR)
  std::string extra = "";    // values of those columns in each record
  std::vector<std::string> components = {"Z"};
  // Six values to match the fixed NCH of 6 and the six times and widths; the leading space
  // separates them from extra.
  std::string values = " 400 150 50 15 4 1";
  std::string receiver_x = "";  // receiver x of the last station ("" : along the line)
  std::string eol = "\n";
  std::string times = " 0.1 0.2 0.4 0.8 1.6 3.2";
  std::string widths = " 0.05 0.1 0.2 0.4 0.8 1.6";

  // Writes four stations with one record per component, so three components give twelve records.
  // Station st's receiver x is 1100 + 50 * st (1150, 1200, 1250, 1300) unless receiver_x replaces
  // station 4's.
  std::string text() const {
    std::ostringstream s;
    s << "Fuzz seed line" << eol << "ignored" << eol;
    for (const auto& [k, v] : par) s << k << "=" << v << " ";
    s << eol << "TIMES(ms)=" << times << eol
      << "WIDTHS(ms)=" << widths << eol
      << "LV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH " << columns
      << " CH1 CH2 CH3 CH4 CH5 CH6" << eol;
    for (int st = 1; st <= 4; ++st) {
      for (const std::string& c : components) {
        const std::string rx =
            st == 4 && !receiver_x.empty() ? receiver_x : std::to_string(1100 + 50 * st);
        s << "1000 1400 1400 1000 2000 2000 2400 2400 0 0 0 0 " << rx << " 2200 0 " << c << " 6 "
          << extra << values << eol;
      }
    }
    return s.str();
  }
};

Seed text_seed(const std::string& name, const std::string& text) {
  // The bytes are the text as it stands, NUL characters included.
  return {name, std::vector<std::uint8_t>(text.begin(), text.end())};
}

}  // namespace

std::vector<Seed> reader_seeds() {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, const LineFile& f) {
    seeds.push_back(text_seed("seed_" + name + ".txt", f.text()));
  };
  // An empty brace list passes a default LineFile: the plain Z line.
  add("z_line", {});
  {
    LineFile f;
    // Every line ends in CR LF, the last record included.
    f.eol = "\r\n";
    add("z_line_crlf", f);
  }
  {
    LineFile f;
    f.par["IMODE"] = "3";
    f.par["IDAT"] = "-2";
    f.par["DEC"] = "11.5";
    f.par["INC"] = "-65";
    f.par["AMB"] = "58000";
    f.columns = "TXI V_P";
    f.extra = "10 0.5";
    add("samson", f);
  }
  {
    LineFile f;
    f.par["IMODE"] = "5";
    f.par["IDAT"] = "2";
    f.columns = "HTOTAL HSENSOR";
    f.extra = "40000 39000";
    // UTEM lists the late-time channel first.
    f.times = " 3.2 1.6 0.8 0.4 0.2 0.1";
    f.widths = " 1.6 0.8 0.4 0.2 0.1 0.05";
    f.values = " 1 4 15 50 150 400";
    add("utem", f);
  }
  {
    LineFile f;
    f.par["IMODE"] = "0";
    f.par["NCX"] = "1";
    f.par["NCY"] = "1";
    f.components = {"X", "Y", "Z"};
    add("total_field", f);
  }
  {
    LineFile f;
    f.par["IMODE"] = "1";
    f.par["NCX"] = "1";
    f.components = {"X", "Z"};
    add("inline", f);
  }
  {
    LineFile f;
    f.par["SHARPEN"] = "2";
    // A negative split count with C-sharpening, written into the parameter record as text.
    f.par["NUM_SPLIT"] = "-20";
    f.par["OUTPUTFMT"] = "9";
    add("c_sharpening_num_split_negative", f);
  }
  {
    LineFile f;
    // Still six entries, so the record keeps its declared channel count.
    f.values = " 400 -9999999 50 / 4 1";
    add("null_and_slash_values", f);
  }
  // The hostile-input cases found by fuzzing.
  {
    LineFile f;
    f.par["CUTOFF"] = "-1e30";
    // Every value of every record is -1e10, far below the cutoff of -1e30 in magnitude order.
    f.values = " -1e10 -1e10 -1e10 -1e10 -1e10 -1e10";
    add("issue_negative_cutoff", f);
  }
  {
    LineFile f;
    f.par["ITMAX"] = "2147483647";
    add("issue_itmax_largest", f);
  }
  {
    LineFile f;
    f.par["NOPULS"] = "2147483647";
    add("issue_nopuls_largest", f);
  }
  {
    LineFile f;
    // Only station 4's receiver moves; the other stations keep their receivers along the line.
    f.receiver_x = "1e30";
    add("issue_huge_receiver", f);
  }
  {
    // The first 40 characters span the comment line (15 with its line end), the ignored line (8)
    // and 17 characters into the parameter record; three NUL bytes are inserted there.
    const std::string text = LineFile().text();
    // std::string(3, '\0') keeps its three NULs, which a string literal would end at its first.
    seeds.push_back(text_seed("seed_nul_bytes.txt", text.substr(0, 40) + std::string(3, '\0') +
                                                       text.substr(40)));
  }
  return seeds;
}

}  // namespace varn::fuzz
