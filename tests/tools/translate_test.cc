// The translation tools' pieces where the command line cannot show a fault.
#include "tools/translate.h"

#include <gtest/gtest.h>

#include "resources/load.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

TEST(TraifyText, LiteralsWithoutAMaleTextStayAsWrittenButTakeANumber) {
  // Every literal takes a number and a TRA line; without a male text the line is empty,
  // since one naming only a female text could not be read back.
  std::vector<Strings::LocalString> literals = {
      {"", "", "", ""}, {"", "", "Elle", "S2"}, {"Hi", "", "Hi", ""}};
  std::string tra;
  long long counter = 3;
  std::string text =
      Translate::traify_text("SAY ~~ SAY ~~ ~Elle~ [S2] SAY ~Hi~", literals, counter, tra);
  EXPECT_EQ(text, "SAY ~~ SAY ~~ ~Elle~ [S2] SAY @5");
  EXPECT_EQ(tra, "\n\n@5    = ~Hi~\n");
  EXPECT_EQ(counter, 6);
}

// A text that holds a tilde was written between double quotes, and its TRA line writes it
// so; a male or female half on its own too.
TEST(TraifyText, TextsHoldingATildeGoBetweenDoubleQuotes) {
  std::vector<Strings::LocalString> literals = {{"a ~b~", "S", "a ~b~", "S"},
                                           {"He", "", "~She~", ""}};
  std::string tra;
  long long counter = 0;
  std::string text = Translate::traify_text(
      "SAY \"a ~b~\" [S] SAY ~He~ \"~She~\"", literals, counter, tra);
  EXPECT_EQ(text, "SAY @0  SAY @1 ");
  EXPECT_EQ(tra, "@0    = \"a ~b~\" [S]\n@1    = ~He~ \"~She~\"\n");
}

TEST(MakeTlk, TheNewTableIsTheOneStringsAreFoundInAndAddedTo) {
  TestSupport::Printed messages;
  Strings::RunStrings strings;
  TestSupport::TempDir d;
  d.write("a.tra", "@5 = ~x~\n");
  Load::Game game = Load::empty_game(Load::Settings{});
  game.dialog = Tlk::Entries(10, Tlk::TlkEntry{0, "", 0, 0, "old"});
  Tlk::rebuild_text_index(game);
  game.text_index.freeze(game.dialog);  // as after earlier lookups
  strings.next_number = 10;
  messages.take();
  Translate::make_tlk(game, strings, {d / "a.tra"});
  messages.take();
  EXPECT_TRUE(game.dialog_modified);
  EXPECT_EQ(Strings::resolve_string(strings, game, Strings::local_string("x")), 5);
  EXPECT_EQ(Strings::resolve_string(strings, game, Strings::local_string("old")), 6);
}

}  // namespace
