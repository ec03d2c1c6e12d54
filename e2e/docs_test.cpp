// Every message the player documentation lists is one the tool prints: each
// documented line must be a line of a string literal of the tool's source.
// Every document the README and the docs link to exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::filesystem::path sourceDir = e2e::hostPath(ARMSMITH_SOURCE_DIR);

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of every string literal in `source`, adjacent literals joined
// and escapes undone.
void addLiteralLines(const std::string& source, std::set<std::string>& lines) {
  std::string literal;
  bool inLiteral = false;
  std::size_t index = 0;
  const auto flush = [&]() {
    std::istringstream split(literal);
    for (std::string line; std::getline(split, line);) lines.insert(line);
    literal.clear();
  };
  while (index < source.size()) {
    const char character = source[index];
    if (!inLiteral && character == '/' && index + 1 < source.size() && source[index + 1] == '/') {
      index = source.find('\n', index);
      if (index == std::string::npos) break;
      continue;
    }
    if (!inLiteral && character == '\'') {
      index += source[index + 1] == '\\' ? 4 : 3;
      continue;
    }
    if (character == '"') {
      inLiteral = !inLiteral;
      ++index;
      continue;
    }
    if (inLiteral) {
      if (character == '\\') {
        const char escaped = source[index + 1];
        literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        index += 2;
      } else {
        literal += character;
        ++index;
      }
      continue;
    }
    if (character != ' ' && character != '\n' && character != '\r' && character != '\t' && !literal.empty()) flush();
    ++index;
  }
  flush();
}

TEST(Documentation, EveryListedMessageIsOneTheToolPrints) {
  std::set<std::string> printed;
  for (const char* folder :
       {"driver", "modes", "game", "catalogue", "stores", "backup", "recovery", "statsfile", "statsfile/workbook",
        "platform"}) {
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir / folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_test") != std::string::npos || entry.path().extension() != ".cpp") continue;
      addLiteralLines(readFile(entry.path()), printed);
    }
  }
  const std::string doc = readFile(sourceDir / "docs" / "stats-file.md");
  const std::size_t messages = doc.find("\n## Messages");
  ASSERT_NE(messages, std::string::npos);
  std::istringstream rows(doc.substr(messages));
  int checked = 0;
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind("| `", 0) != 0) continue;
    std::string message = row.substr(3, row.find("` |") - 3);
    for (std::size_t at = message.find("\\|"); at != std::string::npos; at = message.find("\\|")) message.erase(at, 1);
    EXPECT_EQ(printed.count(message), 1u) << "documented but never printed: " << message;
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

// The targets of the Markdown links `[text](target)` in `doc` that are files
// of the repository: no web address, no anchor within the same page.
std::vector<std::string> linkedFiles(const std::string& doc) {
  std::vector<std::string> targets;
  for (std::size_t at = doc.find("]("); at != std::string::npos; at = doc.find("](", at + 2)) {
    const std::size_t end = doc.find(')', at + 2);
    if (end == std::string::npos) break;
    std::string target = doc.substr(at + 2, end - at - 2);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.find("://") != std::string::npos) continue;
    targets.push_back(target);
  }
  return targets;
}

TEST(Documentation, EveryLinkedDocumentExists) {
  std::vector<std::filesystem::path> docs = {sourceDir / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir / "docs")) {
    if (entry.path().extension() == ".md") docs.push_back(entry.path());
  }
  int links = 0;
  for (const auto& doc : docs) {
    for (const std::string& target : linkedFiles(readFile(doc))) {
      EXPECT_TRUE(std::filesystem::is_regular_file(doc.parent_path() / target))
          << doc.filename().string() << " links to a missing document: " << target;
      ++links;
    }
  }
  // The README leads to the documents that say what it leaves out.
  const std::vector<std::string> readmeLinks = linkedFiles(readFile(sourceDir / "README.md"));
  for (const char* document : {"docs/safety.md", "docs/windows.md", "docs/architecture.md", "docs/command-line.md",
                               "docs/building.md", "docs/stats-file.md", "docs/spreadsheets.md", "LICENSE"}) {
    EXPECT_NE(std::find(readmeLinks.begin(), readmeLinks.end(), document), readmeLinks.end())
        << "the README does not link to " << document;
  }
  EXPECT_GT(links, 10);
}

// The manual page renders without a warning and covers the modes, the
// options, the files, the backup and the exit status.
TEST(Documentation, TheManualPageRendersAndCoversTheCommand) {
#if defined(_WIN32)
  GTEST_SKIP() << "man is a program of Linux";
#else
  if (e2e::runCommand("command -v man >/dev/null") != 0) GTEST_SKIP() << "man is not installed";
  const std::filesystem::path rendered = std::filesystem::temp_directory_path() / "armsmith-manual.txt";
  const std::filesystem::path warnings = std::filesystem::temp_directory_path() / "armsmith-manual-warnings.txt";
  ASSERT_EQ(e2e::runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " +
                            e2e::quoted((sourceDir / "packaging" / "armsmith.1").string()) + " >" +
                            e2e::quoted(rendered.string()) + " 2>" + e2e::quoted(warnings.string())),
            0);
  const std::string page = readFile(rendered);
  EXPECT_EQ(readFile(warnings), "");
  for (const char* part : {"NAME\n", "SYNOPSIS\n", "MODES\n", "OPTIONS\n", "FILES\n", "BACKUP\n", "EXIT STATUS\n",
                           "\n       make ", "\n       check ", "\n       patch ", "\n       restore\n",
                           "\n       changes\n", "--version", "armsmith-backup/", "armsmith-journal.txt"}) {
    EXPECT_NE(page.find(part), std::string::npos) << "the manual page lacks " << part << "\n" << page;
  }
  std::filesystem::remove(rendered);
  std::filesystem::remove(warnings);
#endif
}

// The README is a front door: short, with the one test command and the
// Windows install that needs no Command Prompt.
TEST(Documentation, TheReadmeIsShortAndKeepsItsCommands) {
  const std::string readme = readFile(sourceDir / "README.md");
  EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 150);
  EXPECT_NE(readme.find("\ncmake --workflow --preset test "), std::string::npos);
  EXPECT_NE(readme.find("No Command Prompt is needed"), std::string::npos);
  EXPECT_EQ(readme.find("open a Command Prompt"), std::string::npos);
}

}  // namespace
