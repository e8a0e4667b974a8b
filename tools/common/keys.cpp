// The key and scene tables and the key script reader.

#include "keys.h"

#include <iterator>

#include "headless/headless.h"

namespace {

// Every key with a command, and a few without one. The order is part of what the
// tools print: key storms are drawn from this list in this order.
constexpr KeyName Keys[] = {
    {"escape", SDLK_ESCAPE, KMOD_NONE, KeyRole::Quit},
    {"q", SDLK_q, KMOD_NONE, KeyRole::Quit},
    {"Q", SDLK_q, KMOD_LSHIFT, KeyRole::Quit},
    {"space", SDLK_SPACE, KMOD_NONE, KeyRole::Command},
    {"5", SDLK_5, KMOD_NONE, KeyRole::Command},
    {"6", SDLK_6, KMOD_NONE, KeyRole::Command},
    {"8", SDLK_8, KMOD_NONE, KeyRole::Command},
    {"b", SDLK_b, KMOD_NONE, KeyRole::Command},
    {"g", SDLK_g, KMOD_NONE, KeyRole::Command},
    {"i", SDLK_i, KMOD_NONE, KeyRole::Command},
    {"m", SDLK_m, KMOD_NONE, KeyRole::Command},
    {"r", SDLK_r, KMOD_NONE, KeyRole::Command},
    {"u", SDLK_u, KMOD_NONE, KeyRole::Command},
    {"f2", SDLK_F2, KMOD_NONE, KeyRole::Nothing},
    {"f7", SDLK_F7, KMOD_NONE, KeyRole::Nothing},
    {"kp5", SDLK_KP5, KMOD_NONE, KeyRole::Nothing},
    {"1", SDLK_1, KMOD_NONE, KeyRole::Nothing},
    {"2", SDLK_2, KMOD_NONE, KeyRole::Nothing},
    {"3", SDLK_3, KMOD_NONE, KeyRole::Nothing},
    {"4", SDLK_4, KMOD_NONE, KeyRole::Nothing},
    {"7", SDLK_7, KMOD_NONE, KeyRole::Nothing},
    {"9", SDLK_9, KMOD_NONE, KeyRole::Nothing},
    {"left", SDLK_LEFT, KMOD_NONE, KeyRole::Nothing},
    {"lshift", SDLK_LSHIFT, KMOD_LSHIFT, KeyRole::Nothing},
};

// In the order of DemoScene.
constexpr const char* SceneNames[] = {"words", "objects", "scrollers", "stars", "curves"};

const char* roleName(KeyRole role) {
  switch (role) {
    case KeyRole::Quit: return "quit";
    case KeyRole::Command: return "command";
    case KeyRole::Nothing: return "none";
  }
  return "?";
}

// Reads one FRAME:KEY item.
bool parseItem(std::string_view item, int64_t frames, ScriptedKey& key, std::string& problem) {
  const size_t colon = item.find(':');
  if (colon == std::string_view::npos) {
    problem = "wants FRAME:KEY, not '" + std::string(item) + "'";
    return false;
  }
  const std::string_view frame = item.substr(0, colon);
  const std::string_view name = item.substr(colon + 1);
  if (!KEYSReadWhole(frame, INT64_MAX, key.frame)) {
    problem = "wants a whole frame number before the colon, not '" + std::string(frame) + "'";
    return false;
  }
  if (key.frame >= frames) {
    problem = "frame " + std::string(frame) + " is past the last frame (" +
              std::to_string(frames - 1) + ")";
    return false;
  }
  key.key = KEYSNamed(name);
  if (key.key == nullptr && name != KEYSQuitName) {
    problem = "unknown key '" + std::string(name) + "'";
    return false;
  }
  return true;
}

}  // namespace

std::span<const KeyName> KEYSNames() { return Keys; }

const KeyName* KEYSNamed(std::string_view name) {
  for (const KeyName& key : Keys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

bool KEYSList(std::FILE* out) {
  for (const KeyName& key : Keys) {
    if (std::fprintf(out, "%s %s\n", key.name, roleName(key.role)) < 0) return false;
  }
  return std::fprintf(out, "%s quit\n", KEYSQuitName) >= 0;
}

bool KEYSReadWhole(std::string_view text, int64_t high, int64_t& value) {
  if (text.empty()) return false;
  int64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    if (digit > high || result > (high - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

bool KEYSParseScript(std::string_view text, int64_t frames, std::vector<ScriptedKey>& keys,
                     std::string& problem) {
  for (;;) {
    const size_t comma = text.find(',');
    ScriptedKey key{};
    if (!parseItem(text.substr(0, comma), frames, key, problem)) return false;
    keys.push_back(key);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

void KEYSQueueScript(std::span<const ScriptedKey> keys, uint32_t period) {
  for (const ScriptedKey& key : keys) {
    const auto at = static_cast<uint32_t>(key.frame * period);
    if (key.key == nullptr) {
      HEADLESSQueueQuit(at);
    } else {
      HEADLESSQueueKey(at, key.key->symbol, key.key->modifiers);
    }
  }
}

const char* KEYSSceneName(DemoScene scene) {
  const auto index = static_cast<size_t>(scene);
  return index < std::size(SceneNames) ? SceneNames[index] : "?";
}

bool KEYSSceneNamed(std::string_view name, DemoScene& scene) {
  for (size_t i = 0; i < std::size(SceneNames); ++i) {
    if (name == SceneNames[i]) {
      scene = static_cast<DemoScene>(i);
      return true;
    }
  }
  return false;
}

const char* KEYSSceneList() {
  static const std::string list = [] {
    std::string names;
    for (const char* name : SceneNames) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
  }();
  return list.c_str();
}
