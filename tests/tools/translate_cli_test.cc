// --traify, --forceify, --traify-tlk and --make-tlk as a user meets them, on a small game.
#include <gtest/gtest.h>

#include "foundation/format.h"
#include "resources/game_files.h"
#include "resources/tlk.h"
#include "support/cli.h"

using namespace TestGame;
using TestSupport::contains;
using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

size_t count(const std::string& out, const std::string& piece) {
  size_t n = 0;
  for (size_t at = out.find(piece); at != std::string::npos; at = out.find(piece, at + 1)) ++n;
  return n;
}

struct TranslateGame {
  TempDir dir;
  explicit TranslateGame(std::vector<Str> strings = {{"zero"}, {"one"}, {"Yes"}}) {
    dir.write("chitin.key", key_file({}, {}));
    dir.write("dialog.tlk", tlk_file(strings));
  }
  TestSupport::RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir.path();
    return run_zorvu(args, o);
  }
};

// Literals in every form the tools meet: a text with a sound, one written three times
// (once in double quotes), a male and female pair, and a text behind a forced reference.
const std::string source_d =
    "BEGIN ~FOO~\n"
    "IF ~~ THEN BEGIN a\n"
    "  SAY ~Hello~ [HELLO1]\n"
    "  IF ~~ THEN REPLY ~Yes~ GOTO b\n"
    "  IF ~~ THEN REPLY \"Yes\" EXIT\n"
    "END\n"
    "IF ~~ THEN BEGIN b\n"
    "  SAY ~He~ ~She~\n"
    "  IF ~~ THEN REPLY ~Yes~ EXIT\n"
    "  IF ~~ THEN REPLY !1 ~Old~ EXIT\n"
    "END\n";

TEST(TraifyCli, LiteralsBecomeReferencesToANewTraFile) {
  TranslateGame g;
  g.dir.write("foo.d", source_d);
  auto r = g.run({"--traify", "foo.d", "--dout", "out.d", "--traify#", "5"});
  EXPECT_TRUE(r.out.ends_with("[./dialog.tlk] 3 string entries\n[foo.d] parsed\n")) << r.out;
  EXPECT_EQ(g.dir.read("out.d"),
            "BEGIN ~FOO~\n"
            "IF ~~ THEN BEGIN a\n"
            "  SAY @5 \n"
            "  IF ~~ THEN REPLY @6 GOTO b\n"
            "  IF ~~ THEN REPLY @6 EXIT\n"
            "END\n"
            "IF ~~ THEN BEGIN b\n"
            "  SAY @7 \n"
            "  IF ~~ THEN REPLY @6 EXIT\n"
            "  IF ~~ THEN REPLY !1 @8 EXIT\n"
            "END\n");
  EXPECT_EQ(g.dir.read("out.TRA"),
            "@5    = ~Hello~ [HELLO1]\n"
            "@6    = ~Yes~\n"
            "@7    = ~He~ ~She~\n"
            "@8    = ~Old~\n");
  // The forced reference was only read: the string table was not touched.
  EXPECT_FALSE(g.dir.exists("dialog.tlk.bak"));
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;

  // Numbers start at 0 by default; the output may be the input itself.
  g.dir.write("two.d", "BEGIN ~TWO~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT END\n");
  r = g.run({"--traify", "two.d", "--dout", "two.d"});
  EXPECT_EQ(g.dir.read("two.d"), "BEGIN ~TWO~ IF ~~ THEN BEGIN a SAY @0 IF ~~ THEN EXIT END\n");
  EXPECT_EQ(g.dir.read("two.TRA"), "@0    = ~Hi~\n");

  // TP2 sources the same way.
  g.dir.write("m.tp2",
              "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
              "BEGIN ~My component~\n"
              "COPY_EXISTING ~sw1h01.itm~ ~override~ SAY NAME1 ~Sword~ SAY NAME2 \"Sword\"\n");
  g.dir.write("out/.keep", "");
  r = g.run({"--traify", "m.tp2", "--dout", "out/m.tp2"});
  EXPECT_EQ(g.dir.read("out/m.tp2"),
            "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
            "BEGIN @0\n"
            "COPY_EXISTING ~sw1h01.itm~ ~override~ SAY NAME1 @1 SAY NAME2 @1\n")
      << r.out;
  EXPECT_EQ(g.dir.read("out/m.TRA"), "@0    = ~My component~\n@1    = ~Sword~\n");
}

