/*
 * Checks the platform layer on a system with xdg-open and no registry: the swapping of slashes,
 * the fixed answers that stand in for registry lookups, and the rewriting of a VIEW command into a
 * shell line. The last test runs such a line through a real shell, with the opener swapped for
 * printf, to see the file name arrive intact.
 */
#include "foundation/platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/paths.h"

namespace {

TEST(ArchTest, SlashConversions) {
  EXPECT_EQ(Platform::to_backslashes("a/b/c"), "a\\b\\c");
  EXPECT_EQ(Platform::to_backslashes("a\\b"), "a\\b");
  EXPECT_EQ(Platform::to_slashes("data\\AREA.bif"), "data/AREA.bif");
  EXPECT_EQ(Platform::to_slashes(""), "");
}

TEST(ArchTest, NoRegistryHere) {
  EXPECT_EQ(Platform::registry_app_path("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BGMain.Exe"), ".");
  std::vector<std::string> paths = Platform::registry_game_paths();
  ASSERT_EQ(paths.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(paths[i], ".");
  EXPECT_EQ(paths[4], "C:\\Program Files\\Black Isle\\BGII - SoA\\");
}

// The name loses its outer blanks and double quotes and becomes one single-quoted word. A single
// quote inside closes the word, adds an escaped quote and reopens it, so it's becomes 'it'\''s'. A
// leading dash gets "./" in front, or the opener would take the name for an option.
TEST(ArchTest, ViewCommandOpensOneQuotedFile) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"VIEW readme.txt", "xdg-open 'readme.txt'"},
      {"view  x.txt ", "xdg-open 'x.txt'"},
      {"ViEw \"my mod.txt\"", "xdg-open 'my mod.txt'"},
      {"VIEW it's;rm -rf x", "xdg-open 'it'\\''s;rm -rf x'"},
      {"VIEW -x", "xdg-open './-x'"},
      {"VIEW", "xdg-open"},
      {"xVIEW a", "xVIEW a"},
      {"ViewerX", "ViewerX"},  // another command, not VIEW
      {"VIE", "VIE"},
      {"copy a b", "copy a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Platform::view_command(c.text), c.want);
  }
}

// The file name reaches the shell as one word whatever it holds, and is found whatever its
// case or separators.
TEST(ArchTest, ViewCommandNameSurvivesTheShell) {
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "zorvu-arch-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  fs::create_directory(templ + "/MyMod");
  std::ofstream(templ + "/MyMod/Read Me $HOME `x`.TXT") << "x";
  std::string old = fs::current_path().string();
  ASSERT_EQ(chdir(templ.c_str()), 0);
  // The command names a relative path, so listings taken before the chdir must not answer for the
  // new current directory.
  Util::forget_directory_listings();
  std::string cmd = Platform::view_command("VIEW mymod\\read me $home `x`.txt");
  ASSERT_EQ(cmd.rfind("xdg-open ", 0), 0u) << cmd;
  // Replaces the 8 characters of "xdg-open". If the shell split the name, printf would reuse %s
  // for each word and the blanks between them would be missing from the output.
  cmd.replace(0, 8, "printf %s");
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  EXPECT_EQ(out, "MyMod/Read Me $HOME `x`.TXT");
  ASSERT_EQ(chdir(old.c_str()), 0);
  Util::forget_directory_listings();
  fs::remove_all(templ);
}

}  // namespace
