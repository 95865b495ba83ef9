#pragma once
// I/O access (WeWy, inputs/outputs): byte cells of an instrument addressed from a 16-bit
// start address, read and written in the binary frame.

// Pod we wy: read count (1..255) cells from start (0..65535) into buffer.
int Orlix_PodWeWy(unsigned char address, int start, int count, unsigned char* buffer);
// Zap we wy: write count (1..255) cells from start (0..65535).
int Orlix_ZapWeWy(unsigned char address, int start, int count, const unsigned char* data);
