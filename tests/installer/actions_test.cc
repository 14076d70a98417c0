// TP2 actions run against a small game directory: the files they write (byte for byte),
// their backups, their messages and their failures.
#include "installer/actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/compilers.h"
#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/platform.h"
#include "strings/strings.h"
#include "foundation/failure.h"
#include "foundation/log.h"
#include "foundation/parse.h"
#include "foundation/platform.h"
#include "foundation/var.h"
#include "installer/table_actions.h"
#include "resources/game_files.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using namespace TestGame;

// Two scripts in BCS text: one of the game's, and one a mod adds to it.
Bcs::Script one_block_script(int trigger, int action) {
  // Trigger and action ids are the parts that vary, so two scripts built here differ in those
  // numbers alone and the order of their blocks can be read off the merged output.
  Bcs::Trigger t;
  t.id = trigger;
  t.object = Bcs::empty_object();
  Bcs::Action a;
  a.id = action;
  a.actor = a.object1 = a.object2 = Bcs::empty_object();
  return Bcs::Script{{Bcs::ConditionResponse{{t}, {Bcs::Response{100, {a}}}}}};
}
// Expected scripts go through the same Bcs::print_bcs that renders the inputs, so comparisons made
// with this text check which blocks are present and in what order, not the text format itself.
std::string bcs_of(const Bcs::Script& s) {
  std::string out;
  Bcs::ScriptOutput o(out);
  Bcs::print_bcs(false, o, s);
  return out;
}

// 21 bytes long, which the IF_SIZE_IS cases rely on. Byte 0 is 'I' (73) and "abc" starts at offset
// 8, so changing this text means changing the patch and condition cases as well.
const std::string kSword1 = "ITM V1  abc sword one";
const std::string kWeapprof =
    "2DA V1.0\r\n0\r\n   ID NAME FIGHTER MAGE\r\nLARGE_SWORD 89 1 0\r\nSMALL_SWORD 90 2 0\r\n"
    "BOW 91 2 1\r\n";

// What the compilers were asked to do, for COMPILE.
std::vector<std::string>& calls() {
  // One list for the whole process, because the free functions below have no fixture to write to.
  // SetUp empties it, otherwise calls recorded by an earlier case would show up in the next one.
  static std::vector<std::string> c;
  return c;
}
// The depth is the number of translation tables on the stack at the moment of the load, which lets
// the COMPILE test see how the tables nest.
void fake_load_tra(const std::string& p, size_t depth) {
  calls().push_back("tra " + p + " depth " + std::to_string(depth));
}
void fake_parse_d(const std::string& p) { calls().push_back("d " + p); }
// The suffix appears when the backup set that arrives has an uninstall list, which shows that
// COMPILE hands over the opened set of the component.
void fake_compile_baf(const std::string& p, const Util::BackupSet& backups) {
  calls().push_back("baf " + p + (backups.uninstall_list ? " backed up" : ""));
}
void fake_process(Load::Game&, const std::string& dir) { calls().push_back("process " + dir); }

// The compilers of COMPILE recorded instead of run; scripts are parsed for real (EXTEND).
struct RecordingCompilers : Tp::Compilers {
  // Keeps a reference, so the strings must outlive this object and the depth reported is the one
  // at the time of each call, not at construction.
  explicit RecordingCompilers(const Strings::RunStrings& strings) : strings(strings) {}
  // The strings whose translation depth each TRA file is recorded with.
  const Strings::RunStrings& strings;
  Load::Game* game = nullptr;
  void load_tra_file(const std::string& path) override {
    fake_load_tra(path, strings.translations.size());
  }
  void parse_d_file(const std::string& path) override { fake_parse_d(path); }
  void compile_baf_to_override(const std::string& path, Util::BackupSet& backups) override {
    fake_compile_baf(path, backups);
  }
  // Real parsing is needed here because the EXTEND cases compare the merged script byte for byte
  // and one failure case expects a parse error for a file that is no script.
  Bcs::Script parse_script_text(const std::string& name, const std::string& text) override {
    return Main::parse_script_text(game, nullptr, name, text);
  }
  void process_d_actions(Load::Game& game, const std::string& dir, Util::BackupSet&) override {
    fake_process(game, dir);
  }
  // Leaves nothing in calls(), so the expected call lists in the COMPILE tests do not show whether
  // or when it was called.
  void clear_d_actions() override {}
};

// A game directory on disk plus the state an action works on. SetUp builds and loads the game,
// run() parses a one-component TP2 and executes its actions, and the tests then look at files,
// console, log or members. Table-driven tests call SetUp and TearDown themselves around each case,
// on top of the calls gtest makes, so both must stand being repeated. Members that SetUp does not
// reset, such as the variables and the string queue, carry over from one case to the next within a
// test.
struct TpActionsTest : ::testing::Test {
  // Each test's strings: one empty translation table and no queue.
  Strings::RunStrings strings;
  TestSupport::TempDir dir;
  // What the case prints, with its own log.
  TestSupport::Printed printed;
  // Taken when the fixture is constructed, before SetUp changes the directory, so TearDown has a
  // place to return to.
  std::string old_cwd = std::filesystem::current_path().string();
  // Optional because loading has to wait until SetUp has written the files.
  std::optional<Load::Game> game;
  Tp::Tp2File tp;
  // Binds to the strings member, which must therefore stay declared above this one: members are
  // constructed in order of declaration.
  RecordingCompilers compilers{strings};
  std::vector<std::string> exit_commands;
  // SetUp does not reseed it, so a repeated case continues the sequence unless its actions seed
  // it.
  std::mt19937 random;
  // The component's backup set.
  Util::BackupSet backups;
  // The text variables of the run.
  Var::Variables variables;
  // What the last run() printed while its actions executed, without anything from parsing or
  // loading.
  std::string console;
  std::vector<std::string> installed;  // "tp2 n" of the components the engine reports
  bool uninstall_works = true;

