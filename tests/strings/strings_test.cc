/*
 * Checks how a string source (a literal, a translation reference or a table number) becomes a
 * number in a game's dialog table. Literals are looked up in the text index of the loaded tables,
 * then in the queue of new strings, and are queued under the next free number when neither has
 * them. The fixture's game() builds the five-entry tables and sets that number, so it has to run
 * before anything is resolved. The queue and the stack of translation tables live in the fixture
 * and grow through a test, so later expected numbers depend on the calls before them.
 */
#include "strings/strings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/failure.h"
#include "resources/game_files.h"
#include "resources/load.h"
#include "support/printed.h"

using namespace TestGame;

namespace {

// Keeps everything written to it, in order, so that a test can compare the whole output at once.
struct Collect : Util::Output {
  std::string bytes;
  void write(std::string_view b) override { bytes += b; }
};

struct StringsTest : testing::Test {
  // Each test's strings: one empty translation table and no queue.
  Strings::RunStrings strings;
  // Entries: 0 "Hi", 1 "Same"[S], 2 "Same"[S], 3 "Same"[T], 4 "Bye".
  Load::Game game(bool female = false) {
    TestSupport::Printed messages;
    Load::Game g;
    std::vector<Str> main = {{"Hi"}, {"Same", "S"}, {"Same", "S"}, {"Same", "T"}, {"Bye"}};
    messages.take();
    g.dialog = Tlk::load_tlk("dialog.tlk", tlk_file(main));
    if (female) {
      // The male table is already loaded, so this changes the female one only. Entry 2 then reads
      // "Same" for male and "Sama" for female, while the other entries are equal in both.
      main[2] = {"Sama", "S"};
      g.dialogf = Tlk::load_tlk("dialogf.tlk", tlk_file(main));
    }
    messages.take();
    // Literals are found through this index, so it is built after both tables are in place.
    Tlk::rebuild_text_index(g);
    // New strings are numbered from the end of the table: with five entries the first one queued
    // becomes 5.
    strings.next_number = int(g.dialog.size());
    return g;
  }
};

// The order of the cases matters. "Same" [S] is in entries 1 and 2, and the higher wins. Case and
// sound both count, so "same" [S] is queued as 5 and "Same" without a sound as 6; the second
// "same" [S] finds 5 again. A plain table number such as 77 comes back unchecked, even beyond the
// table. The queue compares female texts too, which keeps "Neu" (7) and "Nouveau" (8) apart.
TEST_F(StringsTest, LiteralsReuseTheHighestIdenticalEntryOrAreQueuedOnce) {
  Load::Game g = game();
  struct Case {
    Strings::StringSource source;
    int number;
  } cases[] = {
      {Strings::local_string("Same", "S"), 2},  {Strings::local_string("Same", "T"), 3},
      {Strings::local_string("same", "S"), 5},  {Strings::local_string("Same", ""), 6},
      {Strings::local_string("same", "S"), 5},  {Strings::tlk_index(77), 77},
      {Strings::local_string("Hi", "", "Ho", ""), 0},  // no female table: the male text decides
      {Strings::local_string("New", "", "Neu", ""), 7},
      {Strings::local_string("New", "", "Nouveau", ""), 8},
  };
  for (const Case& c : cases) EXPECT_EQ(Strings::resolve_string(strings, g, c.source), c.number);
  ASSERT_EQ(strings.queue.size(), 4u);
  EXPECT_EQ(strings.queue[0].text, (Tlk::LocalString{"same", "S", "same", "S"}));
  EXPECT_EQ(strings.queue[3].number, 8);
  EXPECT_EQ(strings.next_number, 9);
}

TEST_F(StringsTest, AFemaleTableMustMatchToo) {
  Load::Game g = game(true);
  // A literal without a female pair stands for the same text in both tables. Entry 2 has "Sama" as
  // its female text, so the match is entry 1 and not the higher one.
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("Same", "S")), 1);
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("Same", "S", "Sama", "S")),
            2);
  // Without a female table this literal gives 0; here entry 0 has "Hi" for both, so the text is
  // queued as 5.
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("Hi", "", "Ho", "")), 5);
}