TEST(TraifyCli, FailuresEndTheRunAndWriteNothing) {
  struct Case {
    std::string input, text, dout, message;
    std::vector<std::string> more = {};  // further options
  } cases[] = {
      {"x.baf", "IF True() THEN RESPONSE #100 NoAction() END\n", "out.d",
       "ERROR: don't know how to --traify files with extension [BAF]\n"
       "ERROR: problem tra-ifying file [x.baf]: Failure(\"BAF\")\n"},
      {"x.d", "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT\n", "out.d",
       "ERROR: problem tra-ifying file [x.d]: Parsing.Parse_error\n"},
      {"x.d", "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT END\n", "noext",
       "ERROR: problem tra-ifying file [x.d]: Failure(\"[noext] has no extension to replace by "
       ".TRA\")\n"},
      {"x.d", "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT END\n", "old.tra",
       "ERROR: problem tra-ifying file [x.d]: Failure(\"[old.tra] would overwrite its own "
       "translation file [old.TRA]\")\n"},
      // A missing input is missing whatever its extension (no text: not written).
      {"gone.baf", "", "out.d",
       "ERROR: problem tra-ifying file [gone.baf]: Sys_error(\"gone.baf: No such file or "
       "directory\")\n"},
  };
  const std::string two_texts = "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN REPLY ~Yo~ EXIT END\n";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Numbers past the largest a TRA file takes (or below the smallest) are refused before
  // anything is written.
  for (const char* start : {"2147483647", "-2147483649", "99999999999"}) {
    long long first = std::stoll(start);
    all.push_back(Case{
        "x.d", two_texts, "out.d",
        Util::format("ERROR: problem tra-ifying file [x.d]: Failure(\"--traify# %lld: 2 texts "
                     "would be numbered @%lld to @%lld, but TRA numbers go from @-2147483648 to "
                     "@2147483647\")\n",
                     first, first, first + 1),
        {"--traify#", start}});
  }
  for (const Case& c : all) {
    TranslateGame g;
    if (!c.text.empty()) g.dir.write(c.input, c.text);
    g.dir.write("old.tra", "@1 = ~kept~\n");
    g.dir.write("out.d", "kept");
    std::vector<std::string> args = {"--traify", c.input, "--dout", c.dout, "--string", "1"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    auto r = g.run(args);
    EXPECT_TRUE(contains(r.out, c.message)) << c.dout << "\n" << r.out;
    if (c.text.empty()) {
      EXPECT_FALSE(contains(r.out, "don't know how")) << r.out;
    }
    EXPECT_FALSE(contains(r.out, "String #1")) << r.out;  // the run ended
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(g.dir.read("out.d"), "kept");
    EXPECT_EQ(g.dir.read("old.tra"), "@1 = ~kept~\n");
    EXPECT_FALSE(g.dir.exists("out.TRA"));
    EXPECT_FALSE(g.dir.exists("noext"));
  }

  // Without exactly one --dout the option does nothing.
  TranslateGame g;
  g.dir.write("x.d", "BEGIN ~X~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN EXIT END\n");
  for (auto args : {std::vector<std::string>{"--traify", "x.d"},
                    std::vector<std::string>{"--traify", "x.d", "--dout", "a.d", "--dout", "b.d"}}) {
    auto r = g.run(args);
    EXPECT_FALSE(contains(r.out, "parsed")) << r.out;
    EXPECT_FALSE(g.dir.exists("a.d") || g.dir.exists("a.TRA") || g.dir.exists("x.TRA"));
  }
}

TEST(ForceifyCli, TextsOfTheStringTableGetForcedNumbers) {
  std::vector<Str> strings(44, Str{"filler"});
  strings[3] = {"Yes"};
  strings[42] = {"Yes"};  // the highest number wins
  strings[43] = {"a\\1 & b"};
  strings[7] = {"Hello", "HELLO1"};
  TranslateGame g(strings);
  g.dir.write("foo.d",
              "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY ~Hello~ [HELLO1]\n"
              "  IF ~~ THEN REPLY ~Yes~ EXIT IF ~~ THEN REPLY \"Yes\" EXIT\n"
              "  IF ~~ THEN REPLY ~a\\1 & b~ EXIT IF ~~ THEN REPLY ~Nope~ EXIT END\n");
  auto r = g.run({"--forceify", "foo.d", "--dout", "out.d"});
  EXPECT_EQ(g.dir.read("out.d"),
            "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY !7 ~Hello~ [HELLO1]\n"
            "  IF ~~ THEN REPLY !42 ~Yes~ EXIT IF ~~ THEN REPLY !42 \"Yes\" EXIT\n"
            "  IF ~~ THEN REPLY !43 ~a\\1 & b~ EXIT IF ~~ THEN REPLY ~Nope~ EXIT END\n");
  const std::string warning =
      "WARNING: cannot find [Nope] in dialog.tlk: not --forceifying that string\n";
  EXPECT_EQ(count(r.out, warning), 2u) << r.out;
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;

  // A source of another kind ends the run before anything is written.
  g.dir.write("x.txt", "~Yes~");
  r = g.run({"--forceify", "x.txt", "--dout", "x.d", "--string", "1"});
  EXPECT_TRUE(contains(r.out, "ERROR: don't know how to --forceify files with extension [TXT]\n"
                         "ERROR: problem force-ifying file [x.txt]: Failure(\"TXT\")\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "String #1")) << r.out;
  EXPECT_FALSE(g.dir.exists("x.d"));
}

// Only the tokens the grammar read as a literal text change: the same text inside a
// trigger, an action or a file name stays, and each literal's male, female and sound
// tokens are rewritten as one, however its text occurs elsewhere.
TEST(TranslateCli, OnlyTheTokensOfEachLiteralAreRewritten) {
  struct Case {
    std::string tool, file, source, out, tra;
  } cases[] = {
      {"--traify", "t.d",
       "BEGIN ~FOO~ IF ~Global(\"Yes\",\"GLOBAL\",1)~ THEN BEGIN a SAY ~Yes~\n"
       "  IF ~~ THEN DO ~SetGlobal(\"Yes\",\"GLOBAL\",2)~ EXIT END\n",
       "BEGIN ~FOO~ IF ~Global(\"Yes\",\"GLOBAL\",1)~ THEN BEGIN a SAY @0\n"
       "  IF ~~ THEN DO ~SetGlobal(\"Yes\",\"GLOBAL\",2)~ EXIT END\n",
       "@0    = ~Yes~\n"},
      {"--traify", "t.tp2",
       "BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~\n"
       "COPY_EXISTING ~Sword~ ~override~ SAY NAME1 ~Sword~\n",
       "BACKUP ~b~ AUTHOR ~me~ BEGIN @0\n"
       "COPY_EXISTING ~Sword~ ~override~ SAY NAME1 @1\n",
       "@0    = ~c~\n@1    = ~Sword~\n"},
      // A female text that is another literal's male text.
      {"--traify", "t.d",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY ~He~ ~She~ IF ~~ THEN REPLY ~She~ EXIT END\n",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY @0  IF ~~ THEN REPLY @1 EXIT END\n",
       "@0    = ~He~ ~She~\n@1    = ~She~\n"},
      // The female text is the male one with another sound: the line keeps that sound.
      {"--traify", "t.d",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY ~Bye~ [SND] ~Bye~ [SND2] IF ~~ THEN EXIT END\n",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY @0    IF ~~ THEN EXIT END\n",
       "@0    = ~Bye~ [SND] ~Bye~ [SND2]\n"},
      // One text, two entries: each place gets the number of its own literal.
      {"--forceify", "t.d",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY ~Hello~ [S1] IF ~~ THEN REPLY ~Hello~ EXIT END\n",
       "BEGIN ~FOO~ IF ~~ THEN BEGIN a SAY !0 ~Hello~ [S1] IF ~~ THEN REPLY !2 ~Hello~ EXIT "
       "END\n",
       ""},
      {"--forceify", "t.d",
       "BEGIN ~FOO~ IF ~Global(\"Hello\",\"GLOBAL\",1)~ THEN BEGIN a SAY \"Hello\"\n"
       "  IF ~~ THEN EXIT END\n",
       "BEGIN ~FOO~ IF ~Global(\"Hello\",\"GLOBAL\",1)~ THEN BEGIN a SAY !2 \"Hello\"\n"
       "  IF ~~ THEN EXIT END\n",
       ""},
  };
  for (const Case& c : cases) {
    TranslateGame g({{"Hello", "S1"}, {"filler"}, {"Hello"}});
    g.dir.write(c.file, c.source);
    const std::string out = "out" + c.file.substr(1);
    auto r = g.run({c.tool, c.file, "--dout", out});
    EXPECT_EQ(g.dir.read(out), c.out) << c.source << r.out;
    if (c.tool == "--traify") {
      EXPECT_EQ(g.dir.read("out.TRA"), c.tra) << c.source;
    }
    EXPECT_FALSE(contains(r.out, "ERROR: problem")) << r.out;
  }
}

TEST(TraifyTlkCli, EntriesOfARangeAsTraText) {
  std::vector<Str> strings;
  for (int i = 0; i < 14; ++i) strings.push_back({"text " + std::to_string(i)});
  strings[11] = {"Eleven", "SND11"};
  TranslateGame g(strings);
  auto r = g.run({"--traify-tlk", "--min", "10", "--max", "12", "--textout", "t.tra"});
  EXPECT_EQ(g.dir.read("t.tra"),
            "@10    = ~text 10~\n"
            "@11    = ~Eleven~ [SND11]\n"
            "@12    = ~text 12~\n");

  // Patterns (case-insensitive) choose entries and are used up: --strfind finds nothing.
  r = g.run({"--traify-tlk", "--min", "10", "--max", "13", "--strfind", "ELEVEN\\|t 13",
             "--textout", "t.tra"});
  EXPECT_EQ(g.dir.read("t.tra"), "@11    = ~Eleven~ [SND11]\n@13    = ~text 13~\n");
  EXPECT_FALSE(contains(r.out, "String #")) << r.out;

  // A female table adds its entry to each line, even an equal one; a range beyond the
  // tables is cut to them.
  g.dir.write("dialogf.tlk", tlk_file({{"zero"}, {"one"}, {"Elfe", "SNDF"}}));
  r = g.run({"--traify-tlk", "--min", "11", "--max", "99", "--textout", "t.tra"});
  EXPECT_EQ(g.dir.read("t.tra"),
            "@11    = ~Eleven~ [SND11]\n@12    = ~text 12~\n@13    = ~text 13~\n");
  r = g.run({"--traify-tlk", "--min", "1", "--max", "2", "--textout", "t.tra"});
  EXPECT_EQ(g.dir.read("t.tra"), "@1     = ~text 1~ ~one~\n@2     = ~text 2~ ~Elfe~ [SNDF]\n");
}

Tlk::Entries written_table(const TempDir& dir, const std::string& name);

// Every entry is written so that the program reads it back as the same text: between
// double quotes when it holds a tilde, and by its string number (with a warning) when it
// holds both delimiters, which no TRA text can.
TEST(TraifyTlkCli, EntriesHoldingDelimitersReadBack) {
  TranslateGame g({{"plain"}, {"a ~tilde~", "S1"}, {"a \"quote\""}, {"both ~ and \""}});
  g.dir.write("dialogf.tlk", tlk_file({{"plain"}, {"elle ~x~"}, {"q \""}, {"f"}}));
  auto r = g.run({"--traify-tlk", "--textout", "t.tra"});
  EXPECT_EQ(g.dir.read("t.tra"),
            "@0     = ~plain~ ~plain~\n"
            "@1     = \"a ~tilde~\" [S1] \"elle ~x~\"\n"
            "@2     = ~a \"quote\"~ ~q \"~\n"
            "@3     = #3\n");
  EXPECT_TRUE(contains(r.out, "WARNING: string 3 cannot be a TRA text (it holds both ~ and \", "
                              "or its sound name a ]): written as #3\n"))
      << r.out;

  // Read back by --make-tlk, the texts are the table's own.
  r = g.run({"--traify-tlk", "--max", "2", "--textout", "t.tra"});
  r = g.run({"--make-tlk", "t.tra", "--tlkout", "new.tlk"});
  EXPECT_EQ(r.status, 0) << r.out;
  Tlk::Entries t = written_table(g.dir, "new.tlk");
  ASSERT_EQ(t.size(), 3u) << r.out;
  EXPECT_EQ(t[1].text, "a ~tilde~");
  EXPECT_EQ(t[1].sound_name, "S1");
  EXPECT_EQ(t[2].text, "a \"quote\"");
}

Tlk::Entries written_table(const TempDir& dir, const std::string& name) {
  return Tlk::load_tlk(name, dir.read(name));
}

TEST(MakeTlkCli, TraFilesBecomeTheStringTable) {
  TranslateGame g;
  g.dir.write("a.tra", "@5 = ~x~ [SX] ~female~\n@1 = ~first~\n@1 = ~second~\n");
  g.dir.write("b.tra", "@1 = ~from b~\n@3 = \"three\"\n");
  auto r = g.run({"--make-tlk", "a.tra", "--make-tlk", "b.tra", "--tlkout", "new.tlk"});
  EXPECT_TRUE(contains(r.out, "[b.tra] has 2 translation strings\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[a.tra] has 3 translation strings\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "New TLK will have 6 entries\n")) << r.out;
  Tlk::Entries t = written_table(g.dir, "new.tlk");
  ASSERT_EQ(t.size(), 6u);
  Tlk::TlkEntry blank{7, "", 0, 0, ""};
  EXPECT_EQ(t[0], blank);
  EXPECT_EQ(t[1], (Tlk::TlkEntry{7, "", 0, 0, "from b"}));  // the file named last wins
  EXPECT_EQ(t[2], blank);
  EXPECT_EQ(t[3], (Tlk::TlkEntry{7, "", 0, 0, "three"}));
  EXPECT_EQ(t[4], blank);
  EXPECT_EQ(t[5], (Tlk::TlkEntry{7, "SX", 0, 0, "x"}));

  // Within one file the later line wins; strings added in the same run go after the new
  // table's entries.
  r = g.run({"--make-tlk", "a.tra", "--strapp", "added", "--tlkout", "new.tlk"});
  t = written_table(g.dir, "new.tlk");
  ASSERT_EQ(t.size(), 7u) << r.out;
  EXPECT_EQ(t[1].text, "second");
  EXPECT_EQ(t[6].text, "added");
}

TEST(MakeTlkCli, PairsThatAreNotTextsEndTheRun) {
  TranslateGame g;
  for (const char* value : {"#3", "@4"}) {
    g.dir.write("a.tra", std::string("@1 = ~one~\n@2 = ") + value + "\n");
    auto r = g.run({"--make-tlk", "a.tra", "--tlkout", "new.tlk", "--string", "1"});
    EXPECT_TRUE(contains(r.out, "\nERROR: Failure(\"make_tlk\")\n")) << value << r.out;
    EXPECT_FALSE(contains(r.out, "String #1")) << r.out;
    EXPECT_FALSE(g.dir.exists("new.tlk"));
  }
  g.dir.write("a.tra", "@4194304 = ~far~\n");
  auto r = g.run({"--make-tlk", "a.tra", "--tlkout", "new.tlk"});
  EXPECT_TRUE(contains(r.out, "\nERROR: Failure(\"make_tlk: @4194304 in [a.tra] is beyond the "
                         "largest table (4194304 entries)\")\n"))
      << r.out;
  EXPECT_FALSE(g.dir.exists("new.tlk"));
}

}  // namespace