  // Every case starts from the same game: what earlier cases wrote goes first.
  void SetUp() override {
    // Only the contents go, not the directory: when a test calls SetUp again it is still the
    // working directory. Symbolic links are removed as links, so what they point to outside is
    // left alone.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(e.path());
    // The second number of each locator is the position of the file in the BIFF below and must
    // follow its order: WEAPPROF has 4, which is kWeapprof. Six tables share entry 5, one small
    // table that ADD_KIT appends a row to under each name. The mixed case of the names is
    // deliberate input: the regexp copy expects sw1h01 and SW1H02 to keep the spelling of the
    // index.
    dir.write("CHITIN.KEY",
              key_file({"data\\base.bif"},
                       {{"sw1h01", 1005, locator(0, 0)},
                        {"SW1H02", 1005, locator(0, 1)},
                        {"CLASWEAP", 1012, locator(0, 2)},
                        {"KITLIST", 1012, locator(0, 3)},
                        {"WEAPPROF", 1012, locator(0, 4)},
                        {"ABCLASRQ", 1012, locator(0, 5)},
                        {"ABDCDSRQ", 1012, locator(0, 5)},
                        {"ABDCSCRQ", 1012, locator(0, 5)},
                        {"ALIGNMNT", 1012, locator(0, 5)},
                        {"ABCLSMOD", 1012, locator(0, 5)},
                        {"DUALCLAS", 1012, locator(0, 5)},
                        {"SONGLIST", 1012, locator(0, 6)},
                        {"BASE", 1007, locator(0, 7)},
                        {"K_F_H", 1012, locator(0, 8)}}));
    // The index calls this data\base.bif, so loading also has to cope with the other case and the
    // backslash.
    dir.write("DATA/BASE.BIF",
              plain_biff({kSword1, "ITM V1  sword two",
                          "2DA V1.0\n\n*\nA B\n\n\nROW1 1 1\n",
                          "2DA V1.0\r\n*\r\n ROWNAME LOWER\r\n0 KIT0 1 2\r\n1 KIT1 1 2\r\n",
                          kWeapprof, "2DA V1.0\r\n0\r\nX Y\r\n",
                          "2DA V1.0\r\n*\r\n RESREF\r\n0 No_music ****\r\n1 Tune1 tune1\r\n"
                          "2 Tune2 tune2\r\n",
                          bcs_of(one_block_script(1, 10)), "2DA V1.0\r\n0\r\n KIT\r\n0 5\r\n"}));
    // Entries 0 and 2 share a text so that STRING_SET by text has two matches, and "Lower" at 1 is
    // the existing string ADD_KIT should reuse.
    dir.write("dialog.tlk", tlk_file({{"Hello"}, {"Lower"}, {"Hello"}}));
    // Differs from the BIFF copy, "ITM V1  sword two", so a test can tell which of the two was
    // read.
    dir.write("override/sw1h02.itm", "overridden two");
    dir.write("music/.keep", "");
    dir.write("mymod/a.itm", "mod item");
    // Trigger 2 and action 20 against 1 and 10 in the game's BASE. In the EXTEND_TOP_REGEXP case
    // the textual replacement turns this trigger into 3 before the block is put in front.
    dir.write("mymod/add.bcs", bcs_of(one_block_script(2, 20)));
    dir.write("mymod/tune.mus", "music bytes");
    dir.write("mymod/kit.cre", "kit creature");
    dir.write("mymod/backup/.keep", "");
    // Everything after this uses relative paths: the confinement to ".", the log, the game
    // directory and the paths in the actions. It has to come first.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // As the install engine runs them: confined to the game.
    backups.confinement = Util::confinement_to(".", "the game directory");
    calls().clear();
    Util::open_log_file("test.log");
    Load::Settings settings;
    settings.game_dir_candidates = {"."};
    printed.take();
    // Replaces the game of an earlier case, including any dialog entries that case changed in
    // memory, and so must follow the writing of the files.
    game.emplace(Load::load_game(settings));
    printed.take();
    // The game has three strings, 0 to 2, so the first new text gets number 3. The KITLIST row in
    // the ADD_KIT test depends on that.
    strings.next_number = static_cast<int>(game->dialog.size());
    // Component 0 gives the directory mymod/backup/0 and the list UNINSTALL.0 that
    // uninstall_list() reads.
    Util::begin_backup_set(backups, "mymod/backup", 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  }

  // The initializer is positional and has to follow the member order of Tp::ActionContext. The two
  // callbacks are filled in afterwards and capture this, so a context must not outlive the
  // fixture.
  Tp::ActionContext context(bool interactive = true) {
    Tp::ActionContext ctx{*game,  strings,     backups,   variables,     tp,
                          std::nullopt, interactive, compilers, exit_commands, random,
                          {},           {}};
    ctx.is_installed = [this](const std::string& f, int n) {
      return std::find(installed.begin(), installed.end(), f + " " + std::to_string(n)) !=
             installed.end();
    };
    // Ignores which component is asked for and reads the flag when called, so a test can switch
    // the outcome between runs.
    ctx.uninstall_component = [this](const std::string&, int, bool) { return uninstall_works; };
    return ctx;
  }

  // Parses `header` + one component of `actions` and runs them in order.  Returns the
  // printed form of the failure that stopped them, or "" when all ran.
  std::string run(const std::string& actions, const std::string& header = "",
                  bool interactive = true) {
    // The header text lands before BEGIN, which is where file-wide flags such as AUTO_TRA and
    // LANGUAGE belong.
    dir.write("mymod/setup.tp2",
              "BACKUP ~mymod/backup~ AUTHOR ~me~ " + header + "\nBEGIN ~c~\n" + actions);
    // Outside the try block on purpose of the result: a syntax error in a test's own actions
    // escapes as an exception instead of being returned as if an action had failed.
    tp = Tp::read_tp2_file("mymod/setup.tp2", nullptr);
    Tp::ActionContext ctx = context(interactive);
    std::string failure;
    // Drops what has been printed so far, so that console holds the output of the actions alone
    // and can be compared exactly.
    printed.take();
    try {
      // The loop sits inside the try, so the first action that throws ends the run and later ones
      // do not start. What earlier actions wrote stays on disk.
      for (const Tp::Tp2Action& a : tp.components.at(0).actions) Tp::run_action(ctx, a);
    } catch (const std::exception& e) {
      failure = Util::describe(e);
    }
    console = printed.take();
    return failure;
  }
  // Flushes first, since lines still held in memory would be missing from the file.
  std::string log() const {
    Util::flush_log();
    return dir.read("test.log");
  }
  // Ends the backup set before reading its list, so call it after the last action of a case. A new
  // set is begun by the next SetUp.
  std::string uninstall_list() {
    Util::end_backup_set(backups);
    return dir.read("mymod/backup/0/UNINSTALL.0");
  }
};

// ---- actions that write files ---------------------------------------------------------

struct WriteCase {
  const char* what;
  const char* actions;
  std::map<std::string, std::string> files;  // written, byte for byte
  std::vector<std::string> absent;
  const char* log_has;  // "" for nothing in particular
};

TEST_F(TpActionsTest, WritesTheFilesItsActionsDescribe) {
  // The BIFF copy of CLASWEAP has bare LF line ends and three blank lines. APPEND drops the blank
  // lines, writes CR LF throughout and adds the new row at the end.
  const std::string appended = "2DA V1.0\r\n*\r\nA B\r\nROW1 1 1\r\nNEW 0 0\r\n";
  // The copy cases lean on kSword1: writing 0x69 at 0 turns 'I' into 'i', xyz at 8 replaces abc,
  // and %b% is 73 because the byte read is 'I'. As a pattern a.c would match abc, so the refused
  // copy shows that IF compares literally. In APPEND_COL the four words go to the four lines of
  // K_F_H, and $ stands for an empty one, leaving "0 " with just the separator.
  const std::vector<WriteCase> cases = {
      {"copy into a directory", "COPY ~mymod/a.itm~ ~override~",
       {{"override/a.itm", "mod item"}}, {}, "Copied [mymod/a.itm] to [override/a.itm]\n"},
      {"copy to a file name", "COPY ~mymod/a.itm~ ~override/b.itm~",
       {{"override/b.itm", "mod item"}}, {"override/a.itm"}, ""},
      {"copy from the game with patches",
       "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_BYTE ~0~ ~0x69~ WRITE_ASCII ~8~ ~xyz~",
       {{"override/sw1h01.itm", "iTM V1  xyz sword one"}}, {}, ""},
      {"a copy condition that holds", "COPY_EXISTING ~sw1h01.itm~ ~override~ IF ~abc~",
       {{"override/sw1h01.itm", kSword1}}, {}, ""},
      {"IF is a literal text, not a pattern",
       "COPY_EXISTING ~sw1h01.itm~ ~override~ IF ~a.c~", {}, {"override/sw1h01.itm"},
       "Not copying [sw1h01.itm] to [override] because it does NOT contain [a.c]\n"},
      {"UNLESS", "COPY_EXISTING ~sw1h01.itm~ ~override~ UNLESS ~sword~", {},
       {"override/sw1h01.itm"},
       "Not copying [sw1h01.itm] to [override] because it DOES contain [sword]\n"},
      {"IF_SIZE_IS", "COPY_EXISTING ~sw1h01.itm~ ~override~ IF_SIZE_IS ~100~", {},
       {"override/sw1h01.itm"},
       "Not copying [sw1h01.itm] to [override] because size is 21, NOT 100\n"},
      {"IF_SIZE_IS that holds", "COPY_EXISTING ~sw1h01.itm~ ~override~ IF_SIZE_IS ~21~",
       {{"override/sw1h01.itm", kSword1}}, {}, ""},
      {"IF_EVAL over a variable the read pass set",
       "COPY_EXISTING ~sw1h01.itm~ ~override~ READ_BYTE ~0~ ~b~ IF_EVAL ~%b%~ = ~73~",
       {{"override/sw1h01.itm", kSword1}}, {}, ""},
      {"IF_EVAL dividing by zero is 0",
       "COPY_EXISTING ~sw1h01.itm~ ~override~ IF_EVAL ~10~ / ~0~", {},
       {"override/sw1h01.itm"},
       "Not copying [sw1h01.itm] to [override] because condition evaluates to 0\n"},
      {"the override copy is the one read",
       "COPY_EXISTING ~sw1h02.itm~ ~mymod/two.itm~", {{"mymod/two.itm", "overridden two"}},
       {}, ""},
      {"names of the index matched at their start",
       "COPY_EXISTING_REGEXP ~sw1h0.*~ ~mymod~",
       {{"mymod/sw1h01.ITM", kSword1}, {"mymod/SW1H02.ITM", "overridden two"}}, {},
       "Copied [SW1H02.ITM] to [mymod/SW1H02.ITM]\n"},
      {"APPEND drops blank lines and ends lines with CR LF",
       "APPEND ~claSWEAP.2da~ ~NEW 0 0~", {{"override/claSWEAP.2da", appended}}, {},
       "Appended text to [claSWEAP.2da]\n"},
      {"APPEND whose condition holds", "APPEND ~CLASWEAP.2DA~ ~NEW 0 0~ UNLESS ~NEW~",
       {{"override/CLASWEAP.2DA", appended}}, {},
       "May append [NEW 0 0...] to [CLASWEAP.2DA] because it does NOT contain [NEW]\n"},
      {"APPEND whose condition fails",
       "APPEND ~CLASWEAP.2DA~ ~NEW 0 0 and much more~ UNLESS ~ROW1~", {},
       {"override/CLASWEAP.2DA"},
       "Not appending [NEW 0 0 an...] to [CLASWEAP.2DA] because it DOES contains [ROW1]\n"},
      {"APPEND_COL", "APPEND_COL ~K_F_H.2DA~ ~a $ b c~",
       {{"override/K_F_H.2DA", "2DA V1.0 a\r\n0 \r\n KIT b\r\n0 5 c\r\n"}}, {},
       "Appended text to [K_F_H.2DA] column-wise\n"},
      {"APPEND_COL on a table the game lacks", "APPEND_COL ~NONE.2DA~ ~a~", {},
       {"override/NONE.2DA"}, "[NONE.2DA]: empty or does not exist\n"},
      {"MKDIR, an existing directory no failure",
       "MKDIR ~mymod/new~ ~mymod/new~ ~override~ COPY ~mymod/a.itm~ ~mymod/new~",
       {{"mymod/new/a.itm", "mod item"}}, {}, ""},
      {"EXTEND_BOTTOM puts the new blocks last", "EXTEND_BOTTOM ~base.bcs~ ~mymod/add.bcs~",
       {{"override/base.bcs", bcs_of(Bcs::Script{{one_block_script(1, 10).blocks[0],
                                                   one_block_script(2, 20).blocks[0]}})}},
       {}, "Extended script [base.bcs] with [mymod/add.bcs]\n"},
      {"EXTEND_TOP_REGEXP puts them first",
       "EXTEND_TOP_REGEXP ~BAS~ ~mymod/add.bcs~ REPLACE_TEXTUALLY ~TR\n2 ~ ~TR\n3 ~",
       {{"override/BASE.BCS", bcs_of(Bcs::Script{{one_block_script(3, 20).blocks[0],
                                                   one_block_script(1, 10).blocks[0]}})}},
       {}, "Extended script [BASE.BCS] with [mymod/add.bcs]\n"},
  };
  for (const WriteCase& c : cases) {
    // A fresh game for each case, so a file written by an earlier row of the table cannot satisfy
    // this one or break its list of absent files.
    SetUp();
    EXPECT_EQ(run(c.actions), "") << c.what << "\n" << console;
    for (const auto& [path, bytes] : c.files) {
      // ASSERT leaves the whole test when the file is missing, so the remaining cases do not run.
      // The TearDown that gtest calls still restores the working directory.
      ASSERT_TRUE(dir.exists(path)) << c.what << ": " << path;
      EXPECT_EQ(dir.read(path), bytes) << c.what << ": " << path;
    }
    for (const std::string& path : c.absent) EXPECT_FALSE(dir.exists(path)) << c.what << ": " << path;
    // Searching for an empty text succeeds at position 0, which is how a case with "" for the log
    // passes whatever was logged.
    EXPECT_NE(log().find(c.log_has), std::string::npos) << c.what << "\n" << log();
    TearDown();
  }
}

TEST_F(TpActionsTest, EveryFileWrittenIsBackedUpFirst) {
  // Covers three origins: a file already in override, which is overwritten, and two resources that
  // exist only in the BIFF and get their first override copy.
  EXPECT_EQ(run("COPY ~mymod/a.itm~ ~override/sw1h02.itm~\n"
                "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_BYTE ~0~ ~0~\n"
                "APPEND ~CLASWEAP.2DA~ ~x~"),
            "");
  EXPECT_EQ(dir.read("override/sw1h02.itm"), "mod item");
  EXPECT_EQ(dir.read("mymod/backup/0/sw1h02.itm"), "overridden two");
  EXPECT_FALSE(dir.exists("mymod/backup/0/sw1h01.itm"));  // there was no file to keep
  // Files that had no earlier copy are listed too, in the order they were written. An uninstall
  // can tell the two kinds apart by whether a copy was kept in the backup directory.
  EXPECT_EQ(uninstall_list(),
            "override/sw1h02.itm\noverride/sw1h01.itm\noverride/CLASWEAP.2DA\n");
  EXPECT_EQ(console, "Copying 1 file(s) ...\nCopying 1 file(s) ...\nAppending game text ...\n");
}

// A hostile mod: every way out of the game is refused before anything is written, and
// what lies outside keeps its bytes; a path that goes out and comes back in is a path.
TEST_F(TpActionsTest, RefusesDestinationsThatLeadOutOfTheGame) {
  TestSupport::TempDir outside;
  // Where ../escaped.itm lands when seen from the game directory. APPEND names are relative to
  // override, which is why that case needs two steps up to reach the same place.
  const std::string escaped = std::filesystem::path(dir.path()).parent_path() / "escaped.itm";
  const std::vector<std::string> hostile = {
      "COPY ~mymod/a.itm~ ~../escaped.itm~",
      "COPY ~mymod/a.itm~ ~" + outside.path() + "/abs.itm~",
      "COPY ~mymod/a.itm~ ~override/..\\..\\escaped.itm~",
      "APPEND ~../../escaped.itm~ ~x~",
      "MKDIR ~../escaped.itm~",
      "COPY_EXISTING_REGEXP ~sw1h01~ ~..~",
      // Symbolic links shipped with the mod: a directory, a file, a chain, a circle.
      "COPY ~mymod/a.itm~ ~mymod/out/a.itm~",
      "COPY ~mymod/a.itm~ ~mymod/out~",
      "COPY ~mymod/a.itm~ ~mymod/victim.itm~",
      "COPY ~mymod/a.itm~ ~mymod/chain/a.itm~",
      "COPY ~mymod/a.itm~ ~mymod/circle/a.itm~",
      "MKDIR ~mymod/out/made~",
      "APPEND ~OUT/X.2DA~ ~x~",  // override/out, whatever its case
  };
  for (const std::string& actions : hostile) {
    SetUp();
    // Written again for each case, so the check on its bytes starts from a known state.
    outside.write("victim.itm", "precious");
    std::filesystem::create_directory_symlink(outside.path(), dir / "mymod/out");
    std::filesystem::create_symlink(outside / "victim.itm", dir / "mymod/victim.itm");
    std::filesystem::create_directory_symlink("../mymod/out", dir / "override/chain");
    std::filesystem::create_symlink("chain", dir / "mymod/chain");
    // The link names itself, so following it never reaches a file. The action has to end with a
    // refusal here as well.
    std::filesystem::create_symlink("circle", dir / "mymod/circle");
    // Lower case on disk while the APPEND case asks for OUT/X.2DA, so the name has to be matched
    // without regard to case before the link can be noticed.
    std::filesystem::create_directory_symlink(outside.path(), dir / "override/out");
    EXPECT_NE(run(actions), "") << actions;
    EXPECT_TRUE(TestSupport::contains(console, "ERROR: refusing to ")) << actions << "\n" << console;
    EXPECT_FALSE(std::filesystem::exists(escaped)) << actions;
    // Lists everything below the outside directory, directories included, so a new file or a
    // directory made through a link shows up as an extra name.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(outside.path()))
      left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"victim.itm"}) << actions;
    EXPECT_EQ(outside.read("victim.itm"), "precious") << actions;
    // An empty list means the refusal came before the destination was recorded as a file of this
    // component. Otherwise an uninstall would later act on a path outside the game.
    EXPECT_EQ(uninstall_list(), "") << actions;
    TearDown();
  }
  // The last TearDown left the game directory, and the links of the last case are still there.
  // This call enters the directory again and clears them.
  SetUp();
  // Both paths pass through ".." but resolve inside the game, to inside.itm and made. Judging by
  // the resolved place rather than by the presence of ".." is what lets them through.
  EXPECT_EQ(run("COPY ~mymod/a.itm~ ~override/../inside.itm~\nMKDIR ~override/../made~"), "")
      << console;
  EXPECT_EQ(dir.read("inside.itm"), "mod item");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
  TearDown();
}

