// WEBCLOCK: the browser build's clock, in place of the SDL timer calls. Real time
// comes from the page's monotonic clock and a delay sleeps by handing control back
// to the browser. The page's test mode runs a virtual clock instead, moved only by
// SDL_Delay as the capture tool's is, so that its frames and keys fall exactly where
// the capture's do and the show runs as fast as the browser draws.
#pragma once

#include <cstdint>

// Switches to the virtual clock, at time 0; call before the show starts.
void WEBClockUseVirtual();
// True while the virtual clock runs.
bool WEBClockIsVirtual();
// Called after every shown frame: lets the browser paint and handle its events when
// the show has not slept since the previous frame (running late, or on the virtual
// clock), so the page never stops answering.
void WEBClockFrameShown();
