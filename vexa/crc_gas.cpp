#include "vexa/crc_gas.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The reflected CRC-16 table of polynomial 0x8005 (0xA001), split into its low and
// high bytes.
struct CrcTables {
    std::array<uint8_t, 256> low;
    std::array<uint8_t, 256> high;
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<uint16_t>(crc >> 1);
        t.low[i] = static_cast<uint8_t>(crc & 0xFF);
        t.high[i] = static_cast<uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

const double kMolarGasConstant = 8314.4598; // J/(kmol K)

struct Quadratic {
    double c[3];
};

// Ordinary least-squares fit of c0 + c1 t + c2 t^2 to four points, through the normal
// equations solved by Gaussian elimination with partial pivoting.
Quadratic FitQuadratic(const double (&t)[4], const double (&v)[4]) {
    double a[3][4] = {};
    for (int k = 0; k < 4; ++k) {
        const double pw[3] = {1.0, t[k], t[k] * t[k]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a[r][c] += pw[r] * pw[c];
            a[r][3] += pw[r] * v[k];
        }
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        for (int c = 0; c < 4; ++c)
            std::swap(a[col][c], a[pivot][c]);
        for (int r = col + 1; r < 3; ++r) {
            double f = a[r][col] / a[col][col];
            for (int c = col; c < 4; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    Quadratic q{};
    for (int r = 2; r >= 0; --r) {
        double s = a[r][3];
        for (int c = r + 1; c < 3; ++c)
            s -= a[r][c] * q.c[c];
        q.c[r] = s / a[r][r];
    }
    return q;
}

// Temperature (degrees C) and dynamic viscosity (Pa s) table points of the two gases.
const double kGasTemperature[2][4] = {{0, 20, 50, 100}, {-50, 0, 50, 100}};
const double kGasViscosity[2][4] = {{1.37e-5, 1.46e-5, 1.6e-5, 1.83e-5},
                                    {1.46e-5, 1.72e-5, 1.93e-5, 2.12e-5}};

// The table never changes, so each gas is fitted once.
const Quadratic& GasFit(int gas) {
    static const Quadratic fits[2] = {FitQuadratic(kGasTemperature[0], kGasViscosity[0]),
                                      FitQuadratic(kGasTemperature[1], kGasViscosity[1])};
    return fits[gas];
}

} // namespace

int Vexa_PoliczCRC16(const unsigned char* data, int length) {
    uint8_t a = 0xFF; // low byte of the CRC register
    uint8_t b = 0xFF; // high byte
    for (int k = 0; data != nullptr && k < length; ++k) {
        uint8_t i = a ^ data[k];
        a = b ^ kCrc.low[i];
        b = kCrc.high[i];
    }
    return a * 256 + b;
}

double Vexa_CalculateGasConstant(double molarMass) {
    return molarMass > 0 ? kMolarGasConstant / molarMass : 0.0;
}

double Vexa_CalculateGasDensity(double gasConstant, double temperature, double pressure) {
    if (gasConstant > 0 && temperature > 0) return pressure / (gasConstant * temperature);
    return 0.0;
}

int Vexa_CalculateDynamicViscosity(int gas, double temperature, double* viscosity) {
    Quadratic q{};
    if (gas == 0 || gas == 1) q = GasFit(gas);
    double v = q.c[0] + q.c[1] * temperature + q.c[2] * temperature * temperature;
    if (viscosity != nullptr) *viscosity = v;
    return 0;
}
