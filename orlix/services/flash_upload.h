#pragma once
// Uploading a firmware image through an instrument's L2 loader: start, then for each
// buffer-sized block of the image the buffer fills and one commit at the block's FLASH
// address, then close. The image's bytes come from the caller (any file format).

// One run of image bytes at a byte address.
struct OrlixImageSegment {
    unsigned long address;
    const unsigned char* data;
    long count;
};

struct OrlixFlashOptions {
    int bufferSize; // bytes in the loader's FLASH buffer; blocks are aligned to it
    int unit;       // bytes per step of the loader's 16-bit FLASH address (divides bufferSize)
    int chunk;      // bytes per buffer fill, 1..255
    // Called after each committed block (may be null).
    void (*progress)(long bytesDone, long bytesTotal, void* data);
    void* progressData;
};

// Where an upload stopped.
struct OrlixFlashFailure {
    const char* step;        // "start", "fill", "commit", "close", or "arguments"
    unsigned long block;     // byte address of the block
    int offset;              // offset in the buffer of the failed fill
    int result;              // the command's result
    const char* loaderState; // what the loader was left with
};

// Wgraj firmware: upload the segments (sorted by address, not overlapping) to address.
// 0, ORLIX_BAD_ARGUMENT (nothing sent) for options the loader cannot take, for segments that
// hold no byte, are out of order or overlap, or for a block beyond the 16-bit FLASH address;
// else the failed command's result, with *failure filled in.
int Orlix_WgrajFirmware(unsigned char address, const OrlixImageSegment* segments, int segmentCount,
                        const OrlixFlashOptions* options, OrlixFlashFailure* failure);
