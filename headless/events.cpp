// The headless event queue: scripted key presses and quit requests, delivered in
// time order as the virtual clock reaches them, and events pushed for delivery now.

#include <algorithm>

#include "headless/state.h"

namespace headless {
namespace {

bool isDue(size_t i) { return state.clock >= state.events[i].at; }

// Inserts events behind every waiting one due no later than `at`.
void insertTimed(uint64_t at, const SDL_Event* events, const bool* afterPress, int count) {
  size_t i = state.events.size();
  while (i > state.head && state.events[i - 1].at > at) --i;
  for (int k = 0; k < count; ++k) {
    state.events.insert(state.events.begin() + static_cast<std::ptrdiff_t>(i + k),
                        Pending{events[k], at, afterPress[k]});
  }
}

// Holds the release at index i until the clock moves past its press. It waits
// behind every event due now and every release already held, so that keys due at
// the same time are all pressed in one drain and released in the order pressed.
void holdRelease(size_t i) {
  const uint64_t later = state.clock + 1;
  size_t j = i + 1;
  while (j < state.events.size() &&
         (isDue(j) || (state.events[j].afterPress && state.events[j].at == later))) {
    ++j;
  }
  const auto begin = state.events.begin();
  std::rotate(begin + static_cast<std::ptrdiff_t>(i), begin + static_cast<std::ptrdiff_t>(i + 1),
              begin + static_cast<std::ptrdiff_t>(j));
  state.events[j - 1].at = later;
}

SDL_Event keyEvent(Uint8 type, SDLKey symbol, SDLMod modifiers) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = symbol;
  event.key.keysym.mod = modifiers;
  event.key.keysym.unicode = 0;
  return event;
}

}  // namespace
}  // namespace headless

using namespace headless;

void HEADLESSQueueKey(uint32_t at, SDLKey symbol, SDLMod modifiers) {
  const SDL_Event events[2] = {keyEvent(SDL_KEYDOWN, symbol, modifiers),
                               keyEvent(SDL_KEYUP, symbol, modifiers)};
  const bool afterPress[2] = {false, true};
  insertTimed(at, events, afterPress, 2);
}

void HEADLESSQueueQuit(uint32_t at) {
  SDL_Event event{};
  event.type = SDL_QUIT;
  const bool afterPress = false;
  insertTimed(at, &event, &afterPress, 1);
}

// Hands out the events that are due, in queue order; delivering a key-down starts
// the hold of its key-up.
int SDL_PollEvent(SDL_Event* event) {
  if (state.head >= state.events.size() || !isDue(state.head)) return 0;
  if (event == nullptr) return 1;
  *event = state.events[state.head].event;
  const bool press = !state.events[state.head].afterPress;
  ++state.head;
  if (press && state.head < state.events.size() && state.events[state.head].afterPress &&
      isDue(state.head)) {
    holdRelease(state.head);
  }
  if (state.head == state.events.size()) {
    state.events.clear();
    state.head = 0;
  }
  return 1;
}

// Queues the event for delivery now, behind the events already due (a release
// that will be held after its press counts as not due).
int SDL_PushEvent(SDL_Event* event) {
  if (event == nullptr) return failStatus("push of a null event");
  size_t i = state.head;
  while (i < state.events.size() && isDue(i) && !state.events[i].afterPress) ++i;
  state.events.insert(state.events.begin() + static_cast<std::ptrdiff_t>(i),
                      Pending{*event, state.clock, false});
  return 0;
}
