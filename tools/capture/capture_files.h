// Helpers the capture's writers share: owned copies of paths, and removal of what a
// failed run wrote.
#pragma once

#include <cstdio>

// A heap copy of a string, freed with std::free; null when memory runs out.
char* CaptureCopyString(const char* text);
// Whether an output's name is "-", standard output.
bool CaptureIsStdout(const char* path);
// Whether the stream cannot seek back to where it started: a pipe, FIFO or terminal,
// a file opened to append, or one whose writing began past its start.
bool CaptureCannotSeek(std::FILE* file);
// Removes a file this run wrote, never standard output ("-"), a device or anything
// else that is not a regular file (an output may well have been /dev/stdout).
void CaptureRemoveFile(const char* path);
// Whether two output paths name one file: the same device and inode where both
// exist, else the same normalised absolute path once links in it are followed. A
// shared character device (such as /dev/null) does not count: nothing is mixed there.
// "-" stands for standard output and is compared as what it is open on.
bool CaptureSameFile(const char* a, const char* b);
