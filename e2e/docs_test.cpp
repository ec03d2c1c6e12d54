// Every message the player documentation lists is one the tool prints: each
// documented line must be a line of a string literal of the tool's source.
#include <gtest/gtest.h>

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
       {"driver", "modes", "game", "catalogue", "stores", "backup", "recovery", "statsfile", "platform"}) {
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

}  // namespace
