/*
 * Prepares and records per-channel estimates. begin_estimation clears every result array and turns
 * the request into one gate rule and fit controls. IDUM takes g.IDIR. reset_station returns a
 * single station to that cleared state. store_single_solution writes one channel's result into
 * both branch records.
 */
#include "core/estimate/estimator_common.hpp"

namespace varn::core {

EstimatorSetup begin_estimation(const ProcessingRequest& r, CoreWorkArrays& w,
                                const LineGeometry& g, const CallScalars& cs) {
  w.IFLAG.fill(0);
  w.SIG1.fill(0.0f);
  w.SIG2.fill(0.0f);
  EstimatorSetup e;
  e.gate = gate_rule(r.INST);
  // A zero width makes for_each_gate_sample take one sample, at the gate time.
  if (r.INST == 0) w.CHW.fill(0.0f);  // every gate evaluated once, at its time
  e.controls = FitControls{.ITMAX = r.ITMAX, .PERT = r.PERT, .PCERR = r.PCERR, .TOL = r.TOL,
                           .CUTOFF = r.CUTOFF, .NOPULS = r.NOPULS, .OFFTIM = r.OFFTIM,
                           .IDAT = r.IDAT, .every_pulse_flips = cs.fit.every_pulse_flips,
                           .RAMP = cs.RAMP, .SCALE = r.RXAREA,
                           .IDUM = g.IDIR};
  return e;
}

void reset_station(CoreWorkArrays& w, int i) {
  // Planes 1 to 4 hold conductivity, tau, modelled value and derivative. Two flag planes follow,
  // one per branch.
  for (int p = 1; p <= 4; ++p) {
    for (int j = 1; j <= MAX_CHANNELS; ++j) {
      w.SIG1(i, j, p) = 0.0f;
      w.SIG2(i, j, p) = 0.0f;
    }
  }
  for (int b = 1; b <= 2; ++b) {
    for (int j = 1; j <= MAX_CHANNELS; ++j) w.IFLAG(i, j, b) = 0;
  }
}

// Both branches get the same conductivity and flag.
void store_single_solution(CoreWorkArrays& w, int i, int j, const SingleSolution& s) {
  w.SIG1(i, j, 1) = s.sigma;
  w.SIG1(i, j, 2) = s.tau;
  w.SIG1(i, j, 3) = s.z;
  w.SIG1(i, j, 4) = s.dz;
  w.IFLAG(i, j, 1) = s.flag;
  w.SIG2(i, j, 1) = s.sigma;
  w.SIG2(i, j, 2) = s.tau;
  w.SIG2(i, j, 3) = s.second;
  w.SIG2(i, j, 4) = s.dsecond;
  w.IFLAG(i, j, 2) = s.flag;
}

}  // namespace varn::core