// ---- failures -------------------------------------------------------------------------

struct FailCase {
  const char* actions;
  // The exact text from Util::describe, or "" where it is enough that some failure is reported.
  const char* failure;
  const char* console_has;
};

TEST_F(TpActionsTest, FailuresStopTheComponentWithTheirMessage) {
  // The numbers come from the game SetUp builds. A long at offset 20 needs bytes 20 to 23 of a
  // 21-byte item; K_F_H has four lines but gets three words; string 7 is beyond the last entry, 2;
  // and a.itm is 8 bytes long. In the ADD_MUSIC case the first song is added without trouble and
  // the second one stops the component.
  const std::vector<FailCase> cases = {
      {"COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_LONG ~20~ ~1~", "",
       "ERROR: [sw1h01.itm] -> [override] Patching Failed (COPY) ("},
      {"COPY ~mymod/missing.itm~ ~override~", "", "ERROR: error loading [mymod/missing.itm]\n"},
      {"COPY_EXISTING ~nothere.itm~ ~override~", "Failure(\"resource [nothere.ITM] not found\")",
       "Resource [nothere.ITM] not found in KEY file"},
      {"APPEND_COL ~K_F_H.2DA~ ~a b c~", "Failure(\"cannot append column-wise to K_F_H.2DA\")",
       "Cannot append column-wise because there are 4 lines in K_F_H.2DA but I was only given "
       "3 things to append\n"},
      {"REQUIRE_FILE ~mymod/none~ ~Needs none~", "Failure(\"mymod/none\")",
       "Checking for required files ...\n[mymod/none] not found\n\nNeeds none\n"},
      {"FORBID_FILE ~mymod/a.itm~ ~No a~", "Failure(\"mymod/a.itm\")",
       "[mymod/a.itm] found: 8 bytes\n\nNo a\n"},
      {"FAIL ~Out of luck~", "Failure(\"Out of luck\")", "FAILURE:\nOut of luck\n"},
      {"STRING_SET ~1~ #0", "Failure(\"SET_STRING does not allow #strrefs\")", "Changing string #1\n"},
      {"STRING_SET ~7~ ~x~", "Failure(\"SET_STRING out of range\")", "SET_STRING 7 out of range"},
      {"STRING_SET ~1~ @5", "Failure(\"No translation provided for @5\")",
       "ERROR: No translation provided for @5\n"},
      {"EXTEND_BOTTOM ~base.bcs~ ~mymod/add.bcs~ WRITE_BYTE ~9999~ ~1~", "",
       "ERROR: [mymod/add.bcs] -> [base.bcs] Patching Failed (EXTEND_TOP/BOTTOM)\n"},
      {"EXTEND_BOTTOM ~base.bcs~ ~mymod/a.itm~", "", "ERROR: parsing [mymod/a.itm]"},
      {"ADD_MUSIC ~X~ ~mymod/tune.mus~ ADD_MUSIC ~Y~ ~mymod/none.mus~", "",
       "ERROR: error loading [mymod/none.mus]\n"},
      {"ACTION_IF FILE_CONTAINS ~mymod/a.itm~ ~\\(~ THEN BEGIN END", "", ""},
  };
  for (const FailCase& c : cases) {
    SetUp();
    std::string failure = run(c.actions);
    EXPECT_NE(failure, "") << c.actions;
    // Tests the first character, so an empty expectation skips the exact comparison. The check
    // above still demands a failure.
    if (*c.failure) {
      EXPECT_EQ(failure, c.failure) << c.actions;
    }
    EXPECT_NE(console.find(c.console_has), std::string::npos) << c.actions << "\n" << console;
    TearDown();
  }
}

