#include "server/descriptor_budget.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

TEST(DescriptorBudgetTest, CapsShrinkToFitTheLimitAndNoFurther) {
  struct Case {
    std::uint64_t limit;
    std::size_t wanted, caps;
  } cases[] = {
      {65536, 1000, 1000},  // room for all: the caps as configured
      {4364, 1000, 1000},   // just room for all
      {4363, 1000, 999},
      {1024, 1000, 165},    // a common default: (1024 - 64 - 300) / 4
      {100, 1000, 16},      // never fewer than a page with its pictures needs
  };
  for (const Case& c : cases)
    EXPECT_EQ(BudgetFor(c.limit, c.wanted).connections_per_listener, c.caps) << c.limit;
}

}  // namespace
}  // namespace qh
