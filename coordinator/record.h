#pragma once
// The coordinator's record: 188 hexadecimal characters, as KTR218_GetRecord hands them
// over. The layout is drawn at the top of record.cpp.
#include <cstdint>

enum { KTR218_RECORD_LEN = 188 };

// What the program takes from one record.
struct KTR218Record {
    uint64_t identity;       // the pump module, all 64 bits
    uint16_t networkAddress; // the module's ZigBee address
    unsigned char level;     // percent, 0 to 255 as sent
    unsigned char status;    // bit 0: the pump is on
    float readings[4];       // four flow-rate readings
    float flowRate;          // their mean, in single precision
    float setPoint;
    float aux1;
    float aux2;
};

// 0 when the record has 188 characters and every field the program uses holds
// hexadecimal digits (either case), else -1. out may hold partial data after -1.
int KTR218_DecodeRecord(const char* record, KTR218Record* out);

// The flow rate of four readings: added in order in single precision, times 0.25.
float KTR218_FlowRate(const float readings[4]);

// The 188 characters of in (upper-case digits, unused fields "0") and a NUL.
// in->flowRate is not sent: the coordinator sends the readings.
void KTR218_EncodeRecord(const KTR218Record* in, char record[KTR218_RECORD_LEN + 1]);

// A module's serial number text: the identity's four most significant bytes in reverse
// order, as 8 upper-case hex digits and a NUL.
void KTR218_MakeSerialText(uint64_t identity, char serialText[9]);