// ---- 2DA helpers, music and kits ------------------------------------------------------

TEST_F(TpActionsTest, TableHelpers) {
  // Runs of blanks and tabs count as one separator, and those at either end yield no empty words.
  EXPECT_EQ(Table_2da::split_words(" \ta  b\t\tc "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Table_2da::split_words(" \t ").empty());
  // Rows 0 and 1 exist, so the next free number is 2.
  EXPECT_EQ(Table_2da::next_row_number(*game, "KITLIST.2DA"), 2);
  // The header line of WEAPPROF has four words, ID NAME FIGHTER MAGE, and the result is one less.
  EXPECT_EQ(Table_2da::column_count(*game, "WEAPPROF.2DA"), 3);
  // No row here starts with a number, and the digit at the front of "2DA" must not be mistaken for
  // one.
  dir.write("override/NODIGIT.2DA", "2DA V1.0\r\nA\r\nB\r\n");
  // The header is followed by blank lines and one-word rows, which give no column count. Failing
  // is required, since a made-up number would end up in a kit's row.
  dir.write("override/SHORT.2DA", "2DA\r\n\r\n\r\nA\r\nB\r\nC\r\n");
  printed.take();
  EXPECT_THROW(Table_2da::next_row_number(*game, "NODIGIT.2DA"), Util::Failure);
  EXPECT_THROW(Table_2da::column_count(*game, "SHORT.2DA"), Util::Failure);
  std::string out = printed.take();
  EXPECT_NE(out.find("ERROR: cannot find line numbers in NODIGIT.2DA\n"), std::string::npos);
  EXPECT_NE(out.find("ERROR: cannot find col numbers in SHORT.2DA\n"), std::string::npos);
}

TEST_F(TpActionsTest, AddMusicAppendsASongAndNamesItsRow) {
  // The second action shows that the name of the song becomes a variable: rows 0 to 2 are taken,
  // so %MyTune% is 3 and byte 0 of the item becomes 3.
  EXPECT_EQ(run("ADD_MUSIC ~MyTune~ ~mymod/tune.mus~\n"
                "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_BYTE ~0~ ~%MyTune%~"),
            "");
  EXPECT_EQ(dir.read("override/SONGLIST.2DA"),
            "2DA V1.0\r\n*\r\n RESREF\r\n0 No_music ****\r\n1 Tune1 tune1\r\n2 Tune2 tune2\r\n"
            "3 MyTune tune.mus\r\n");
  EXPECT_EQ(dir.read("music/tune.mus"), "music bytes");
  EXPECT_EQ(dir.read("override/sw1h01.itm")[0], '\3');
  // The first 24 characters are exactly this line with its line feed, so the message has to be the
  // first thing printed.
  EXPECT_EQ(console.substr(0, 24), "Adding MyTune Music ...\n");
  EXPECT_NE(console.find("Added MyTune Music\n"), std::string::npos);
}

// The table arguments carry the name of the table they should end up in, so a mixed-up argument
// order shows in the files. "1 2 3 4" is a column for WEAPPROF, and "$ * 3 4" holds the cells for
// the rows of 25STWEAP, with $ for an empty one.
const char* kKit =
    "ADD_KIT ~MYKIT~ ~CLAS 1~ ~1 2 3 4~ ~ABCLASRQ~ ~ABCLSMOD~ ~ABDCDSRQ~ ~ABDCSCRQ~ "
    "~ALIGNMNT~ ~DUALCLAS~ ~mymod/Kit.cre~ ~K_F_H~ ~0x4000 2~ ~MK~ ~$ * 3 4~ "
    "SAY ~Lower~ SAY ~My Kit~ SAY ~Help text~";

// The KITLIST row is 2 because rows 0 and 1 exist, followed by strings 1, 3 and 4, then KIT from
// the creature file. The 3 after it is the column count of WEAPPROF before the kit's own column is
// added; counted afterwards it would be 4.
TEST_F(TpActionsTest, AddKitEditsEveryTableAndCountsRowsFirst) {
  EXPECT_EQ(run(kKit), "") << console;
  const std::string x = "2DA V1.0\r\n0\r\nX Y\r\n";
  EXPECT_EQ(dir.read("override/CLASWEAP.2DA"), "2DA V1.0\r\n*\r\nA B\r\nROW1 1 1\r\nCLAS 1\r\n");
  // The first two lines receive an empty cell, which leaves a trailing space. The four values then
  // go to the header line and the three weapon rows.
  EXPECT_EQ(dir.read("override/WEAPPROF.2DA"),
            "2DA V1.0 \r\n0 \r\n   ID NAME FIGHTER MAGE 1\r\nLARGE_SWORD 89 1 0 2\r\n"
            "SMALL_SWORD 90 2 0 3\r\nBOW 91 2 1 4\r\n");
  EXPECT_EQ(dir.read("override/ABCLASRQ.2DA"), x + "ABCLASRQ\r\n");
  EXPECT_EQ(dir.read("override/ABDCDSRQ.2DA"), x + "ABDCDSRQ\r\n");
  EXPECT_EQ(dir.read("override/ABDCSCRQ.2DA"), x + "ABDCSCRQ\r\n");
  EXPECT_EQ(dir.read("override/ALIGNMNT.2DA"), x + "ALIGNMNT\r\n");
  EXPECT_EQ(dir.read("override/ABCLSMOD.2DA"), x + "ABCLSMOD\r\n");
  EXPECT_EQ(dir.read("override/DUALCLAS.2DA"), x + "DUALCLAS\r\n");
  // The action asks for Kit.cre, the mod has kit.cre and the game gets KIT.CRE: the source is
  // found whatever its case and the copy is written in upper case.
  EXPECT_EQ(dir.read("override/KIT.CRE"), "kit creature");
  // "Lower" is entry 1; the two new texts are queued as 3 and 4.
  EXPECT_EQ(dir.read("override/KITLIST.2DA"),
            "2DA V1.0\r\n*\r\n ROWNAME LOWER\r\n0 KIT0 1 2\r\n1 KIT1 1 2\r\n"
            "2  MYKIT 1 3 4 KIT 3 0x4000 2\r\n");
  // "Lower" matches entry 1 and is reused, so just the two unknown texts wait to be added.
  EXPECT_EQ(strings.queue.size(), 2u);
  // A game without these tables gets a new one, or none for a column.
  EXPECT_EQ(dir.read("override/LUABBR.2DA"), "\r\nMYKIT     MK\r\n");
  EXPECT_FALSE(dir.exists("override/25STWEAP.2DA"));
  // Row 0 exists, so the new row is 1, and its value 2 is the row the kit received in KITLIST.
  EXPECT_EQ(dir.read("override/K_F_H.2DA"), "2DA V1.0\r\n0\r\n KIT\r\n0 5\r\n1  2\r\n");
  // Tables the action can do without must not stay marked as allowed to be missing, or later
  // actions would tolerate their absence too.
  EXPECT_TRUE(game->allowed_missing.empty());
  EXPECT_EQ(variables.substitute("%MYKIT%"), "2");
  EXPECT_NE(console.find("Added MYKIT Kit\n"), std::string::npos);
}

// Counting words from 0, word 4 of the header, E, becomes MYKIT, and R2 and R3 have their word 4
// replaced by * and 3. R1 and R4 are too short, so their cells follow the last word: an empty one
// for $ and a 4. The first two lines get an empty cell.
TEST_F(TpActionsTest, AddKitSetsTheWeaponColumnOfAnExistingTable) {
  dir.write("override/25STWEAP.2DA",
            "2DA V1.0\r\n0\r\nA B C D E F\r\nR1 1\r\nR2 2 2 2 2 2 2\r\nR3 x x x x\r\nR4 y\r\n");
  EXPECT_EQ(run(kKit), "") << console;
  // Pads a word to 20 characters. The subtraction is unsigned, so words passed in must not be
  // longer than 20.
  auto cell = [](const std::string& w) { return w + std::string(20 - w.size(), ' '); };
  // Column c + 1 = 4: the value replaces word 4, or follows the last word of a short line.
  EXPECT_EQ(dir.read("override/25STWEAP.2DA"),
            cell("2DA") + cell("V1.0") + cell("") + "\r\n" + cell("0") + cell("") + "\r\n" +
                cell("A") + cell("B") + cell("C") + cell("D") + cell("MYKIT") + cell("F") +
                "\r\n" + cell("R1") + cell("1") + cell("") + "\r\n" + cell("R2") + cell("2") +
                cell("2") + cell("2") + cell("*") + cell("2") + cell("2") + "\r\n" + cell("R3") +
                cell("x") + cell("x") + cell("x") + cell("3") + "\r\n" + cell("R4") + cell("y") +
                cell("4") + "\r\n");
  EXPECT_NE(log().find("Set text in [25STWEAP.2DA] column-wise\n"), std::string::npos);
}

TEST_F(TpActionsTest, AddKitOfAListedKitSkipsWithoutFailing) {
  // Lower case in both the file name and the kit name, while the action says MYKIT, so the check
  // for a listed kit has to ignore case.
  dir.write("override/kitlist.2da", "2DA V1.0\r\n0  mykit 1 2 3\r\n");
  EXPECT_EQ(run(kKit), "");
  EXPECT_NE(console.find("\n\nERROR: Kit [MYKIT] already present! Skipping!\n\n"),
            std::string::npos);
  // CLASWEAP untouched and no string queued show that the skip happens before the first edit,
  // leaving no half-added kit.
  EXPECT_FALSE(dir.exists("override/CLASWEAP.2DA"));
  EXPECT_TRUE(strings.queue.empty());
}

// ---- strings, messages, conditions, commands ------------------------------------------

TEST_F(TpActionsTest, StringSetChangesTheEntriesNamedByNumberOrText) {
  // Hello matches entries 0 and 2, and both change. A text that matches nothing is passed over
  // without a message or failure, and 0x1 is read as a number, so entry 1 changes.
  EXPECT_EQ(run("STRING_SET ~Hello~ ~Bye~ [SND]\nSTRING_SET ~nothing has this~ ~x~\n"
                "STRING_SET ~0x1~ ~Upper~"),
            "");
  EXPECT_EQ(console, "Changing string #0\nChanging string #2\nChanging string #1\n");
  EXPECT_EQ(game->dialog[0].text, "Bye");
  EXPECT_EQ(game->dialog[0].sound_name, "SND");
  EXPECT_EQ(game->dialog[1].text, "Upper");
  EXPECT_EQ(game->dialog[2].text, "Bye");
  // Changes are made in memory here, and this flag is the sign that dialog differs from what was
  // loaded.
  EXPECT_TRUE(game->dialog_modified);
}

TEST_F(TpActionsTest, ActionIfRunsOneBranch) {
  // a.itm is 8 bytes, so the second condition fails, and with no ELSE nothing is printed for it.
  // The outcome of each condition goes to the log but not to the console.
  EXPECT_EQ(run("ACTION_IF FILE_EXISTS ~mymod/a.itm~ AND NOT FILE_EXISTS_IN_GAME ~no.itm~ "
                "THEN BEGIN PRINT ~yes~ END ELSE BEGIN PRINT ~no~ END\n"
                "ACTION_IF FILE_SIZE ~mymod/a.itm~ ~9~ THEN BEGIN PRINT ~nine~ END"),
            "");
  EXPECT_EQ(console, "\nyes\n");
  EXPECT_NE(log().find("IF evaluates to true\n\nyes\nIF evaluates to false\n"),
            std::string::npos);
}

TEST_F(TpActionsTest, Conditions) {
  using namespace Tp;
  // Wraps one kind of condition in the variant type, so that CondOr and CondAnd below can take
  // nested conditions.
  auto c = [](auto v) { return Tp2Condition{std::move(v)}; };
  dir.write("mymod/empty", "");
  struct Case {
    Tp2Condition cond;
    bool expected;
  };
  // An empty file and a directory both count as not existing, and a missing file has size 0. MOD.I
  // matches "mod item", so patterns ignore case. The last two rows hold an unbalanced \( that
  // would fail if it were compiled: they pass only because AND stops at the first false side and
  // OR at the first true one.
  const std::vector<Case> cases = {
      {c(FileExists{"mymod/a.itm"}), true},
      {c(FileExists{"mymod/empty"}), false},
      {c(FileExists{"mymod"}), false},
      {c(FileExistsInGame{"SW1H01.itm"}), true},
      {c(FileExistsInGame{"sw1h02.itm"}), true},
      {c(FileExistsInGame{"a.itm"}), false},
      {c(FileSize{"mymod/a.itm", 8}), true},
      {c(FileSize{"mymod/none", 0}), true},
      {c(FileContains{"mymod/a.itm", "MOD.I"}), true},
      {c(FileContains{"mymod/a.itm", "^item"}), false},
      {c(FileContains{"mymod/none", ".*"}), false},
      {c(CondOr{c(FileExists{"x"}), c(FileExists{"mymod/a.itm"})}), true},
      {c(CondAnd{c(FileExists{"x"}), c(FileContains{"mymod/a.itm", "\\("})}), false},
      {c(CondOr{c(FileExists{"mymod/a.itm"}), c(FileContains{"mymod/a.itm", "\\("})}), true},
  };
  printed.take();
  for (const Case& k : cases) EXPECT_EQ(eval_condition(*game, k.cond), k.expected);
  std::string out = printed.take();
  // Asking about absent files is normal for a condition, so it must not print an error.
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(TpActionsTest, ExitCommandsAreQueuedOnceNewestFirst) {
  // The queue grows at the front: first, then second before it; the repeated first is dropped
  // without moving; then third goes ahead of both. The uninstall commands do not enter this queue
  // during an install.
  EXPECT_EQ(run("AT_EXIT ~first~ AT_EXIT ~second~ AT_EXIT ~first~ AT_INTERACTIVE_EXIT ~third~ "
                "AT_UNINSTALL ~never now~ AT_INTERACTIVE_UNINSTALL ~nor this~"),
            "");
  EXPECT_EQ(exit_commands, (std::vector<std::string>{"third", "second", "first"}));
  exit_commands.clear();
  // With interactive false the AT_INTERACTIVE_EXIT command is not queued, which leaves the VIEW
  // command alone in the list.
  EXPECT_EQ(run("AT_INTERACTIVE_EXIT ~third~ AT_EXIT ~VIEW mymod/readme.txt~", "", false), "");
  ASSERT_EQ(exit_commands.size(), 1u);
  // VIEW is turned into the platform's own command when it is queued, so whoever runs the list
  // later needs no knowledge of it.
  EXPECT_EQ(exit_commands[0], Platform::view_command("VIEW mymod/readme.txt"));
  EXPECT_NE(exit_commands[0], "VIEW mymod/readme.txt");
}

TEST_F(TpActionsTest, CompileLoadsTranslationsAroundEachSource) {
  dir.write("mymod/d/one.d", "");
  dir.write("mymod/d/two.baf", "");
  // Sits one directory deeper and is absent from the expected calls: COMPILE takes the sources
  // directly in a directory and does not descend.
  dir.write("mymod/d/sub/skipped.d", "");
  EXPECT_EQ(run("COMPILE ~mymod/d~ ~mymod/x.BAF~ USING ~mymod/%s/setup.tra~",
                "AUTO_TRA ~mymod/%s/auto~ LANGUAGE ~English~ ~english~ ~~"),
            "");
  // Without a chosen language "%s" stays as written.
  int base = static_cast<int>(strings.translations.size());
  // Depths are relative to the tables that remain after the run. The USING file is loaded once at
  // level 1 and stays for all sources, while each source's AUTO_TRA file appears at level 2, so
  // the table of the previous source must have been removed before the next is loaded.
  auto d = [&](int k) { return " depth " + std::to_string(base + k); };
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "tra mymod/%s/setup.tra" + d(1), "tra mymod/%s/auto/one.TRA" + d(2),
                         "d mymod/d/one.d", "tra mymod/%s/auto/two.TRA" + d(2),
                         "baf mymod/d/two.baf backed up", "tra mymod/%s/auto/x.TRA" + d(2),
                         "baf mymod/x.BAF backed up", "process override"}));
  // The 2 counts the arguments of COMPILE, a directory and a file, not the three sources found
  // through them.
  EXPECT_EQ(console,
            "Compiling 2 dialogues/scripts ...\nProcessing 2 dialogues/scripts ...\n");
}

