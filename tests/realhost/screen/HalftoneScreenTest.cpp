// The halftone screen: the tone of a contone plate kept over a few dots,
// its angle where the spectrum of a flat tint peaks, and its bits the same
// whatever bands the rows come in.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "realhost/screen/HalftoneScreen.h"

namespace {

using realhost::DotShape;
using realhost::HalftoneScreen;
using realhost::PackedRowBytes;
using realhost::ScreenParameters;

// A screened plate: its bits, unpacked to one byte a pixel (1 inked).
struct Screened {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> inked;

    double MeanInk(int x0, int y0, int x1, int y1) const
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += inked[static_cast<std::size_t>(y * width + x)];
        return sum / ((x1 - x0) * (y1 - y0));
    }
};

Screened ScreenPlate(const HalftoneScreen& screen, const std::vector<unsigned char>& contone, int width, int top = 0)
{
    const int height = static_cast<int>(contone.size()) / width;
    const std::size_t rowBytes = PackedRowBytes(width);
    std::vector<unsigned char> bits(rowBytes * static_cast<std::size_t>(height));
    screen.Screen(contone.data(), width, top, height, bits.data());
    Screened plate{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plate.inked.push_back((bits[static_cast<std::size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    return plate;
}

std::vector<unsigned char> FlatTint(int width, int height, unsigned char value)
{
    return std::vector<unsigned char>(static_cast<std::size_t>(width * height), value);
}

TEST(HalftoneScreen, KeepsTheToneOfFlatTintsOverAFewDots)
{
    // The process inks' angles and both gray levels above 100 and near the
    // fewest a screen may have: 8 x 8 dots' mean ink against the tint.
    struct Setup {
        int resolution;
        double ruling;
    };
    for (const Setup setup : {Setup{2400, 150}, Setup{1200, 120}, Setup{600, 60}})
        for (const double angle : {15.0, 75.0, 0.0, 45.0, 22.5})
            for (const DotShape dot : {DotShape::Round, DotShape::Ellipse})
                for (const int percent : {10, 50, 90}) {
                    const unsigned char value = static_cast<unsigned char>(std::lround(percent * 2.55));
                    SCOPED_TRACE(std::to_string(setup.resolution) + " dpi, " + std::to_string(setup.ruling) + " lpi, " +
                                 std::to_string(angle) + " degrees, " + realhost::DotShapeName(dot) + ", " +
                                 std::to_string(percent) + " %");
                    const HalftoneScreen screen({setup.resolution, setup.ruling, angle, dot});
                    const int side = static_cast<int>(std::lround(8 * setup.resolution / setup.ruling));
                    const Screened plate = ScreenPlate(screen, FlatTint(side, side, value), side, 700);
                    EXPECT_NEAR(plate.MeanInk(0, 0, side, side), value / 255.0, 0.02);
                }
}

TEST(HalftoneScreen, KeepsTheToneOfAGradient)
{
    // Full ink at the left to none at the right, each 4 x 4 dots against
    // the mean of the same contone pixels.
    for (const DotShape dot : {DotShape::Round, DotShape::Ellipse, DotShape::Line}) {
        SCOPED_TRACE(realhost::DotShapeName(dot));
        const HalftoneScreen screen({1200, 100, 15, dot});
        const int width = 1200;
        const int height = 48;
        std::vector<unsigned char> contone;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                contone.push_back(static_cast<unsigned char>(255 - x * 255 / (width - 1)));
        const Screened plate = ScreenPlate(screen, contone, width);
        for (int x = 0; x + height <= width; x += height) {
            double contoneMean = 0;
            for (int column = x; column < x + height; ++column)
                contoneMean += contone[static_cast<std::size_t>(column)] / 255.0;
            contoneMean /= height;
            EXPECT_NEAR(plate.MeanInk(x, 0, x + height, height), contoneMean, 0.02) << "at x " << x;
        }
    }
}

TEST(HalftoneScreen, InksNothingForNoInkAndEverythingForFullInk)
{
    // A width that leaves padding bits in each row's last byte, which stay 0.
    const int width = 13;
    const HalftoneScreen screen({300, 60, 45, DotShape::Round});
    for (const unsigned char value : {0, 255}) {
        const std::vector<unsigned char> contone = FlatTint(width, 5, value);
        std::vector<unsigned char> bits(PackedRowBytes(width) * 5, 0xAA);
        screen.Screen(contone.data(), width, 0, 5, bits.data());
        for (std::size_t row = 0; row < 5; ++row) {
            EXPECT_EQ(bits[row * 2], value == 0 ? 0x00 : 0xFF);
            EXPECT_EQ(bits[row * 2 + 1], value == 0 ? 0x00 : 0xF8);
        }
    }
}

TEST(HalftoneScreen, GivesTheSameBitsWhateverTheBands)
{
    // A plate's rows screened at once and in bands that start anywhere.
    const HalftoneScreen screen({600, 85, 75, DotShape::Round});
    const int width = 101;
    const int height = 90;
    std::vector<unsigned char> contone;
    for (int i = 0; i < width * height; ++i)
        contone.push_back(static_cast<unsigned char>(i * 7 % 256));
    const Screened whole = ScreenPlate(screen, contone, width);
    for (const int bandRows : {1, 7, 64}) {
        std::vector<unsigned char> banded;
        for (int top = 0; top < height; top += bandRows) {
            const int rows = std::min(bandRows, height - top);
            const std::vector<unsigned char> band(contone.begin() + top * width,
                                                  contone.begin() + (top + rows) * width);
            const Screened part = ScreenPlate(screen, band, width, top);
            banded.insert(banded.end(), part.inked.begin(), part.inked.end());
        }
        EXPECT_EQ(banded, whole.inked) << "bands of " << bandRows;
    }
}

// In-place radix-2 FFT of `values`, whose size is a power of two.
void Fourier(std::vector<std::complex<double>>& values)
{
    const std::size_t size = values.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> turn = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * turn;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}

// The angle, in degrees from 0 to 90 counterclockwise with y upwards, of
// the strongest frequency of a square plate, its mean taken out.
double SpectrumPeakAngle(const Screened& plate)
{
    const int side = plate.width;
    const double mean = plate.MeanInk(0, 0, side, side);
    std::vector<std::vector<std::complex<double>>> rows(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        rows[static_cast<std::size_t>(y)].resize(static_cast<std::size_t>(side));
        for (int x = 0; x < side; ++x)
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                plate.inked[static_cast<std::size_t>(y * side + x)] - mean;
        Fourier(rows[static_cast<std::size_t>(y)]);
    }
    double strongest = 0;
    double angle = 0;
    std::vector<std::complex<double>> column(static_cast<std::size_t>(side));
    for (int kx = 0; kx < side; ++kx) {
        for (int y = 0; y < side; ++y)
            column[static_cast<std::size_t>(y)] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(kx)];
        Fourier(column);
        for (int ky = 0; ky < side; ++ky) {
            const double power = std::norm(column[static_cast<std::size_t>(ky)]);
            if (power <= strongest)
                continue;
            strongest = power;
            // Frequencies past the middle are negative; rows run downwards.
            const double fx = kx < side / 2 ? kx : kx - side;
            const double fy = -(ky < side / 2 ? ky : ky - side);
            angle = std::fmod(std::atan2(fy, fx) * 180 / std::numbers::pi + 360, 90);
        }
    }
    return angle;
}

TEST(HalftoneScreen, LiesAtItsInksAngleByTheSpectrumOfAFlatTint)
{
    // Cyan and Magenta, and Black, at 2400 dpi and 150 lpi: 32 dots across
    // 512 pixels, so a frequency bin is under a degree and a half of angle.
    for (const double angle : {15.0, 75.0, 45.0}) {
        SCOPED_TRACE(std::to_string(angle) + " degrees");
        const HalftoneScreen screen({2400, 150, angle, DotShape::Round});
        const int side = 512;
        const Screened plate = ScreenPlate(screen, FlatTint(side, side, 77), side);
        EXPECT_NEAR(SpectrumPeakAngle(plate), angle, 1.5);
    }
}

}  // namespace
