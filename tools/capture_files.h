// Helpers the capture's writers share: owned copies of paths, and removal of what a
// failed run wrote.
#pragma once

// A heap copy of a string, freed with std::free; null when memory runs out.
char* CaptureCopyString(const char* text);
// Removes a file this run wrote, never a device or anything else that is not a
// regular file (an output may well have been /dev/stdout).
void CaptureRemoveFile(const char* path);