TEST_F(TpActionsTest, CompileUsesTheLanguageDirectory) {
  dir.write("mymod/setup.tp2", "BACKUP ~b~ AUTHOR ~me~ AUTO_TRA ~tra/%s~ BEGIN ~c~ "
                               "COMPILE ~a.d~ USING ~%s/x%s.tra~");
  tp = Tp::read_tp2_file("mymod/setup.tp2", nullptr);
  Tp::ActionContext ctx = context();
  // The language has to be set on the context before the action runs, so this test cannot use
  // run(), which builds its own. The directory name "german" replaces each %s, not the display
  // name.
  ctx.language = Tp::Tp2Language{"Deutsch", "german", {}};
  printed.take();
  Tp::run_action(ctx, tp.components[0].actions[0]);
  printed.take();
  // Two translation files, the D file and the final processing. The size is asserted first because
  // the lines below index into the list.
  ASSERT_EQ(calls().size(), 4u);
  // Cut short before the depth, which is not of interest here: 21 characters reach into the
  // extension.
  EXPECT_EQ(calls()[0].substr(0, 21), "tra german/xgerman.tr");
  EXPECT_EQ(calls()[1].substr(0, 23), "tra tra/german/a.TRA de");
}

TEST_F(TpActionsTest, UninstallAsksTheEngine) {
  // Three outcomes in turn: a component that is not installed is only noted in the log, an
  // installed one is removed quietly, and an engine that reports no success turns into a failure
  // naming the component.
  EXPECT_EQ(run("UNINSTALL ~other.tp2~ ~1~"), "");
  EXPECT_NE(log().find("other.tp2 component #1 not present, good.\n"), std::string::npos);
  installed = {"other.tp2 1"};
  EXPECT_EQ(run("UNINSTALL ~other.tp2~ ~1~"), "");
  uninstall_works = false;
  EXPECT_EQ(run("UNINSTALL ~other.tp2~ ~1~"),
            "Failure(\"unable to uninstall other.tp2 component #1\")");
}

