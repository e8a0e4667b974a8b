// The frame tail every scene runs after drawing its own objects: pacing and the
// readout, the title letters, the post effects and the showing, the music feed and
// the key poll.
#pragma once

// Paces the frame and draws the optional frame-rate readout.
void DemoFrameRate();
// Draws the four title letters bouncing at the bottom right.
void DemoTitle();
// Now and then draws the title letters at a random place (words scene).
void DemoTitleFlash();
// Applies the post effects, shows the picture, then fades or clears the frame image.
void DemoPresent();
// Steps the music and keeps its loop queued.
void DemoFeedMusic();
// Polls the keyboard and applies every key pressed since the last poll, in order.
void DemoKeyPoll();
// Runs the whole tail, with DemoTitleFlash in place of DemoTitle when flashTitle;
// returns true when Space asked to leave the scene.
bool DemoFrameTail(bool flashTitle);
