/*
 * Copies the order-0 Hankel filter weights into the module state.
 */
#include "emrec/hankel_j0.hpp"

namespace varn::emrec {

void BLOCKDATA2() { emrec_state().WJ0 = WJ0_WEIGHTS; }

}  // namespace varn::emrec
