#pragma once
// Parameter commands of any Orlix instrument. Pod = read, Zap = write.

int Orlix_PodNrId(unsigned char* address);                                 // 0x01
int Orlix_ZapNrId(unsigned char currentAddress, unsigned char newAddress); // 0x02
int Orlix_PodWartPodstawowa(unsigned char address, double* value);         // 0x04
int Orlix_ZapWartPodstawowa(unsigned char address, double value);          // 0x05
int Orlix_PodNumerSeryjny(unsigned char address, char* serial);            // 0x06, >= 9 chars
int Orlix_ZapNumerSeryjny(unsigned char address, const char* serial);      // 0x07
int Orlix_PodCzasDate(unsigned char address, char* dateTime);              // 0x09, >= 18 chars
int Orlix_ZapCzasDate(unsigned char address, const char* dateTime);        // 0x0A
