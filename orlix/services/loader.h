#pragma once
// Firmware upgrade loader of an Orlix instrument. Each command is one independent exchange;
// the library keeps no state and enforces no order.

// Uruchom upgrade loader: start the upgrade loader (0x0C); it answers with a text holding
// the letter O and, later, the letter K instead of a reply frame.
int Orlix_UruchomUpgradeLoader(unsigned char address);
// Uruchom / zamknij upgrade loader L2: start / close the L2 loader (0x10 / 0x11).
int Orlix_UruchomUpgradeLoaderL2(unsigned char address);
int Orlix_ZamknijUpgradeLoaderL2(unsigned char address);
// Zapisz do bufora pamieci FLASH UL2: put count (0..255) bytes into the loader's FLASH
// buffer at offset (low 16 bits sent) (0x12).
int Orlix_ZapiszDoBuforaPamieciFLASHUL2(unsigned char address, int offset, int count,
                                        const unsigned char* data);
// Zapisz bufor do pamieci FLASH UL2: write the buffer into FLASH memory at flashAddress
// (low 16 bits sent; its unit is the instrument's) (0x13).
int Orlix_ZapiszBuforDoPamieciFLASHUL2(unsigned char address, int flashAddress);
