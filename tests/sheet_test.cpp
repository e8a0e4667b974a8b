// velk7130-sheet's command line: the sheet, --help and --version, and the arguments
// it refuses without making a file.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "scratch.h"

namespace {

namespace fs = std::filesystem;

class Sheet : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // Runs the sheet tool in the directory; its status, with its standard output in `out`.
  int run(const std::string& args, std::string* out) const {
    // The output goes beside the directory, so that it is no file of the run, and is
    // named after it, so that suites running side by side do not share it.
    const std::string captured = dir.string() + ".out";
    const int raw = std::system(("cd '" + dir.string() + "' && '" VELK_SHEET "' " + args +
                                 " >'" + captured + "' 2>/dev/null").c_str());
    *out = fixtures::readFile(captured);
    fs::remove(captured);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  size_t files() const {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  fixtures::ScratchDir scratch{"sheet"};
  fs::path dir = scratch.path;
};

TEST_F(Sheet, WritesTheSheetAndAnswersHelpWithoutAFile) {
  std::string out;
  EXPECT_EQ(run("--help", &out), 0);
  EXPECT_NE(out.find("Usage: velk7130-sheet OUT.png"), std::string::npos) << out;
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(run("-- -sheet.png", &out), 0);
  EXPECT_GT(fs::file_size(dir / "-sheet.png"), 1000u);
}

TEST_F(Sheet, AnOutputThatCannotTakeTheSheetIsKeptAndNamed) {
  // A full device node (as /dev/full is), which only root can make here.
  if (std::system(("mknod '" + (dir / "full").string() + "' c 1 7 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot make a device node here (not root)";
  }
  const std::string err = dir.string() + ".err";
  const int raw = std::system(("cd '" + dir.string() + "' && '" VELK_SHEET "' full 2>'" + err +
                               "'").c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  EXPECT_EQ(fixtures::readFile(err), "velk7130-sheet: cannot write full: No space left on device\n");
  fs::remove(err);
  EXPECT_TRUE(fs::is_character_file(dir / "full"));
}

TEST_F(Sheet, BadArgumentsExitTwoAndMakeNoFile) {
  for (const char* args : {"", "-x", "--output=a.png", "a.png b.png"}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(run(args, &out), 2);
    EXPECT_EQ(files(), 0u);
  }
}

}  // namespace
