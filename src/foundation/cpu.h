// CPU: which wider vector instructions the processor and the system offer, asked
// once. The show is built for plain x86-64 and takes the wider forms of its
// image passes only where these say yes; the environment variable VELK_NO_WIDE
// makes both say no, so that the tests can check the other forms on any machine.
#pragma once

// True when AVX2 may be used.
bool CPUHasAVX2();
// True when the AVX-512 foundation and byte instructions may be used.
bool CPUHasAVX512BW();
