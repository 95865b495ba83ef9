#pragma once
// Subordinate devices behind an Orlix instrument.

// Pod ile urzad podrzed: how many subordinate devices (text frame 0x0D).
int Orlix_PodIleUrzadPodrzed(unsigned char address, int* count);
// Pod info o urzad podrzed: the four values and the 8-character text (text holds >= 9)
// of subordinate device index (text frame 0x0E).
int Orlix_PodIlnfoOUrzadPodrzed(unsigned char address, int index, unsigned char* first,
                                unsigned char* second, int* third, int* fourth, char* text);
