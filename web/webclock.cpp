// WEBCLOCK: SDL_GetTicks and SDL_Delay of the browser build. On the real clock a
// delay is a sleep that returns control to the browser; on the virtual clock it
// moves the time on at once, tells the page which span of time passed (the test
// mode takes its frames and presses its keys there) and yields only now and then.
// The real clock is the page's: it stands still while the page holds the show (a
// hidden tab), and a delay that ends in a hold waits for the page to let go.

#include "web/webclock.h"

#include <SDL.h>
#include <emscripten.h>

namespace {

constexpr double yieldInterval = 16.0;  // real milliseconds of work between two yields

bool virtualClock = false;
uint32_t virtualNow = 0;
double started = 0;     // real milliseconds at the first tick asked
double lastYield = 0;   // real milliseconds at the last return to the browser
bool sleptSinceShown = true;

// Returns to the browser for one turn of its event loop, without a timer's delay.
EM_ASYNC_JS(void, webYield, (), {
  await new Promise(resolve => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
});

// The page's clock in milliseconds, which stands still while the page holds the show.
EM_JS(double, webLiveNow, (), {
  return Module.velk && Module.velk.liveNow ? Module.velk.liveNow() : performance.now();
});

// Whether the page holds the show, and the wait until it lets go.
EM_JS(bool, webHeld, (), {
  return Boolean(Module.velk && Module.velk.held && Module.velk.held());
});
EM_ASYNC_JS(void, webWaitLive, (), {
  await Module.velk.whenLive();
});

// Tells the page that virtual time moves from `from` to `to` milliseconds.
EM_JS(void, webTimePasses, (uint32_t from, uint32_t to), {
  if (Module.velk && Module.velk.onTime) Module.velk.onTime(from >>> 0, to >>> 0);
});

void yieldNow() {
  webYield();
  lastYield = emscripten_get_now();
}

}  // namespace

void WEBClockUseVirtual() {
  virtualClock = true;
  virtualNow = 0;
}

bool WEBClockIsVirtual() { return virtualClock; }

void WEBClockFrameShown() {
  const bool late = !virtualClock && !sleptSinceShown;
  sleptSinceShown = false;
  if (late || emscripten_get_now() - lastYield >= yieldInterval) yieldNow();
}

// The milliseconds since the first call, wrapping as SDL's do.
extern "C" Uint32 SDL_GetTicks(void) {
  if (virtualClock) return virtualNow;
  const double now = webLiveNow();
  if (started == 0) started = now;
  return static_cast<Uint32>(static_cast<uint64_t>(now - started));
}

// Sleeps ms milliseconds: the browser runs meanwhile. On the virtual clock the time
// moves on at once.
extern "C" void SDL_Delay(Uint32 ms) {
  if (virtualClock) {
    if (ms == 0) return;
    webTimePasses(virtualNow, virtualNow + ms);
    virtualNow += ms;
    // A wait for the page is a return to the browser too, so no yield follows it.
    if (webHeld()) {
      webWaitLive();
      lastYield = emscripten_get_now();
    } else if (emscripten_get_now() - lastYield >= yieldInterval) {
      yieldNow();
    }
    return;
  }
  sleptSinceShown = true;
  emscripten_sleep(ms);
  if (webHeld()) webWaitLive();
  lastYield = emscripten_get_now();
}
