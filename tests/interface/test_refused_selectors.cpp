// A selector that the combination table accepts but with which the
// processing could only end in an error, through the interface program,
// whose reader is the standalone program's: the run stops at validation with
// a block naming the keyword, exits non-zero and leaves no output file and
// no report file.
#include <gtest/gtest.h>

#if defined(VARN_INTERFACE_PATH)

#include "support/selector_refusal.hpp"

namespace varn::iface {
namespace {

TEST(RefusedSelector, InterfaceProgramStopsBeforeAnyOutput) {
  test_support::expect_refused(
      VARN_INTERFACE_PATH,
      {"QuasiBOfCoincidentLoops", {{"IMODE", "20"}, {"IDAT", "-3"}, {"ISURV", "4"}}, "ISURV"});
}

}  // namespace
}  // namespace varn::iface

#endif  // VARN_INTERFACE_PATH
