// The input file of a synthetic total-field line (emrec/synthetic_total_field.hpp)
// as the programs read it: the processing's arrays written back in the
// file's layout.  File times are the shifted times less half the ramp; one
// turn on each coil, so the receiver area passes unchanged.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "emrec/synthetic_total_field.hpp"
#include "support/parameter_record.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

inline std::string total_field_number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// The file of line `h` filled into `a` (fill_total_field_line); `changes`
// replaces keyword values of its parameter record.  SIG_ST is half the
// halfspace conductivity unless changed, and for IMODE 3 the ambient field
// is declination 10, inclination -60, 55000 nT unless changed.
inline std::string total_field_file(const TotalFieldLine& h, const RequestArrays& a,
                                    const ParameterValues& changes = {}) {
  const auto num = total_field_number;
  ParameterValues par = {
      {"NTIMMAX", std::to_string(h.ngates)}, {"ISURV", std::to_string(a.ISURV)},
      {"RXAREA", num(h.RXAREA)}, {"PCERR", num(h.PCERR)}, {"PERT", "0.5"}, {"TOL", "0.00001"},
      {"CUTOFF", "0"}, {"ITMAX", "50"}, {"SIG_ST", num(h.sigma / 2)}, {"MINDELTA", "0.1"},
      {"INST", "0"}, {"NOPULS", "1"}, {"OFFTIM", "0"}, {"SHARPEN", "0"},
      {"IDAT", std::to_string(h.IDAT)}, {"IMODE", std::to_string(h.IMODE)},
      {"IEDIT", std::to_string(h.IEDIT)}, {"RON", "0"}, {"ROFF", num(h.ramp_ms)},
      {"TXTURNS", "1"}, {"RXTURNS", "1"}, {"NCX", std::to_string(h.NCX)},
      {"NCY", std::to_string(h.NCY)}, {"OUTPUTFMT", "0"}};
  if (h.IMODE == 3) {
    par["DEC"] = "10";
    par["INC"] = "-60";
    par["AMB"] = "55000";
  }
  if (h.IMODE == 4) {
    par["XOFF"] = num(h.XOFF);
    par["YOFF"] = num(h.YOFF);
  }
  for (const auto& [k, v] : changes) par[k] = v;
  std::string text = "Synthetic total-field line\nsecond line\n";
  text += parameter_record(par);
  text += "\nTIMES(ms)=";
  for (int k = 1; k <= h.ngates; ++k) {
    text.append(" ").append(num(a.TIMES_INVARN(k) - 0.5f * h.ramp_ms));
  }
  text += "\nWIDTHS(ms)=";
  for (int k = 1; k <= h.ngates; ++k) text.append(" ").append(num(a.CHW_IN(k)));
  text += "\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH ";
  text += h.IMODE == 3 ? "TXI V_P CH1\n" : "CH1\n";
  for (int i = 1; i <= a.NSTN; ++i) {
    std::string geometry;
    for (int v = 1; v <= 4; ++v) geometry.append(num(a.TXX(i, v))).append(" ");
    for (int v = 1; v <= 4; ++v) geometry.append(num(a.TXY(i, v))).append(" ");
    geometry.append("0 0 0 0 ").append(num(a.RXX(i))).append(" ").append(num(a.RXY(i)));
    geometry.append(" 0 ");
    const auto record = [&](char cmp, const auto& data) {
      text += geometry;
      text += cmp;
      text += " ";
      text += std::to_string(h.ngates);
      if (h.IMODE == 3) text.append(" ").append(num(h.TXI)).append(" 1");
      for (int k = 1; k <= h.ngates; ++k) text.append(" ").append(num(data(i, k)));
      text += "\n";
    };
    if (h.IMODE != 3 && h.NCX != 0) record('X', a.VX_DATA);
    if (h.IMODE != 3 && h.NCY != 0) record('Y', a.VY_DATA);
    record('Z', a.VZ_DATA);
  }
  return text;
}

}  // namespace varn::test_support
