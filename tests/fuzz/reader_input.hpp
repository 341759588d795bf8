// A line file for the reader, taken from fuzz bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varn::fuzz {

// Reads the bytes as an input file with READINPUTDATA and its parameter
// checks, in process: the console output is discarded, a pause meets the end
// of its input at once, and a stop (RunStopped) ends the reading as it ends
// a run.  Checks: nothing but a stop with exit status 1 leaves the reader
// early (no other exception); every code reported is a row of the error
// table, reported with its message; and a file the reader accepts holds what
// the processing can take: 1..1000 stations, NTIMMAX 1..200, channel counts
// 0..NTIMMAX, finite channel times above 0 after the ramp shift, finite
// channel values, widths and geometry, a combination of mode, data type and
// survey the checks accept, CUTOFF 0 or more, ITMAX and NOPULS within their
// bounds, the fit controls the processing needs (INST 0 or 1, RXAREA and
// PERT not 0, SIG_ST above 0, or below 0 in IMODE 0, 3 and 4), turn counts
// of 1 or more, and IERR 0.  Returns an empty text, or what failed.
std::string run_reader_input(const std::uint8_t* data, std::size_t size);

}  // namespace varn::fuzz
