#include <gtest/gtest.h>

#include <vector>

#include "core/edit/sorting.hpp"

namespace varn::core {
namespace {

FortranView1<float> view(std::vector<float>& v) { return {v.data(), static_cast<int>(v.size())}; }
FortranView1<const float> cview(const std::vector<float>& v) {
  return {v.data(), static_cast<int>(v.size())};
}

struct IndexCase {
  const char* name;
  std::vector<float> keys;
  std::vector<int> expected;
  const char* source;
};

// Expected index lists traced by hand through the heapsort's steps (build
// phase from L = N/2 + 1, then selection); equal keys come out in the order
// these steps give, which the merge depends on.
const IndexCase kIndexCases[] = {
    {"single", {7.0f}, {1}, "N = 1 stops after INDEX(1) = 1"},
    {"two_equal", {3.0f, 3.0f}, {2, 1}, "hand trace: equal pair is reversed"},
    {"one_one_zero", {1.0f, 1.0f, 0.0f}, {3, 2, 1}, "hand trace (also the worked example)"},
    {"three_equal", {1.0f, 1.0f, 1.0f}, {2, 3, 1}, "hand trace"},
    {"two_pairs", {2.0f, 1.0f, 2.0f, 1.0f}, {2, 4, 3, 1},
     "hand trace: key 1 keeps input order, key 2 is reversed"},
    {"distinct", {0.5f, -1.0f, 3.0f, 2.0f, 0.0f}, {2, 5, 1, 4, 3}, "distinct keys: plain order"},
};

TEST(IndxSrt, OrdersAndTiesFollowTheHeapsortSteps) {
  for (const auto& c : kIndexCases) {
    std::vector<int> index(c.keys.size(), -1);
    INDX_SRT(static_cast<int>(c.keys.size()), cview(c.keys),
             {index.data(), static_cast<int>(index.size())});
    EXPECT_EQ(index, c.expected) << c.name << " (" << c.source << ")";
  }
}

TEST(IndxSrt, ZeroEntriesLeavesTheIndexAlone) {
  std::vector<float> keys = {1.0f};
  std::vector<int> index = {42};
  INDX_SRT(0, cview(keys), {index.data(), 1});
  EXPECT_EQ(index[0], 42);
}

TEST(IndxSrt, LargerListIsAPermutationInNonDecreasingOrder) {
  std::vector<float> keys;
  for (int j = 0; j < 403; ++j) keys.push_back(static_cast<float>((j * 37) % 11));
  std::vector<int> index(keys.size());
  INDX_SRT(403, cview(keys), {index.data(), 403});
  std::vector<bool> seen(404, false);
  for (std::size_t j = 0; j < index.size(); ++j) {
    ASSERT_GE(index[j], 1);
    ASSERT_LE(index[j], 403);
    EXPECT_FALSE(seen[static_cast<std::size_t>(index[j])]);
    seen[static_cast<std::size_t>(index[j])] = true;
    if (j > 0) {
      EXPECT_LE(keys[static_cast<std::size_t>(index[j - 1] - 1)],
                keys[static_cast<std::size_t>(index[j] - 1)]);
    }
  }
}

TEST(Sort5, CompanionsFollowTheKeyPermutation) {
  // Keys 2, 1, 2, 1 give the permutation 2, 4, 3, 1 (hand trace above).
  std::vector<float> ra = {2, 1, 2, 1}, rb = {10, 20, 30, 40}, rc = {-1, -2, -3, -4},
                     rd = {0.1f, 0.2f, 0.3f, 0.4f}, re = {5, 6, 7, 8};
  std::vector<float> wksp(4);
  std::vector<int> iwksp(4);
  SORT_5(4, view(ra), view(rb), view(rc), view(rd), view(re), view(wksp), {iwksp.data(), 4});
  EXPECT_EQ(ra, (std::vector<float>{1, 1, 2, 2}));
  EXPECT_EQ(rb, (std::vector<float>{20, 40, 30, 10}));
  EXPECT_EQ(rc, (std::vector<float>{-2, -4, -3, -1}));
  EXPECT_EQ(rd, (std::vector<float>{0.2f, 0.4f, 0.3f, 0.1f}));
  EXPECT_EQ(re, (std::vector<float>{6, 8, 7, 5}));
}

TEST(Sort4, ThreeEqualKeysRotate) {
  // Keys 1, 1, 1 give the permutation 2, 3, 1 (hand trace).
  std::vector<float> ra = {1, 1, 1}, rb = {1, 2, 3}, rc = {4, 5, 6}, rd = {7, 8, 9};
  std::vector<float> wksp(3);
  std::vector<int> iwksp(3);
  SORT_4(3, view(ra), view(rb), view(rc), view(rd), view(wksp), {iwksp.data(), 3});
  EXPECT_EQ(rb, (std::vector<float>{2, 3, 1}));
  EXPECT_EQ(rc, (std::vector<float>{5, 6, 4}));
  EXPECT_EQ(rd, (std::vector<float>{8, 9, 7}));
  // Only the first N entries are touched.
  std::vector<float> sa = {3, 1, 2, -7}, sb = {1, 2, 3, -8};
  SORT_4(3, view(sa), view(sb), view(sb), view(sb), view(wksp), {iwksp.data(), 3});
  EXPECT_EQ(sa, (std::vector<float>{1, 2, 3, -7}));
}

TEST(Shell2, ShortListsAreOneStableInsertionPass) {
  // Up to 13 entries: gap 1 only, strict comparison, so equal keys keep
  // their input order.
  std::vector<float> a = {3, 1, 3, 0, 1, 3}, b = {1, 2, 3, 4, 5, 6};
  SHELL2(view(a), view(b), 6);
  EXPECT_EQ(a, (std::vector<float>{0, 1, 1, 3, 3, 3}));
  EXPECT_EQ(b, (std::vector<float>{4, 2, 5, 1, 3, 6}));
}

TEST(Shell2, GapFourPassReordersEqualKeysAcrossChains) {
  // 14 entries: gaps 4 then 1.  The gap-4 pass moves the 3 at position 5 in
  // front of the 9 at position 1, ahead of the 3 at position 2, and the
  // gap-1 pass keeps that order (hand trace).
  std::vector<float> a = {9, 3, 10, 11, 3, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  std::vector<float> b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  SHELL2(view(a), view(b), 14);
  EXPECT_EQ(a, (std::vector<float>{3, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(b, (std::vector<float>{5, 2, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(Shell2, FewerThanTwoEntriesChangeNothing) {
  for (int n : {0, 1}) {
    std::vector<float> a = {5, 4}, b = {1, 2};
    SHELL2(view(a), view(b), n);
    EXPECT_EQ(a, (std::vector<float>{5, 4})) << n;
    EXPECT_EQ(b, (std::vector<float>{1, 2})) << n;
  }
}

TEST(Shell2, LongListIsSortedWithItsCompanion) {
  std::vector<float> a, b;
  for (int j = 0; j < 400; ++j) {
    a.push_back(static_cast<float>((j * 53) % 97));
    b.push_back(static_cast<float>(1000 + (j * 53) % 97));
  }
  SHELL2(view(a), view(b), 400);
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (j > 0) {
      EXPECT_LE(a[j - 1], a[j]);
    }
    EXPECT_EQ(b[j], a[j] + 1000.0f);
  }
}

}  // namespace
}  // namespace varn::core
