/*
 * Checks the text that describes each kind of failure, with quotes and newlines escaped inside
 * strings.
 */
#include "foundation/failure.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(FailureTest, PrintedFormsOfFailures) {
  EXPECT_EQ(Util::describe(Util::Failure("say \"hi\"\n")), "Failure(\"say \\\"hi\\\"\\n\")");
  EXPECT_EQ(Util::describe(Util::NotFound()), "Not_found");
  EXPECT_EQ(Util::describe(Util::InvalidArgument("index out of bounds")),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(Util::describe(Util::EndOfFile()), "End_of_file");
  // A standard exception is shown as a Failure.
  EXPECT_EQ(Util::describe(std::runtime_error("x")), "Failure(\"x\")");
  // Arguments print by type: strings in quotes, integers bare.
  EXPECT_EQ(Util::describe(Util::Error("Load.Missing", {std::string("A.ITM"), 3LL})),
            "Load.Missing(\"A.ITM\", 3)");
}

}  // namespace
