// The tools' key names (the key table's keys and some that do nothing), the scene
// names and the key script reader.

#include "keys.h"

#include <array>
#include <iterator>

#include "headless/headless.h"
#include "show/controls.h"

namespace {

// Keys that do nothing, pressed by key storms to show that they act on nothing:
// function and keypad keys whose low byte matches a command key's code, digits
// without a command, an arrow and a modifier.
constexpr KeyName NothingKeys[] = {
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

// A command key of the key table as a script presses it: its code is its SDL symbol.
constexpr KeyName commandKey(const KeyBinding& key) {
  return {key.name, static_cast<SDLKey>(key.code), key.shift ? KMOD_LSHIFT : KMOD_NONE,
          key.command == KeyCommand::Quit ? KeyRole::Quit : KeyRole::Command};
}

// Every key of the key table, in its order, then the keys that do nothing. The order
// is part of what the tools print: key storms are drawn from this list in this order.
constexpr auto Keys = [] {
  std::array<KeyName, std::size(KeyBindings) + std::size(NothingKeys)> keys{};
  size_t at = 0;
  for (const KeyBinding& key : KeyBindings) keys[at++] = commandKey(key);
  for (const KeyName& key : NothingKeys) keys[at++] = key;
  return keys;
}();

// A key that does nothing stays out of the key table, by its name and by the code the
// show reads from it (symbols above a byte reach the show as no key at all).
constexpr bool apartFromTheTable() {
  for (const KeyName& nothing : NothingKeys) {
    const int symbol = nothing.symbol;
    if (symbol <= 0xFF && KeyCommandOf(static_cast<uint8_t>(symbol)) != KeyCommand::None) return false;
    for (const KeyBinding& key : KeyBindings) {
      if (std::string_view(key.name) == nothing.name) return false;
    }
  }
  return true;
}
static_assert(apartFromTheTable(), "a key that does nothing is a key of the key table");

static_assert(std::size(SceneNames) == static_cast<size_t>(DemoScene::Curves) + 1,
              "a scene name for every scene of the cycle");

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
