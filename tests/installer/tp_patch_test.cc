// Patches on byte buffers, the expression evaluator and the symbolic offsets of SAY.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/parse.h"
#include "foundation/var.h"
#include "installer/say_offsets.h"
#include "installer/tp2_model.h"
#include "installer/tp_patch.h"
#include "resources/game_files.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using namespace Tp;

// Runs patches on strings in memory, evaluates expressions and looks up the named offsets of SAY.
// patches_of parses patch text behind a fixed COPY, patch sends that list through read_pass and
// then apply_patches, and eval computes the value expression of a wrapped WRITE_LONG. The game,
// the strings and the variables belong to the fixture: each test starts with fresh ones, but
// within a test they carry over from one call to the next. SetUp has to load the dialog table
// first, as the text index and the next free string number derive from it.
struct TpPatchTest : ::testing::Test {
  // Each test's strings: one empty translation table and no queue.
  Strings::RunStrings strings;
  // Values stored here by a READ patch or by set stay visible to later patch and eval calls of the
  // same test.
  Var::Variables variables;

  void SetUp() override {
    TestSupport::Printed messages;
    // Three strings numbered 0 to 2, so the text ~One~ resolves to 1 and ~Two~ to 2 without
    // anything being queued.
    game.dialog = Tlk::load_tlk("dialog.tlk", TestGame::tlk_file({{"Zero"}, {"One"}, {"Two"}}));
    messages.take();
    // Must follow the load, since the index is built from the table just assigned.
    Tlk::rebuild_text_index(game);
    // The first new text gets the number after the last table entry, here 3.
    strings.next_number = static_cast<int>(game.dialog.size());
  }

  // The patches written after a COPY.
  std::vector<Tp2Patch> patches_of(const std::string& text) {
    TestSupport::Printed messages;
    Tp2File f = Util::parse_text_with<Tp2File>(
        "t.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ COPY ~a~ ~b~ " + text, "parsing .tp2 files",
        [](Util::LexBuffer& lb) { return parse_tp2(lb, nullptr); });
    messages.take();
    return std::get<Copy>(f.components.at(0).actions.at(0).v).patches;
  }

  // The contents after the read pass and every patch; the console output to `console`.
  std::string patch(const std::string& contents, const std::string& text,
                    std::string* console = nullptr) {
    // Parsing comes before the capture below, so console receives only what the patches print.
    std::vector<Tp2Patch> list = patches_of(text);
    TestSupport::Printed messages;
    try {
      // The read pass goes over the whole list first, on contents that no write has touched.
      // Swapping the two calls would leave %x% undefined in the writes.
      read_pass(variables, contents, list);
      std::string out = apply_patches(game, strings, variables, contents, list);
      std::string printed = messages.take();
      if (console) *console = printed;
      return out;
    } catch (...) {
      // Filled on failure too: tests that expect an exception still check the message.
      std::string printed = messages.take();
      if (console) *console = printed;
      throw;
    }
  }

  int32_t eval(const std::string& text) {
    // The offset ~0~ comes first, so text must start with an operand, NOT or a parenthesis. A
    // leading operator such as + would be joined to the offset.
    std::vector<Tp2Patch> list = patches_of("WRITE_LONG ~0~ " + text);
    return eval_expr(variables, std::get<WriteInt>(list.at(0)).value);
  }