TEST_F(TpActionsTest, CopyRandomShufflesTheContentsAmongTheFiles) {
  EXPECT_EQ(run("RANDOM_SEED ~7~ COPY_RANDOM ~sw1h01.itm~ ~sw1h02.itm~ ~CLASWEAP.2DA~"), "");
  // Compared as multisets because the deal is random but no content may be lost or doubled. The
  // CLASWEAP bytes keep their blank lines and LF ends, so this action copies them raw, unlike
  // APPEND.
  std::multiset<std::string> written{dir.read("override/sw1h01.itm"),
                                     dir.read("override/sw1h02.itm"),
                                     dir.read("override/CLASWEAP.2DA")};
  std::multiset<std::string> originals{kSword1, "overridden two",
                                       "2DA V1.0\n\n*\nA B\n\n\nROW1 1 1\n"};
  EXPECT_EQ(written, originals);
  EXPECT_EQ(console, "Randomizing 3 file(s) ...\n");
  // The same seed deals the same way.
  std::string first = dir.read("override/sw1h01.itm");
  // The generator is not reset between rounds, so getting the same first file each time depends on
  // RANDOM_SEED alone.
  for (int i = 0; i < 3; ++i) {
    SetUp();
    EXPECT_EQ(run("RANDOM_SEED ~7~ COPY_RANDOM ~sw1h01.itm~ ~sw1h02.itm~ ~CLASWEAP.2DA~"), "");
    EXPECT_EQ(dir.read("override/sw1h01.itm"), first);
  }
}

}  // namespace
