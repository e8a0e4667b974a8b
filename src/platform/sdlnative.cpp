// SDLNATIVE: the X server and the sound and Wayland libraries as the native show
// programs meet them under SDL. Their functions are looked up at run time, never
// linked: Xlib's and SDL 2's only once SDL has loaded them, so a program on another
// video driver is left alone; the sound and Wayland libraries are loaded just ahead
// of SDL's own loading of them, to reach their message handlers.

#include "platform/sdlnative.h"

#include <cstdarg>
#include <cstdlib>

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The library when it is loaded already, else null: nothing is loaded here.
void* loaded(const char* name) { return dlopen(name, RTLD_LAZY | RTLD_NOLOAD); }

template <typename Function>
Function lookUp(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// Says the display is lost and leaves at once, running no exit handler: those would
// shut SDL down, which then waits on the dead connection for ever.
[[noreturn]] void leaveLost() {
  static const char line[] = "velk7130: lost the display\n";
  ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
  (void)written;
  _exit(1);
}

// Xlib's own handler for a lost connection calls exit; this one is Xlib's last call.
int onLostConnection(Display*) { leaveLost(); }

XErrorHandler earlierHandler = nullptr;

// A window or drawable that no longer exists is the program's own window destroyed
// under it (SDL draws into no other, and asks about others under handlers of its
// own): nothing is left to show in. Any other error goes on to the handler found
// installed (SDL's, then Xlib's, which print it and end the program as before).
int onError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) leaveLost();
  return earlierHandler != nullptr ? earlierHandler(display, error) : 0;
}

// Prints nothing: the sound library's error handler while SDL opens the device.
void silent(const char*, int, const char*, int, const char*, ...) {}

void* alsa = nullptr;  // the sound library, held from its first use

// Prints nothing: the Wayland library's log handler when no Wayland display is named.
void silentLog(const char*, va_list) {}

// The SDL 1.2 implementation over SDL 2 scales the picture to fit the screen by any
// factor, which leaves some rows and columns of pixels wider than others; scaled by
// the largest whole number that fits, every pixel shows as the same square.
void scaleByWholeNumbers() {
  void* sdl2 = loaded("libSDL2-2.0.so.0");
  if (sdl2 == nullptr) return;
  auto window = lookUp<void* (*)()>(RTLD_DEFAULT, "SDL12COMPAT_GetWindow");
  auto renderer = lookUp<void* (*)(void*)>(sdl2, "SDL_GetRenderer");
  auto wholeNumbers = lookUp<int (*)(void*, int)>(sdl2, "SDL_RenderSetIntegerScale");
  dlclose(sdl2);  // the SDL 1.2 library's own reference keeps it loaded
  if (window == nullptr || renderer == nullptr || wholeNumbers == nullptr) return;
  if (void* drawing = renderer(window())) wholeNumbers(drawing, 1);
}

}  // namespace

void SDLNATIVECatchLostDisplay() {
  void* xlib = loaded("libX11.so.6");
  if (xlib == nullptr) return;
  auto setIOHandler = lookUp<decltype(&XSetIOErrorHandler)>(xlib, "XSetIOErrorHandler");
  auto setHandler = lookUp<decltype(&XSetErrorHandler)>(xlib, "XSetErrorHandler");
  if (setIOHandler != nullptr) setIOHandler(onLostConnection);
  if (setHandler != nullptr) {
    const XErrorHandler found = setHandler(onError);
    if (found != onError) earlierHandler = found;
  }
  dlclose(xlib);  // SDL's own reference keeps the library loaded
}


// A window manager holds the root window's substructure redirect, and it answers
// SDL's request for full screen. Without one the window keeps the size it was made
// with while SDL lays out the screen's size, so only a strip of the picture shows.
// SDL 1.2's own X11 driver makes a full-screen window of its own (fswindow) and
// needs nothing.
void SDLNATIVEFillScreen() {
  scaleByWholeNumbers();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || info.info.x11.fswindow != 0) return;
  void* xlib = loaded("libX11.so.6");
  if (xlib == nullptr) return;
  auto attributes = lookUp<decltype(&XGetWindowAttributes)>(xlib, "XGetWindowAttributes");
  auto moveResize = lookUp<decltype(&XMoveResizeWindow)>(xlib, "XMoveResizeWindow");
  auto flush = lookUp<decltype(&XFlush)>(xlib, "XFlush");
  dlclose(xlib);
  if (attributes == nullptr || moveResize == nullptr || flush == nullptr) return;
  Display* display = info.info.x11.display;
  XWindowAttributes root;
  if (attributes(display, DefaultRootWindow(display), &root) == 0) return;
  if ((root.all_event_masks & SubstructureRedirectMask) != 0) return;
  moveResize(display, info.info.x11.window, 0, 0, static_cast<unsigned>(root.width),
             static_cast<unsigned>(root.height));
  flush(display);
}

// ALSA prints eight lines of its configuration's failures when there is no sound
// card, while SDL tries its driver; SDL goes on to the next driver and the show plays
// silent either way. The library is loaded here (SDL loads the same one) to reach its
// handler before SDL opens the device.
void SDLNATIVEQuietSound(bool quiet) {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (alsa == nullptr) alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (alsa == nullptr) return;
  auto setHandler = lookUp<int (*)(Handler)>(alsa, "snd_lib_error_set_handler");
  if (setHandler != nullptr) setHandler(quiet ? silent : nullptr);
}

void SDLNATIVEQuietWayland() {
  const char* named = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((named != nullptr && named[0] != '\0') || (runtime != nullptr && runtime[0] == '/')) return;
  // Loaded here for good (SDL's probe loads the same library), so the handler stays.
  void* wayland = dlopen("libwayland-client.so.0", RTLD_LAZY);
  if (wayland == nullptr) return;
  auto setHandler = lookUp<void (*)(void (*)(const char*, va_list))>(wayland, "wl_log_set_handler_client");
  if (setHandler != nullptr) setHandler(silentLog);
}