  Load::Game game;
};

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  // Built byte by byte because a string literal would end at the first zero; values above 127
  // become the char with the same bits.
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST_F(TpPatchTest, PatchesOnBytes) {
  const std::string ten = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    std::string in;
    const char* patches;
    std::string out;
  };
  // Numbers are stored lowest byte first, so 0x1234 at offset 8 becomes 34 12 in hexadecimal. A
  // patch may end exactly at the end of the contents, and an empty one may even start there.
  // Writes and deletions act in list order: after the 9 is written and deleted, the 7 lands on
  // what was byte 1. REPLACE_TEXTUALLY does not look again at its own output, so aaaa becomes aa
  // and not a. REPLACE puts in the string's number as decimal text, and #12 is accepted although
  // the table has only three entries.
  const Case cases[] = {
      {ten, "WRITE_BYTE ~0~ ~255~", bytes({255, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {ten, "WRITE_BYTE ~9~ ~0x7f~", bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 0x7f})},
      {ten, "WRITE_SHORT ~0~ ~-1~", bytes({0xff, 0xff, 2, 3, 4, 5, 6, 7, 8, 9})},
      {ten, "WRITE_SHORT ~8~ ~0x1234~", bytes({0, 1, 2, 3, 4, 5, 6, 7, 0x34, 0x12})},
      {ten, "WRITE_LONG ~6~ ~-2~", bytes({0, 1, 2, 3, 4, 5, 0xfe, 0xff, 0xff, 0xff})},
      {ten, "WRITE_LONG ~1~ ~0x04030201~", bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {ten, "WRITE_ASCII ~7~ ~abc~", bytes({0, 1, 2, 3, 4, 5, 6, 'a', 'b', 'c'})},
      {ten, "WRITE_ASCII ~10~ ~~", ten},
      {ten, "INSERT_BYTES ~0~ ~4~", bytes({0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {ten, "INSERT_BYTES ~10~ ~2~", bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0})},
      {ten, "DELETE_BYTES ~6~ ~4~", bytes({0, 1, 2, 3, 4, 5})},
      {ten, "DELETE_BYTES ~0~ ~10~", ""},
      {ten, "DELETE_BYTES ~10~ ~0~", ten},
      // Reads see the contents before any write of the list.
      {ten, "READ_LONG ~1~ ~x~ WRITE_LONG ~6~ ~%x%~",
       bytes({0, 1, 2, 3, 4, 5, 1, 2, 3, 4})},
      {ten, "READ_BYTE ~0~ ~b~ WRITE_BYTE ~0~ ~5~ READ_BYTE ~0~ ~c~ WRITE_BYTE ~1~ ~%c%~",
       bytes({5, 0, 2, 3, 4, 5, 6, 7, 8, 9})},
      {ten, "WRITE_BYTE ~0~ ~9~ DELETE_BYTES ~0~ ~1~ WRITE_BYTE ~0~ ~7~",
       bytes({7, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"abcabc", "REPLACE_TEXTUALLY ~bc~ ~X~", "aXaX"},
      {"aaaa", "REPLACE_TEXTUALLY ~aa~ ~a~", "aa"},
      {"name: NAME", "REPLACE ~NAME~ ~One~", "name: 1"},
      {"x 77 x", "REPLACE ~x~ #12", "12 77 12"},
  };
  for (const Case& k : cases) EXPECT_EQ(patch(k.in, k.patches), k.out) << k.patches;
}

TEST_F(TpPatchTest, PatchesOutsideTheContentsFail) {
  const std::string ten(10, 'x');
  // With ten bytes, a width of 2 may start at 8 at most and a width of 4 at 6; SAY writes four
  // bytes, so 8 is too far. Insertion is allowed at 10 but not at 11. The pair of 2147483647
  // checks that the limit test does not overflow, as their 32-bit sum would wrap to -2. WRITE_BYTE
  // takes 0 to 255 only, while WRITE_SHORT accepts -1.
  const char* cases[] = {
      "WRITE_BYTE ~10~ ~0~",      "WRITE_BYTE ~-1~ ~0~",         "WRITE_SHORT ~9~ ~0~",
      "WRITE_LONG ~7~ ~0~",       "WRITE_LONG ~0x7fffffff~ ~0~", "WRITE_ASCII ~8~ ~abc~",
      "READ_BYTE ~10~ ~v~",       "READ_SHORT ~9~ ~v~",          "READ_LONG ~-4~ ~v~",
      "INSERT_BYTES ~11~ ~1~",    "INSERT_BYTES ~-1~ ~1~",       "INSERT_BYTES ~0~ ~-1~",
      "INSERT_BYTES ~0~ ~0x7fffffff~",
      "DELETE_BYTES ~8~ ~4~",     "DELETE_BYTES ~0~ ~-1~",       "DELETE_BYTES ~11~ ~0~",
      "DELETE_BYTES ~2147483647~ ~2147483647~",
      "SAY ~8~ ~One~",            "SAY ~0xFFFFFFFF~ ~One~",
      "WRITE_BYTE ~0~ ~256~",     "WRITE_BYTE ~0~ ~-1~",
      "WRITE_BYTE ~%unset%~ ~0~", "WRITE_BYTE ~0~ ~abc~",
  };
  for (const char* k : cases) EXPECT_THROW(patch(ten, k), Util::Failure) << k;
}

TEST_F(TpPatchTest, SayWritesStringNumbersAtNamedOrNumberedOffsets) {
  // The size 0x1d0 is 0x1cc plus 4, so the number written at BIO fills exactly the last four
  // bytes.
  const std::string cre(0x1d0, '\0');
  std::string named = patch(cre, "SAY BIO ~Two~");
  std::string numbered = patch(cre, "SAY ~0x1cc~ ~Two~");
  EXPECT_EQ(named, numbered);
  EXPECT_EQ(named.substr(0x1cc), bytes({2, 0, 0, 0}));
  EXPECT_EQ(named.substr(0, 0x1cc), cre.substr(0, 0x1cc));

  // A new text is queued and its number written.
  std::string fresh = patch(cre, "SAY NAME1 ~Brand new~ SAY STORE_NAME #-1");
  // NAME1 is at 0x8 and STORE_NAME at 0xC, so these eight bytes hold both numbers: 3 for the new
  // text, then -1 as four ff bytes.
  EXPECT_EQ(fresh.substr(8, 8), bytes({3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  // Only the new text is queued: ~Two~ was found in the table, and #-1 is already a number.
  ASSERT_EQ(strings.queue.size(), 1u);
  EXPECT_EQ(strings.queue[0].text.male_text(), "Brand new");
}

TEST_F(TpPatchTest, UnknownSayLocationListsTheKnownOnes) {
  std::string console;
  // Names are matched with their case, so bio is unknown although BIO exists.
  EXPECT_THROW(patch(std::string(0x1d0, '\0'), "SAY bio ~x~", &console), Util::Failure);
  EXPECT_EQ(console.rfind("ERROR: unknown symbolic patch location [bio]\n", 0), 0u) << console;
  size_t lines = 0;
  // Each search resumes one character after the previous hit, which keeps the same line from being
  // counted twice.
  for (size_t at = 0; (at = console.find("\tKnown symbolic location [", at)) != std::string::npos;
       ++at)
    ++lines;
  EXPECT_EQ(lines, 83u);
  EXPECT_NE(console.find("\tKnown symbolic location [BIO] means 0x1cc\n"), std::string::npos);
  EXPECT_NE(console.find("\tKnown symbolic location [NAME1] means 0x8\n"), std::string::npos);
  EXPECT_TRUE(strings.queue.empty());  // nothing resolved after the failure
}

TEST_F(TpPatchTest, UnresolvableTextsFailWithResolve) {
  // The fixture's translation table is empty, so @5 has nothing to resolve to.
  for (const char* k : {"SAY ~0~ @5", "REPLACE ~x~ @5"}) {
    std::string console;
    try {
      patch("xxxx", k, &console);
      ADD_FAILURE() << k;
    } catch (const Util::Failure& f) {
      EXPECT_EQ(f.message(), "resolve");
    }
    std::string want = std::string("ERROR: cannot resolve ") +
                       (k[0] == 'S' ? "SAY" : "REPLACE") + " patch\n";
    // Compares the end of the output, as other messages may precede it. The min keeps the unsigned
    // subtraction from wrapping when the output is shorter than expected.
    EXPECT_EQ(console.substr(console.size() - std::min(console.size(), want.size())), want);
  }
}

// The searched text is a pattern of the program's one dialect, the replacement may use its
// groups, and variables are substituted into both before the pattern is compiled.
TEST_F(TpPatchTest, ReplaceTextuallyReplacesMatchesOfAPattern) {
  variables.set("KIT", "42");
  // A real tab character, which the anchored pattern below places inside its brackets through
  // %TAB%.
  variables.set("TAB", "\t");
  struct Case {
    std::string in;
    const char* patches;
    std::string out;
  };
  // Groups are written \( and \), a plain dot matches any character (five characters give five
  // dashes), \0 is the whole match, and two backslashes in the replacement produce one. In the
  // anchored case only the second line changes: the first has \r between the asterisks and the
  // line end, and the third lacks the leading 0. An empty match counts as well, so z* puts a dash
  // before each letter and one at the end.
  const Case cases[] = {
      {"ab=12 cd=3", R"(REPLACE_TEXTUALLY ~\([a-z]+\)=\([0-9]+\)~ ~\2=\1~)", "12=ab 3=cd"},
      {"a.b.c", R"(REPLACE_TEXTUALLY ~.~ ~-~)", "-----"},
      {"a.b.c", R"(REPLACE_TEXTUALLY ~\.~ ~\\~)", "a\\b\\c"},
      {"x1y22", R"(REPLACE_TEXTUALLY ~[0-9]+~ ~<\0>~)", "x<1>y<22>"},
      // Anchors hold at every line of the text, not only at its ends.
      {"0 \tName\t****\r\n0 Name ****\nName ****\n",
       R"(REPLACE_TEXTUALLY ~^\(0[ %TAB%]+Name[ %TAB%]+\)\*\*\*\*$~ ~\1BLANK~)",
       "0 \tName\t****\r\n0 Name BLANK\nName ****\n"},
      {"kit=K", "REPLACE_TEXTUALLY ~K~ ~%KIT%~", "kit=42"},
      {"v42 v7", "REPLACE_TEXTUALLY ~v%KIT%~ ~w~", "w v7"},
      {"old line\nkept", "REPLACE_TEXTUALLY ~^old.*$~ ~new~", "new\nkept"},
      {"abc", "REPLACE_TEXTUALLY ~z*~ ~-~", "-a-b-c-"},
      {"nothing here", "REPLACE_TEXTUALLY ~[0-9]~ ~x~", "nothing here"},
  };
  for (const Case& k : cases) EXPECT_EQ(patch(k.in, k.patches), k.out) << k.patches;
}

TEST_F(TpPatchTest, ReplaceTextuallyWithABadPatternFailsWithTheRegexError) {
  // An unclosed group, an unclosed bracket, and a replacement that names group 2 when the pattern
  // has only one.
  for (const char* k : {R"(REPLACE_TEXTUALLY ~\(abc~ ~x~)", R"(REPLACE_TEXTUALLY ~[a-~ ~x~)",
                        R"(REPLACE_TEXTUALLY ~\(a\)~ ~\2~)"}) {
    try {
      patch("abc", k);
      ADD_FAILURE() << k;
    } catch (const Util::Failure& f) {
      // Either wording is accepted, because the first two fail in the pattern and the last in the
      // replacement.
      EXPECT_TRUE(f.message().find("regular expression") != std::string::npos ||
                  f.message().find("group") != std::string::npos)
          << k << ": " << f.message();
    }
  }
}

TEST_F(TpPatchTest, ReadsSetVariablesAsDecimalText) {
  patch(bytes({0xfe, 0xff, 0xff, 0xff}),
        "READ_BYTE ~0~ ~b~ READ_SHORT ~0~ ~s~ READ_LONG ~0~ ~l~");
  // Bytes and shorts are read unsigned (fe is 254, fffe is 65534), but a long is signed, so
  // fffffffe becomes -2.
  EXPECT_EQ(variables.substitute("%b% %s% %l%"), "254 65534 -2");
}

TEST_F(TpPatchTest, Expressions) {
  variables.set("X", "7");
  variables.set("HEX", "0x10");
  struct Case {
    const char* text;
    int32_t want;
  };
  // Arithmetic is 32-bit and wraps: 65536 * 65536 is 2 to the 32nd and leaves 0. Division drops
  // the fraction (-7 / 2 is -3), and dividing by zero gives 0 instead of failing. AND, OR, NOT and
  // comparisons yield 0 or 1, so 5 AND 7 is 1 and not a bit mask. Variables are substituted before
  // the text is read as a number, which lets HEX hold 0x10.
  const Case cases[] = {
      {"~1~ + ~2~ * ~3~", 7},
      {"~10~ / ~0~", 0},
      {"~-7~ / ~2~", -3},
      {"~0x7fffffff~ + ~1~", INT32_MIN},
      {"~-2147483648~ / ~-1~", INT32_MIN},
      {"~65536~ * ~65536~", 0},
      {"~%X%~ * ~2~", 14},
      {"~%HEX%~ - ~1~", 15},
      {"~1~ AND ~0~ OR ~1~", 1},
      {"~0~ AND ~%undefined%~", 0},  // the right side is never read
      {"~1~ OR ~%undefined%~", 1},
      {"~5~ AND ~7~", 1},
      {"NOT ~5~", 0},
      {"NOT ~0~", 1},
      {"~3~ > ~2~ > ~0~", 1},
      {"~-1~ < ~0~", 1},
      {"~0xFFFFFFFF~ < ~0~", 1},  // signed comparison
      {"~2~ >= ~2~", 1},
      {"~3~ <= ~2~", 0},
      {"~2~ + ~2~ = ~2~", 3},  // 2 + (2 = 2)
      {"(~1~ + ~2~) = ~3~", 1},
      {"~1~ + ~5~ > ~2~", 2},  // 1 + (5 > 2)
  };
  for (const Case& k : cases) EXPECT_EQ(eval(k.text), k.want) << k.text;
  // Unlike the skipped operands above, these are really evaluated, so a text that is no 32-bit
  // integer must fail.
  for (const char* bad : {"~abc~", "~%undefined%~", "~1~ + ~2x~", "~0x1_0000_0000~", "~~"})
    EXPECT_THROW(eval(bad), Util::Failure) << bad;
}

TEST_F(TpPatchTest, ReplaceBcsBlock) {
  TestSupport::TempDir dir;
  dir.write("old.bcs", "SC\nCR\nold\nCO\nCR\nSC\n");
  dir.write("new.bcs", "SC\r\nCR\r\nnew\r\nCR\r\nSC\r\n");
  dir.write("empty.bcs", "");
  dir.write("bad.bcs", "no marks at all");
  std::string script = "SC\nCR\nfirst\nCR\nCR\nold\nCO\nCR\nSC\n";
  std::string replace = "REPLACE_BCS_BLOCK ~" + (dir / "old.bcs") + "~ ~" + (dir / "new.bcs") + "~";
  // Only the text between the SC lines is searched and replaced. The old body CR, old, CO, CR is
  // swapped for CR, new, CR; the new file's \r\n survives inside the block, but not after it,
  // where the script's own \nSC\n follows.
  EXPECT_EQ(patch(script, replace), "SC\nCR\nfirst\nCR\nCR\r\nnew\r\nCR\nSC\n");

  std::string console;
  // A block that is not found is only a warning: the contents come back unchanged.
  EXPECT_EQ(patch("SC\nunrelated\nSC\n", replace, &console), "SC\nunrelated\nSC\n");
  EXPECT_EQ(console, "WARNING: cannot find block matching [" + (dir / "old.bcs") + "]\n");

  // An empty old block matches nothing (it would otherwise match between every byte).
  std::string from_empty =
      "REPLACE_BCS_BLOCK ~" + (dir / "empty.bcs") + "~ ~" + (dir / "new.bcs") + "~";
  EXPECT_EQ(patch(script, from_empty, &console), script);
  EXPECT_NE(console.find("WARNING: cannot find block matching"), std::string::npos);

  std::string from_bad =
      "REPLACE_BCS_BLOCK ~" + (dir / "bad.bcs") + "~ ~" + (dir / "new.bcs") + "~";
  try {
    patch(script, from_bad, &console);
    ADD_FAILURE();
  } catch (const Util::Failure& f) {
    EXPECT_EQ(f.message(), "not a BCS script");
  }
  // Available despite the exception, since patch stores the output before rethrowing.
  EXPECT_EQ(console, "ERROR: not a BCS script\n");
  EXPECT_THROW(patch(script, "REPLACE_BCS_BLOCK ~" + (dir / "none.bcs") + "~ ~x~"),
               std::exception);
}

TEST_F(TpPatchTest, BcsBodies) {
  TestSupport::Printed messages;
  // The body runs from after the first line to the last SC line, without the line break before it.
  // Empty text gives an empty body and is no error, which is why empty.bcs above loads.
  EXPECT_EQ(bcs_body(""), "");
  EXPECT_EQ(bcs_body("SC\nSC\n"), "");
  EXPECT_EQ(bcs_body("SC\nCR\nSC\n"), "CR");
  EXPECT_EQ(bcs_body("SC\nCR\nSC"), "CR");
  messages.take();
  // Without a line break there is no end of the first line, hence no body.
  EXPECT_THROW(bcs_body("SC"), Util::Failure);
  EXPECT_THROW(bcs_body("SC\nCR\n"), Util::Failure);  // no S after the first line
  messages.take();
}

TEST_F(TpPatchTest, SymbolicTable) {
  // The same count as the lines printed for an unknown location, so adding a name means changing
  // both tests.
  EXPECT_EQ(Say_offsets::entries().size(), 83u);
  EXPECT_EQ(Say_offsets::find("BIO"), 0x1CC);
  // Two names may share one offset: this one and BIO both mean 0x1CC.
  EXPECT_EQ(Say_offsets::find("EXISTANCE5"), 0x1CC);
  EXPECT_EQ(Say_offsets::find("UNIDENTIFIED_DESC"), 0x50);
  EXPECT_EQ(Say_offsets::find("STORE_NAME"), 0xC);
  // The lookup respects case and reports a miss as an empty optional, leaving the error to the
  // caller.
  EXPECT_EQ(Say_offsets::find("bio"), std::nullopt);
}

}  // namespace
