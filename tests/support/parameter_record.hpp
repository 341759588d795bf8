// The parameter record of the small test lines: a fixed-loop dB/dt line
// (IMODE 2) with every keyword the reader requires, as the program tests
// write it.  Each test changes only the keywords it is about.
#pragma once

#include <map>
#include <string>

namespace varn::test_support {

using ParameterValues = std::map<std::string, std::string>;

// Keyword values of a line of `ntimmax` channels, with `changes` applied.
inline ParameterValues parameter_values(int ntimmax, const ParameterValues& changes = {}) {
  ParameterValues par = {
      {"NTIMMAX", std::to_string(ntimmax)}, {"ISURV", "1"}, {"RXAREA", "1000"}, {"PCERR", "5"},
      {"PERT", "0.5"}, {"TOL", "0.0001"}, {"CUTOFF", "0.001"}, {"ITMAX", "20"},
      {"SIG_ST", "0.01"}, {"MINDELTA", "0.1"}, {"INST", "0"}, {"NOPULS", "1"},
      {"OFFTIM", "0"}, {"SHARPEN", "0"}, {"IDAT", "-1"}, {"IMODE", "2"}, {"IEDIT", "1"},
      {"RON", "0.1"}, {"ROFF", "0.1"}, {"TXTURNS", "1"}, {"RXTURNS", "1"}, {"NCX", "0"},
      {"NCY", "0"}, {"OUTPUTFMT", "7"}};
  for (const auto& [k, v] : changes) par[k] = v;
  return par;
}

// The record's text: "KEY=VALUE " for every keyword, in the map's order.
inline std::string parameter_record(const ParameterValues& par) {
  std::string text;
  for (const auto& [k, v] : par) text += k + "=" + v + " ";
  return text;
}

}  // namespace varn::test_support
