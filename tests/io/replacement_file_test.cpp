#include "io/replacement_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "test_support.hpp"

namespace {

std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacementFileTest, WritesBesideTheTargetInItsDirectoryAndRenamesOnCommit) {
  ScratchDir dir;
  write_file("out/report.json", "earlier");
  auto created = ReplacementFile::create("out/report.json");
  ASSERT_TRUE(std::holds_alternative<ReplacementFile>(created));
  ReplacementFile& file = std::get<ReplacementFile>(created);
  file.write("new ");
  file.write("content");
  // Until the commit, the earlier file stands, and the temporary file is hidden beside it.
  EXPECT_EQ(read_file("out/report.json"), "earlier");
  const std::vector<std::string> during = names_in("out");
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during[0].starts_with(".report.json.tmp-")) << during[0];
  EXPECT_EQ(names_in("."), std::vector<std::string>{"out"});
  EXPECT_EQ(file.commit(), std::nullopt);
  EXPECT_EQ(read_file("out/report.json"), "new content");
  EXPECT_EQ(names_in("out"), std::vector<std::string>{"report.json"});
}

TEST(ReplacementFileTest, FailureLeavesTheEarlierFileAndNoTemporaryFile) {
  ScratchDir dir;
  // No such directory: nothing can be created.
  const auto missing = ReplacementFile::create("missing/report.json");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");

  // A directory in the way: the rename fails, the temporary file goes.
  std::filesystem::create_directories("out/report.json");
  {
    auto created = ReplacementFile::create("out/report.json");
    ASSERT_TRUE(std::holds_alternative<ReplacementFile>(created));
    std::get<ReplacementFile>(created).write("content");
    EXPECT_EQ(std::get<ReplacementFile>(created).commit(), "Is a directory");
  }
  EXPECT_EQ(names_in("out"), std::vector<std::string>{"report.json"});

  // A file that is never committed is removed with its object.
  write_file("out/other.json", "earlier");
  {
    auto created = ReplacementFile::create("out/other.json");
    ASSERT_TRUE(std::holds_alternative<ReplacementFile>(created));
    std::get<ReplacementFile>(created).write("dropped");
  }
  EXPECT_EQ(read_file("out/other.json"), "earlier");
  EXPECT_EQ(names_in("out"), (std::vector<std::string>{"other.json", "report.json"}));
}

}  // namespace
