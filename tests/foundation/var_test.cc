#include "foundation/var.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

class VarTest : public ::testing::Test {
 protected:
  Var::Variables variables;
  Var::VariablesScope in_use{variables};
};

TEST_F(VarTest, SubstitutesEveryOccurrence) {
  Var::set_text_variable("MOD", "mymod");
  EXPECT_EQ(Var::substitute_text_variables("%MOD%/%MOD%.tp2 %mod% MOD"), "mymod/mymod.tp2 %mod% MOD");
  EXPECT_EQ(Var::substitute_text_variables("no variables"), "no variables");
}

TEST_F(VarTest, NewestBindingIsAppliedFirst) {
  Var::set_text_variable("B", "b");
  Var::set_text_variable("A", "%B%a");  // applied first, so its %B% is replaced after
  EXPECT_EQ(Var::substitute_text_variables("%A%"), "ba");
  variables.bindings.clear();
  Var::set_text_variable("A", "%B%a");
  Var::set_text_variable("B", "b");  // applied before A brings in %B%
  EXPECT_EQ(Var::substitute_text_variables("%A%"), "%B%a");
  // Setting again replaces the value and makes the binding the newest.
  Var::set_text_variable("A", "%B%z");
  EXPECT_EQ(Var::substitute_text_variables("%A%"), "bz");
}

TEST_F(VarTest, NamesArePatternsAndValuesAreTemplates) {
  Var::set_text_variable("\\(X\\)Y.", "[\\1\\\\]");
  EXPECT_EQ(Var::substitute_text_variables("%XYZ% %XY1% %XY%"), "[X\\] [X\\] %XY%");
  variables.bindings.clear();
  // An alternation reaches outside the percent signs: %A, B or C% all match.
  Var::set_text_variable("A\\|B\\|C", "-");
  EXPECT_EQ(Var::substitute_text_variables("xBx"), "x-x");
}

TEST_F(VarTest, BadNameFailsAndKeepsTheTable) {
  Var::set_text_variable("A", "1");
  EXPECT_THROW(Var::set_text_variable("\\(", "x"), Util::Failure);
  EXPECT_EQ(Var::substitute_text_variables("%A%"), "1");
}

}  // namespace
