#pragma once
// CRC-16 of a byte block and the gas properties used with the maker's flow meters.

// Policz CRC16: compute CRC16. CRC-16/MODBUS (reflected 0xA001, start 0xFFFF, no final
// XOR) returned with its two bytes exchanged: the byte Modbus sends first is the high
// byte of the result ("123456789" gives 0x374B, an empty block 0xFFFF).
int Vexa_PoliczCRC16(const unsigned char* data, int length);
// Specific gas constant in J/(kg K) from the molar mass in kg/kmol; 0 for a mass <= 0.
double Vexa_CalculateGasConstant(double molarMass);
// Ideal-gas density pressure / (gasConstant * temperature); 0 unless both factors > 0.
double Vexa_CalculateGasDensity(double gasConstant, double temperature, double pressure);
// Dynamic viscosity in Pa s at a temperature in degrees C, from a quadratic fitted to
// four table points of gas 0 or gas 1; any other gas gives 0.0. Always 0.
int Vexa_CalculateDynamicViscosity(int gas, double temperature, double* viscosity);