// A text written alone keeps no female pair of its own; one given equal to the male pair
// is the same text, for equality, for the queue and for the string table alike.
TEST_F(StringsTest, AFemalePairEqualToTheMalePairIsTheTextWrittenAlone) {
  using L = Tlk::LocalString;
  // Equality goes by what the texts say now, not by whether a female pair was once given.
  L changed("A", "", "B", "");
  changed.male_text = "B";  // now says "B" for both
  struct Case {
    L a, b;
    bool same;
  } cases[] = {
      {L("Yo", "S"), L("Yo", "S", "Yo", "S"), true},
      {L("Yo"), L("Yo", "", "Yo", ""), true},
      {L("Yo"), L("Yo", "S"), false},
      {L("Yo"), L("Yo", "", "Yo", "S"), false},
      {L("Yo", "S"), L("Yo", "S", "Yo", ""), false},
      {L("Yo", "S"), L("Yo", "S", "Ya", "S"), false},
      {L("Yo", "", "Ya", ""), L("Yo", "", "Ya", ""), true},
      {L("Yo", "", "Ya", ""), L("Yo", "", "Ya", "X"), false},
      {L("Ya", "", "Yo", ""), L("Yo", "", "Ya", ""), false},
      {changed, L("B"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.male_text + "/" + c.a.female_text() + " vs " + c.b.male_text + "/" +
                 c.b.female_text() + "/" + c.b.female_sound());
    EXPECT_EQ(c.a == c.b, c.same);
    EXPECT_EQ(c.b == c.a, c.same);
    // Queued one after the other (neither is in the table): the second reuses the first
    // exactly when they are equal.
    Strings::clear_new_strings(strings);
    // game() sets the next number back to 5, so the queue has to be emptied first. Otherwise "Yo"
    // and "Yo" [S], left over from earlier cases, could both hold number 5 and look equal.
    Load::Game g = game();
    int first = Strings::resolve_string(strings, g, Strings::Literal(c.a));
    int second = Strings::resolve_string(strings, g, Strings::Literal(c.b));
    EXPECT_EQ(first == second, c.same);
  }
  EXPECT_FALSE(L("Hi", "S", "Hi", "S").has_own_female());
  // Copies keep their own sound and female pair.
  L two("He", "HS", "She", "");
  // The target starts without a sound or a female pair, so the assignment has to bring both over.
  L copy = L("x");
  copy = two;
  EXPECT_EQ(copy, L("He", "HS", "She", ""));
  EXPECT_EQ(L(two).female_text(), "She");
  EXPECT_EQ(L(two).male_sound(), "HS");

  // With a female table: entry 1 holds "Same" [S] in both tables, entry 2 "Sama" as its
  // female text.
  Load::Game g = game(true);
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("Same", "S", "Same", "S")),
            1);
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("Same", "S", "Sama", "S")),
            2);
}

TEST_F(StringsTest, TranslationsResolveThroughTheLatestPairOfTheTopTable) {
  TestSupport::Printed messages;
  Load::Game g = game();
  // @2 leads to @1 and so to 5, which is returned although the table ends at 4. The later pair for
  // @3 replaces "a" with "Bye", which is entry 4.
  Strings::add_translations(
      strings, {{1, Strings::tlk_index(5)}, {2, Strings::tra_ref(1)}, {3, Strings::local_string("a")}});
  Strings::add_translations(strings, {{3, Strings::local_string("Bye")}});
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::tra_ref(2)), 5);
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::tra_ref(3)), 4);
  EXPECT_EQ(Strings::display_text(strings, g, Strings::tra_ref(3)), "Bye");
  EXPECT_EQ(Strings::display_text(strings, g, Strings::tlk_index(3)), "~Same~ [T]");
  EXPECT_EQ(Strings::display_text(strings, g, Strings::tlk_index(9)), "<Invalid Strref 9>");

  // The copy starts with the pairs of the table below it. Adding "Hi" for @3 changes the copy
  // alone, so popping it brings back "Bye".
  Strings::push_copied_translations(strings);
  Strings::add_translations(strings, {{3, Strings::local_string("Hi")}});
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::tra_ref(3)), 0);
  Strings::pop_translations(strings);
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::tra_ref(3)), 4);
  // Only the top table is searched: an empty one hides the pairs beneath it, and @3 is no longer
  // found.
  Strings::push_empty_translations(strings);
  messages.take();
  EXPECT_THROW(Strings::resolve_string(strings, g, Strings::tra_ref(3)), Util::Failure);
  EXPECT_EQ(messages.take(), "ERROR: No translation provided for @3\n");
  // A chain that loops fails instead of running forever.
  Strings::add_translations(strings, {{7, Strings::tra_ref(8)}, {8, Strings::tra_ref(7)}});
  EXPECT_THROW(Strings::resolve_string(strings, g, Strings::tra_ref(7)), Util::Failure);
  EXPECT_THROW(Strings::display_text(strings, g, Strings::tra_ref(7)), Util::Failure);
}

