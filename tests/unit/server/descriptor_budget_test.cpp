#include "server/descriptor_budget.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

TEST(DescriptorBudgetTest, CapsShrinkToFitTheLimitAndNoFurther) {
  struct Case {
    std::uint64_t limit;
    std::size_t wanted, caps, kept_files;
  } cases[] = {
      {65536, 1000, 1000, 512},  // room for all: the caps as configured
      {4876, 1000, 1000, 512},   // just room for all
      {4875, 1000, 999, 512},
      {1024, 1000, 133, 128},    // a common default: (1024 - 64 - 300 - 1024 / 8) / 4
      {100, 1000, 16, 12},       // never fewer than a page with its pictures needs
  };
  for (const Case& c : cases) {
    const DescriptorBudget budget = BudgetFor(c.limit, c.wanted);
    EXPECT_EQ(budget.connections_per_listener, c.caps) << c.limit;
    EXPECT_EQ(budget.kept_files, c.kept_files) << c.limit;
  }
}

}  // namespace
}  // namespace qh
