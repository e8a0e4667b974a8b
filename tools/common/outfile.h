// Output files of the tools: opened for writing without ever blocking on a FIFO that
// no program reads, checked before anything is truncated, and removed after a
// failure only when the run made them.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdio>

// Non-zero once a quit signal came: a wait for a FIFO's reader gives up at once.
extern volatile std::sig_atomic_t OUTFILEQuit;

// How long an output that is a FIFO waits for a program to open it for reading.
constexpr int OUTFILEReaderWaitMs = 10000;

// What opening an output found, so that a failure removes only what the run made.
struct OUTFILEMARK {
  bool made;   // a regular file this run created or truncated
  dev_t device;
  ino_t inode;
};

// Opens the path for writing. A new name is created; a regular file is truncated; a
// FIFO waits up to OUTFILEReaderWaitMs for a reader (failing with ENXIO when none
// comes, EINTR at a quit signal); a device is written as it is; a directory fails
// with EISDIR. The descriptor blocks as usual once open. -1 with errno on failure.
int OUTFILEOpen(const char* path, OUTFILEMARK* mark);
// The same as a binary stdio stream; null with errno on failure.
std::FILE* OUTFILEOpenStream(const char* path, OUTFILEMARK* mark);
// Whether the path could be opened for writing, changing nothing: an existing file
// that is not a directory, or a new name in a directory that exists. errno on false.
bool OUTFILECheck(const char* path);
// The reason for a failure of OUTFILEOpen or a write, for a message: strerror's, but
// a FIFO that no program opened is named as such.
const char* OUTFILEReason(int error);
// Removes the file when the mark says this run made it and the path still names it.
void OUTFILERemove(const char* path, const OUTFILEMARK& mark);