// Numbers far apart, negative, in runs and added again later: each finds the pair added
// last for it, and the listing keeps every pair by number, oldest first.
TEST_F(StringsTest, ManyTranslationNumbersFindTheirLatestPair) {
  std::vector<Strings::TranslationPair> first, again;
  std::vector<int> numbers;
  for (int i = 0; i < 3000; ++i) numbers.push_back(i);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int. None of
  // these seven numbers is divisible by 7, so only numbers from the run get a second pair.
  for (int k : {-5, -2147483647 - 1, 2147483647, 65536, 131072, 1 << 20, 3 << 16})
    numbers.push_back(k);
  for (int k : numbers) first.emplace_back(k, Strings::tlk_index(1));
  for (int k : numbers)
    if (k % 7 == 0) again.emplace_back(k, Strings::tlk_index(2));
  Strings::add_translations(strings, first);
  Strings::add_translations(strings, again);
  for (int k : numbers)
    ASSERT_EQ(Strings::find_translation(strings, k), Strings::tlk_index(k % 7 == 0 ? 2 : 1)) << k;
  EXPECT_FALSE(Strings::find_translation(strings, 3000));
  EXPECT_FALSE(Strings::find_translation(strings, -1));

  std::vector<Strings::TranslationPair> listed = Strings::current_translation_pairs(strings);
  ASSERT_EQ(listed.size(), first.size() + again.size());
  // This compares numbers only; the two checks on number 0 below show that equal numbers stay
  // oldest first. The lowest int and -5 come before them, at 0 and 1.
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  EXPECT_EQ(listed.front(), (Strings::TranslationPair{-2147483647 - 1, Strings::tlk_index(1)}));
  EXPECT_EQ(listed[2], (Strings::TranslationPair{0, Strings::tlk_index(1)}));
  EXPECT_EQ(listed[3], (Strings::TranslationPair{0, Strings::tlk_index(2)}));
}

TEST_F(StringsTest, TestingTranslationsListsOnlyThosePresentAndQueuesTheRest) {
  Load::Game g = game();
  Collect none;
  Strings::test_translations(strings, g, none);
  EXPECT_EQ(none.bytes, "");
  Strings::add_translations(strings, {{1, Strings::local_string("Hi")},
                                      {2, Strings::local_string("Missing")},
                                      {1, Strings::local_string("Bye")},
                                      {4, Strings::tlk_index(3)}});
  Collect out;
  Strings::test_translations(strings, g, out);
  // Unlike resolving, the listing covers both pairs of @1, grouped by number. @2 is not in the
  // table, so it is left out and queued.
  EXPECT_EQ(out.bytes, "@1 is #0\n@1 is #4\n@4 is #3\n");
  EXPECT_EQ(strings.queue.size(), 1u);
}

TEST_F(StringsTest, SettingStringsChangesExistingEntriesOfTheGivenGame) {
  Load::Game g = game(true);
  const Strings::Resolver resolving{g, strings};
  EXPECT_THROW(Strings::set_string(nullptr, 0, Strings::local_string("x")), Util::Failure);
  // A table number as source copies that entry's text and sound into entry 4, in the female table
  // as well.
  Strings::set_string(&resolving, 4, Strings::tlk_index(3));
  EXPECT_EQ(g.dialog[4].text, "Same");
  EXPECT_EQ(g.dialog[4].sound_name, "T");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_TRUE(g.dialogf_modified);
  Strings::set_string(&resolving, 4, Strings::local_string("M", "MS", "F", "FS"));
  EXPECT_EQ(g.dialog[4].text, "M");
  EXPECT_EQ((*g.dialogf)[4].sound_name, "FS");
  EXPECT_EQ(g.dialog[3].text, "Same");
  EXPECT_EQ(g.dialog[4].flags, 1);  // the other fields stay
  // Both the entry to change and a source number must lie within the table, here 0 to 4;
  // resolve_string makes no such demand.
  EXPECT_THROW(Strings::set_string(&resolving, 5, Strings::local_string("x")), Util::Error);
  EXPECT_THROW(Strings::set_string(&resolving, 0, Strings::tlk_index(5)), Util::Error);
  // The index still lists entry 4 under its old text only.
  EXPECT_EQ(Strings::resolve_string(strings, g, Strings::local_string("M", "MS", "F", "FS")), 5);
}

}  // namespace
