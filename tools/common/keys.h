// The words the tools share with the people who script them: the keys a script may
// press and what each does, the FRAME:KEY script, the scene names, and the strict
// whole numbers they are written in. The capture tool and the soak both read them
// here, and the capture tool lists the keys for scripts that write key storms.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "show/demo.h"

// What pressing a key does to the show.
enum class KeyRole { Quit, Command, Nothing };

// A key a script may press, by the name the script gives it.
struct KeyName {
  const char* name;
  SDLKey symbol;
  SDLMod modifiers;
  KeyRole role;
};

// One scripted key at an output frame; a null key is the window's close request.
struct ScriptedKey {
  int64_t frame;
  const KeyName* key;
};

// The script's name of the window's close request.
constexpr const char* KEYSQuitName = "quit";

// Every key a script may press: the quit keys, the command keys, then keys that do
// nothing; the close request is not among them.
std::span<const KeyName> KEYSNames();
// The key of a name, or null.
const KeyName* KEYSNamed(std::string_view name);
// Writes one "NAME ROLE" line per key (role quit, command or none), the close request
// last; false when the output failed.
bool KEYSList(std::FILE* out);

// Reads a whole decimal number of digits only (no sign, space, base or exponent) no
// larger than `high`; false for anything else.
bool KEYSReadWhole(std::string_view text, int64_t high, int64_t& value);
// Reads comma-separated FRAME:KEY presses with frames below `frames`, in the order
// given; false with the fault in `problem` (one phrase, no option name).
bool KEYSParseScript(std::string_view text, int64_t frames, std::vector<ScriptedKey>& keys,
                     std::string& problem);
// Queues every press (down, and up once the clock moves) and close request of the
// script on the headless back end, at its frame times `period` milliseconds.
void KEYSQueueScript(std::span<const ScriptedKey> keys, uint32_t period);

// The name of a scene, "?" for none.
const char* KEYSSceneName(DemoScene scene);
// The scene of a name; false when there is none.
bool KEYSSceneNamed(std::string_view name, DemoScene& scene);
// The scene names in cycle order, comma-separated.
const char* KEYSSceneList();
