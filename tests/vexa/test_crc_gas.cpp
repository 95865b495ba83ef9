/*
 * Checks the CRC-16 routine and the gas-property helpers against known values. The CRC is compared
 * with the Modbus check value in swapped byte order, and must return its starting value 0xFFFF for
 * empty, null or negative-length input. The gas functions return 0 for non-positive arguments or
 * unknown gas indices. The viscosity is verified by recovering the three coefficients of its
 * quadratic in temperature.
 */
#include "vexa/crc_gas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Feeds a C string to the CRC without its terminator.
int Crc(const char* text) {
    return Vexa_PoliczCRC16(reinterpret_cast<const unsigned char*>(text),
                            static_cast<int>(std::strlen(text)));
}

TEST(PoliczCRC16, IsByteSwappedModbusCrc) {
    EXPECT_EQ(Crc("123456789"), 0x374B); // CRC-16/MODBUS check value 0x4B37
    EXPECT_EQ(Crc(""), 0xFFFF);
    const unsigned char frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(Vexa_PoliczCRC16(frame, 6), 0x840A); // sent on the wire as 84 0A
    EXPECT_EQ(Vexa_PoliczCRC16(nullptr, 5), 0xFFFF);
    EXPECT_EQ(Vexa_PoliczCRC16(frame, -1), 0xFFFF);
}

TEST(GasProperties, ConstantAndDensity) {
    EXPECT_NEAR(Vexa_CalculateGasConstant(28.9645), 287.06, 0.01);
    EXPECT_EQ(Vexa_CalculateGasConstant(0), 0.0);
    EXPECT_EQ(Vexa_CalculateGasConstant(-4), 0.0);
    // The result 3.0 equals 24 / (2 * 4). A zero or negative value in any of the three positions
    // gives 0 instead.
    EXPECT_DOUBLE_EQ(Vexa_CalculateGasDensity(2, 4, 24), 3.0);
    EXPECT_EQ(Vexa_CalculateGasDensity(0, 4, 24), 0.0);
    EXPECT_EQ(Vexa_CalculateGasDensity(2, -4, 24), 0.0);
    EXPECT_EQ(Vexa_CalculateGasDensity(2, 4, 0), 0.0);
}

// Fails the test if the call does not return 0, and starts v at -1 so an unwritten output shows
// up.
double Viscosity(int gas, double t) {
    double v = -1;
    EXPECT_EQ(Vexa_CalculateDynamicViscosity(gas, t, &v), 0);
    return v;
}

TEST(GasProperties, ViscosityFollowsTheFittedQuadratic) {
    EXPECT_NEAR(Viscosity(1, 20), 1.8073e-5, 1e-15);
    EXPECT_NEAR(Viscosity(0, 20), 1.46121e-5, 1e-10);
    // Gas indices other than 0 and 1 still return 0 from the call, but set the viscosity to 0.
    EXPECT_EQ(Viscosity(2, 20), 0.0);
    EXPECT_EQ(Viscosity(-1, 20), 0.0);
    // The coefficients, read back from the polynomial (c0 at 0, c1 and c2 from central
    // differences), against the exact least-squares solution of each table.
    struct Fit {
        int gas;
        double c0, c1, c2;
    } fits[] = {{0, 1.3694197292069632e-05, 4.585009671179884e-08, 2.2243713733075434e-12},
                {1, 1.7155e-5, 4.73e-8, -7.0e-11}};
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.gas);
        // For a quadratic, v(0) gives c0, (v(100) - v(-100)) / 200 gives c1, and (v(100) + v(-100)
        // - 2 v(0)) / 20000 gives c2, exact apart from rounding.
        double v0 = Viscosity(f.gas, 0), vp = Viscosity(f.gas, 100), vm = Viscosity(f.gas, -100);
        EXPECT_NEAR(v0 / f.c0, 1.0, 1e-12);
        EXPECT_NEAR((vp - vm) / 200 / f.c1, 1.0, 1e-9);
        EXPECT_NEAR((vp + vm - 2 * v0) / 20000 / f.c2, 1.0, 1e-9);
    }
    // Outside the table the same polynomial extrapolates.
    EXPECT_NEAR(Viscosity(1, 200), 1.7155e-5 + 4.73e-8 * 200 - 7.0e-11 * 40000, 1e-15);
}

} // namespace
