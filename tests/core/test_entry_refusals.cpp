// What a caller reads when VARN_DLL refuses a call before any work: the code
// of the refusal and a text that names the refused argument and the values
// it may take.  Several refusals share a code (eight fit controls return 22,
// the code of the unknown error), so the text is what tells them apart.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "base/errorstringlist.hpp"
#include "support/request_fixture.hpp"
#include "support/synthetic_line.hpp"

namespace varn {
namespace {

using test_support::RequestArrays;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::unique_ptr<RequestArrays> processable_line() {
  return test_support::three_station_fixed_loop_line(12);
}

struct RefusalCase {
  const char* name;
  std::function<void(RequestArrays&)> change;
  int IERR;              // the code, as before the texts were the shell's own
  const char* argument;  // the text starts with it
  const char* range;     // the values the argument may take, as the text says
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::string errorstring(const RequestArrays& a) { return {a.ERRORSTRING, ERRORSTRING_LEN}; }

// Every refusal of the entry point, one argument refused per case (both ends
// of a two-sided range where the text must cover both).
const RefusalCase kRefusals[] = {
    {"NstnNegative", [](auto& a) { a.NSTN = -1; }, 5, "NSTN", "0 to 1000"},
    {"NstnAboveArrays", [](auto& a) { a.NSTN = 1001; }, 5, "NSTN", "0 to 1000"},
    {"NchnlxNegative", [](auto& a) { a.NCHNLX(2) = -1; }, 6, "NCHNLX", "0 to 200"},
    {"NchnlyAboveArrays", [](auto& a) { a.NCHNLY(3) = 201; }, 6, "NCHNLY", "0 to 200"},
    {"NchnlzAboveArrays", [](auto& a) { a.NCHNLZ(1) = 201; }, 6, "NCHNLZ", "0 to 200"},
    {"IdatZero", [](auto& a) { a.IDAT = 0; }, 11, "IDAT", "-3, -2, -1, 1, 2 or 3"},
    {"IsurvZero", [](auto& a) { a.ISURV = 0; }, 21, "ISURV", "1 to 5"},
    {"IsurvSix", [](auto& a) { a.ISURV = 6; }, 21, "ISURV", "1 to 5"},
    {"NcxLargestInTotalField",
     [](auto& a) {
       a.IMODE = 0;
       a.NCX = INT_MAX;
     },
     17, "NCX", "-1, 0 or 1"},
    {"NcyTwoInInfinitem",
     [](auto& a) {
       a.IMODE = 4;
       a.IDAT = -2;
       a.NCY = 2;
     },
     17, "NCY", "-1, 0 or 1"},
    {"InstTwo", [](auto& a) { a.INST = 2; }, 22, "INST", "0 or 1"},
    {"ItmaxAboveItsBound", [](auto& a) { a.ITMAX = 1001; }, 22, "ITMAX", "at most 1000"},
    {"NopulsZero", [](auto& a) { a.NOPULS = 0; }, 22, "NOPULS", "1 to 100"},
    {"NopulsAboveItsBound", [](auto& a) { a.NOPULS = 101; }, 22, "NOPULS", "1 to 100"},
    {"RxareaZero", [](auto& a) { a.RXAREA = 0.0f; }, 22, "RXAREA", "finite and not 0"},
    {"PertNaN", [](auto& a) { a.PERT = kNaN; }, 22, "PERT", "finite and not 0"},
    // A start below 0 only where the halfspace module fits gate by gate
    // (IMODE 0, 3, 4), never 0 or not finite.
    {"SigStNegative", [](auto& a) { a.SIG_ST = -0.01f; }, 22, "SIG_ST",
     "< 0 only in IMODE 0, 3, 4"},
    {"SigStInfinite", [](auto& a) { a.SIG_ST = kInf; }, 22, "SIG_ST", "finite, > 0"},
    {"SigStZeroInTotalField",
     [](auto& a) {
       a.IMODE = 4;
       a.IDAT = -2;
       a.SIG_ST = 0.0f;
     },
     22, "SIG_ST", "finite, > 0"},
    {"SigStNegativeInfiniteInTotalField",
     [](auto& a) {
       a.IMODE = 3;
       a.IDAT = -2;
       a.SIG_ST = -kInf;
     },
     22, "SIG_ST", "finite, > 0"},
    {"RampNaN", [](auto& a) { a.ROFF = kNaN; }, 22, "ROFF", "finite number"},
    {"PulseSpacingInfinite", [](auto& a) { a.OFFTIM = -kInf; }, 22, "OFFTIM", "finite number"},
    {"LoopOnALine",
     [](auto& a) {
       for (int v = 1; v <= 4; ++v) {
         a.TXX(1, v) = 1000.0f + 100.0f * static_cast<float>(v);
         a.TXY(1, v) = 2000.0f + 50.0f * static_cast<float>(v);
       }
     },
     22, "TXX, TXY", "area above 0"},
};

class EntryRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EntryRefusal, NamesTheArgumentAndItsRangeUnderTheSameCode) {
  const RefusalCase& c = GetParam();
  auto a = processable_line();
  c.change(*a);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, c.IERR);
  const std::string text = errorstring(*a);
  EXPECT_EQ(text.rfind(std::string(c.argument) + " INVALID - ", 0), 0u) << text;
  EXPECT_NE(text.find(c.range), std::string::npos) << text;
  // Blank-padded to the full 70 characters: nothing of what the fixture had
  // in the text ('#') is left.
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, EntryRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller tells the refusals apart by their text alone: each refused
// argument has its own, two values refused for the same argument share it,
// and no refusal reads like a row of the error table (the rows that the
// stages and an internal failure return under the same codes).
TEST(EntryRefusal, EachArgumentHasItsOwnTextUnlikeAnyTableRow) {
  std::map<std::string, std::string> text_of_argument;
  std::map<std::string, std::string> argument_of_text;
  for (const RefusalCase& c : kRefusals) {
    auto a = processable_line();
    c.change(*a);
    a->call_varn_dll();
    const std::string text = errorstring(*a);
    const auto [at, new_argument] = text_of_argument.emplace(c.argument, text);
    EXPECT_EQ(at->second, text) << c.name << ": another text for " << c.argument;
    const auto [owner, new_text] = argument_of_text.emplace(text, c.argument);
    EXPECT_EQ(owner->second, c.argument) << c.name << ": the text of " << owner->second;
    for (int code = 0; code < 100; ++code) {
      EXPECT_NE(text, std::string(ERRORSTRINGLIST(code))) << c.name << " reads as row " << code;
    }
  }
  EXPECT_EQ(text_of_argument.size(), argument_of_text.size());
}

// X records beside the Z records (half their values), selected with NCX 1,
// as the total-field modes read them.
void with_x_component(RequestArrays& a) {
  a.NCX = 1;
  a.NCY = 0;
  for (int i = 1; i <= a.NSTN; ++i) {
    a.NCHNLX(i) = a.NCHNLZ(i);
    for (int k = 1; k <= a.NCHNLZ(i); ++k) a.VX_DATA(i, k) = 0.5f * a.VZ_DATA(i, k);
  }
}

// The boundaries themselves are processed: the texts' ranges are the ones the
// entry point applies.
TEST(EntryRefusal, TheStatedBoundsAreAccepted) {
  const std::function<void(RequestArrays&)> at_bounds[] = {
      [](auto& a) { a.ITMAX = 1000; },
      [](auto& a) { a.INST = 1; },
      [](auto& a) {
        a.NOPULS = 100;
        a.OFFTIM = 25.0f;
      },
      [](auto& a) { a.NCHNLX(1) = 200; },  // X is not read in IMODE 2
      // A start below 0 in each mode that fits gate by gate.
      [](auto& a) {
        with_x_component(a);
        a.IMODE = 0;
        a.SIG_ST = -0.01f;
      },
      [](auto& a) {
        a.IMODE = 3;
        a.IDAT = -2;
        a.SIG_ST = -0.01f;
      },
      [](auto& a) {
        with_x_component(a);
        a.IMODE = 4;
        a.IDAT = -2;
        a.SIG_ST = -0.01f;
      },
  };
  for (const auto& change : at_bounds) {
    auto a = processable_line();
    change(*a);
    a->call_varn_dll();
    EXPECT_EQ(a->IERR, 0) << errorstring(*a);
  }
}

}  // namespace
}  // namespace varn
