/*
 * Gives the one process-wide module state and bounds-checked reads of BKSIG.
 */
#include "emrec/emrec_state.hpp"

namespace varn::emrec {

EmrecState& emrec_state() {
  static EmrecState state;
  return state;
}

float bksig_at(const EmrecState& s, int j) {
  if (j < 1 || j > N_BKSIG) return NULL_REAL;
  return s.BKSIG(j);
}

}  // namespace varn::emrec
