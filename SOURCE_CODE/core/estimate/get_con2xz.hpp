// In-line estimation (IMODE 1 and 12: the in-line X component alone;
// IMODE 21: the in-line component with the Z value, cs.fit.with_z).
//
// For each kept channel one halfspace conductivity is sought whose modelled
// in-line value (the halfspace module's X-component dB/dt) -- and, in
// IMODE 21, whose modelled Z value (the analytic response) -- match the
// observed ones.  Both models are summed over the pulse train and across the
// gate as every estimator does.  The start is that of the Z estimator's first
// branch.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// On entry the in-line data are w.QUASIBZ_DATA (the culled in-line copy) and
// the Z data VZ_DATA (ZERO_DATA in IMODE 1 and 12, where they only steer the
// start).
// On exit, for channels j = 1..NCHNLZ(i) of every station: SIG1 and SIG2
// planes 1-2 the conductivity and its tau; SIG1 planes 3-4 the modelled Z
// value and its (sign-corrected) derivative, 1.0e-9 in plane 4 in IMODE 1
// and 12; SIG2 planes 3-4 the modelled in-line value and its derivative
// (-1.0e33 where never evaluated); IFLAG both planes the final state: 1
// fitted (within the data error, or stalled where settle_stalled_fit counts
// it as fitted), 0 open, 2 stalled in a valley of the misfit away from the
// data (IMODE 21 only), 3 zero Z model (IMODE 21), 4 zero in-line model.
// With INST 0 every entry of CHW is 0.0.  Returns 0, or 21 at the first
// station when ISURV is 4 or 5 (the arrays then keep the entry reset).
// The stations run in order on the caller's thread: the in-line model is the
// halfspace module's, whose state is process-wide.
int GET_CON2XZ(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const CallScalars& cs);

}  // namespace varn::core
