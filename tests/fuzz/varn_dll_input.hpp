// A structured VARN_DLL call decoded from fuzz bytes.
//
// The decoder builds a whole processing request: the controls (modes,
// selectors, fit controls, each from its list of meaningful values, hostile
// values or raw 32-bit values), a line of stations (counts within and beyond
// the extents, channel times and widths, a loop that may be degenerate,
// receivers along the line) and its decays (power-law decays, decays that
// change sign or start negative, constants, raw values, with zeros, nulls,
// huge, subnormal, NaN and infinite values sprinkled in), the elements
// outside the declared counts filled with zeros or with one of the hostile
// values, and any number of single-element patches anywhere in the arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/choice_source.hpp"
#include "support/request_fixture.hpp"

namespace varn::fuzz {

// Number of the arrays a patch can write (PATCH_ARRAY modulo this).
enum PatchArray : std::uint8_t {
  kPatchVZ, kPatchVX, kPatchVY, kPatchTXX, kPatchTXY, kPatchRXX, kPatchRXY,
  kPatchTimes, kPatchWidths, kPatchCritTau, kPatchMindelta, kPatchTxCurrent,
  kPatchArrayCount
};

// Channel decay shapes (Z_SHAPE, X_SHAPE, Y_SHAPE).
enum Shape : std::int32_t {
  kShapeDecay, kShapeSignChange, kShapeConstant, kShapeRising, kShapeRaw, kShapeZeros
};

// Fills `a` (which must hold a default-constructed request) with the call
// the choices describe.
void decode_call(ChoiceSource& src, test_support::RequestArrays& a);

// Runs one fuzz input: decodes the call, makes it through the C entry point
// and checks: nothing on standard output or error; IERR a code the library
// returns, with its message (and the caller's message untouched on
// success); a call refused on entry refused with the code its controls call
// for, before any work (every argument as passed); NTOT_OUT within 0..200;
// no point that is not a finite number when IERR is 0; and a second call:
// when the input holds only zeros outside its counts, the same call repeated
// gives the same results in every byte; otherwise the call with every
// element outside the counts set to 0 gives the same results within the
// counts.  (Not for the total-field path, whose halfspace module keeps state
// from call to call.)  Returns an empty text, or what failed.
std::string run_varn_dll_input(const std::uint8_t* data, std::size_t size);

// The decoded call in words: its controls, counts and the first values of
// each station (for looking into an input that failed).
std::string describe_call(const test_support::RequestArrays& a);
std::string describe_varn_dll_input(const std::uint8_t* data, std::size_t size);

// The code the entry point refuses a call with (0: accepted): the extents
// (5, 6), IDAT (11), ISURV (21), the total-field selectors NCX, NCY (17),
// and, when the call estimates conductivities, the fit controls and the loop
// (22).  `argument`, when given, receives the name of the refused argument,
// which the refusal's ERRORSTRING starts with.
int expected_entry_code(const test_support::RequestArrays& a, std::string* argument = nullptr);

}  // namespace varn::fuzz
