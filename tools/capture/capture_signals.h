// The capture's process set-up before anything else runs: the quit signals (SIGINT,
// SIGTERM, SIGHUP) caught into OUTFILEQuit, with a watchdog that keeps any blocked
// write from outlasting a quit by more than a moment, and the standard descriptors
// held open so that no file the capture opens takes their place.
#pragma once

// Catches the quit signals that were not ignored at start (under nohup, or in the
// background of a shell without job control, an ignored signal stays ignored). The
// first one sets OUTFILEQuit and starts a one-second alarm that repeats: each alarm
// interrupts a write that no reader takes, which then fails, so the capture ends.
void CaptureCatchQuitSignals();
// Gives a closed standard input, output or error a placeholder that fails every use
// as the closed descriptor would (EBADF), so that an output opened later cannot
// become descriptor 0, 1 or 2 and take messages or another stream's bytes, and a
// child gets all three.
void CaptureHoldStandardDescriptors();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* CaptureSignalName(int signal);
