// A selector that the combination table accepts but with which the
// processing could only end in an error, or a control whose value the mode
// has no use for, through the standalone program: the run stops at
// validation with a block naming the keyword, exits non-zero and leaves no
// output file and no report file.
#include <gtest/gtest.h>

#if defined(VARN4_V5_PATH)

#include "support/selector_refusal.hpp"

namespace varn::frontend {
namespace {

TEST(RefusedSelector, StandaloneProgramStopsBeforeAnyOutput) {
  test_support::expect_refused(VARN4_V5_PATH,
                               {"UnknownSharpening", {{"SHARPEN", "5"}}, "SHARPEN"});
}

// The sign of SIG_ST is a control of the total-field modes only: a
// conventional-Z line with a start below 0 stops, and the block says which
// modes take one.
TEST(RefusedSelector, StandaloneProgramRefusesANegativeStartOfAConventionalZLine) {
  test_support::expect_refused(VARN4_V5_PATH,
                               {"NegativeStartOfAConventionalZLine", {{"SIG_ST", "-0.01"}},
                                "SIG_ST", "with IMODE = 2 (below 0 only with IMODE 0, 3 or 4)"});
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
