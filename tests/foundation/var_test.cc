#include "foundation/var.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

class VarTest : public ::testing::Test {
 protected:
  Var::Variables variables;
};

TEST_F(VarTest, SubstitutesEveryOccurrence) {
  variables.set("MOD", "mymod");
  EXPECT_EQ(variables.substitute("%MOD%/%MOD%.tp2 %mod% MOD"),
            "mymod/mymod.tp2 %mod% MOD");
  EXPECT_EQ(variables.substitute("no variables"), "no variables");
}

TEST_F(VarTest, NewestBindingIsAppliedFirst) {
  variables.set("B", "b");
  variables.set("A", "%B%a");  // applied first, so its %B% is replaced after
  EXPECT_EQ(variables.substitute("%A%"), "ba");
  variables.bindings.clear();
  variables.set("A", "%B%a");
  variables.set("B", "b");  // applied before A brings in %B%
  EXPECT_EQ(variables.substitute("%A%"), "%B%a");
  // Setting again replaces the value and makes the binding the newest.
  variables.set("A", "%B%z");
  EXPECT_EQ(variables.substitute("%A%"), "bz");
}

TEST_F(VarTest, NamesArePatternsAndValuesAreTemplates) {
  variables.set("\\(X\\)Y.", "[\\1\\\\]");
  EXPECT_EQ(variables.substitute("%XYZ% %XY1% %XY%"), "[X\\] [X\\] %XY%");
  variables.bindings.clear();
  // An alternation reaches outside the percent signs: %A, B or C% all match.
  variables.set("A\\|B\\|C", "-");
  EXPECT_EQ(variables.substitute("xBx"), "x-x");
}

TEST_F(VarTest, BadNameFailsAndKeepsTheTable) {
  variables.set("A", "1");
  EXPECT_THROW(variables.set("\\(", "x"), Util::Failure);
  EXPECT_EQ(variables.substitute("%A%"), "1");
}

}  // namespace
