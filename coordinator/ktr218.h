#pragma once
// The KTR218 coordinator's own commands, carried in Orlix text frames.
#include "coordinator/record.h" // KTR218_RECORD_LEN

#include <cstdint>

// The type code of a KTR218 in its identification; the three low bits are the hardware
// version.
enum { KTR218_TYPE_CODE = 0x01D8, KTR218_TYPE_MASK = 0xFFF8 };

int KTR218_GetSizeOfFIFO(unsigned address, int* count); // 0x81
int KTR218_GetRecord(unsigned address, char* record);   // 0x82, record holds >= 189 chars
int KTR218_SendSetPowerOnOff(unsigned address, int moduleAddress, char state);    // 0x83
int KTR218_RdLLong(unsigned address, char selector, uint64_t* value);             // 0x84
int KTR218_WrLLong(unsigned address, char selector, uint64_t value);              // 0x85
int KTR218_SendSetPointDouble(unsigned address, int moduleAddress, double value); // 0x86
