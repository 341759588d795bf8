// A selector that the combination table accepts but with which the
// processing could only end in an error, through the standalone program: the
// run stops at validation with a block naming the keyword, exits non-zero
// and leaves no output file and no report file.
#include <gtest/gtest.h>

#if defined(VARN4_V5_PATH)

#include "support/selector_refusal.hpp"

namespace varn::frontend {
namespace {

TEST(RefusedSelector, StandaloneProgramStopsBeforeAnyOutput) {
  test_support::expect_refused(VARN4_V5_PATH,
                               {"UnknownSharpening", {{"SHARPEN", "5"}}, "SHARPEN"});
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
