// Selectors that the combination table accepts but with which the
// processing could only end in an error, through the standalone program: the
// run stops at validation with a block naming the keyword, exits non-zero
// and leaves no output file and no report file.
#include <gtest/gtest.h>

#if defined(VARN4_V5_PATH)

#include <string>

#include "support/selector_refusal.hpp"

namespace varn::frontend {
namespace {

using test_support::RefusalCase;

class RefusedSelector : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSelector, StandaloneProgramStopsBeforeAnyOutput) {
  test_support::expect_refused(VARN4_V5_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Selectors, RefusedSelector,
                         ::testing::ValuesIn(test_support::kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
