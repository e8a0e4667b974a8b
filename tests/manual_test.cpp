// The manual page against the programs: every option that a tool's --help lists is
// described in the page, and --version gives the project's version.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

// The standard output of a command.
std::string output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (pipe == nullptr) return text;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) text.append(chunk, got);
  return text;
}

// The long options a --help text lists at the start of its lines.
std::set<std::string> helpOptions(const std::string& help) {
  std::set<std::string> options;
  const std::regex option(R"((?:^|\n) +(--[a-z][a-z-]*))");
  for (std::sregex_iterator at(help.begin(), help.end(), option), end; at != end; ++at) {
    options.insert((*at)[1]);
  }
  return options;
}

TEST(Manual, DescribesEveryOptionOfTheToolsHelp) {
  std::ifstream in(VELK_SOURCE_DIR "/packaging/velk7130.6");
  const std::string page(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(page.empty());
  for (const char* tool : {VELK_CAPTURE, VELK_SHEET}) {
    SCOPED_TRACE(tool);
    const std::set<std::string> options = helpOptions(output(std::string("'") + tool + "' --help"));
    EXPECT_GE(options.size(), 2u);
    for (const std::string& name : options) {
      std::string escaped;  // the page writes every '-' as "\-"
      for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      const bool described = page.find(".B " + escaped + "\n") != std::string::npos ||
                             page.find(".BI " + escaped + " ") != std::string::npos;
      EXPECT_TRUE(described)
          << name << " is not described in packaging/velk7130.6";
    }
  }
}

TEST(Manual, VersionIsTheProjects) {
  EXPECT_EQ(output("'" VELK_CAPTURE "' --version"), "velk7130-capture " VELK_VERSION "\n");
  EXPECT_EQ(output("'" VELK_SHEET "' --version"), "velk7130-sheet " VELK_VERSION "\n");
}

}  // namespace
