// Golden values: a 64-bit FNV-1a hash and the checked-in files of named values it
// is compared with. With VELK_GOLDEN_UPDATE=1 in the environment the tests write
// what they computed into those files instead (scripts/golden.sh --update).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace golden {

// 64-bit FNV-1a over bytes, fed in any number of pieces.
class Hash {
 public:
  void add(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t h = value_;
    for (size_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    value_ = h;
  }
  template <typename T>
  void addValue(const T& value) { add(&value, sizeof value); }
  uint64_t value() const { return value_; }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

inline bool updating() {
  const char* update = std::getenv("VELK_GOLDEN_UPDATE");
  return update != nullptr && std::string(update) == "1";
}

// A file of "KEY VALUE" lines (the value is the rest of the line); '#' starts a comment.
class File {
 public:
  explicit File(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      entries_.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
  }

  // The value checked in for the key, or "(missing)".
  std::string get(const std::string& key) const {
    for (const auto& [k, v] : entries_)
      if (k == key) return v;
    return "(missing)";
  }

  void set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : entries_) {
      if (k == key) {
        v = value;
        return;
      }
    }
    entries_.emplace_back(key, value);
  }

  // Writes every entry back under the header comment; false when writing fails.
  bool save(const std::string& header) const {
    std::ofstream out(path_);
    out << "# " << header << "\n# Regenerate with scripts/golden.sh --update.\n";
    for (const auto& [k, v] : entries_) out << k << ' ' << v << '\n';
    return bool(out.flush());
  }

 private:
  std::string path_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace golden
