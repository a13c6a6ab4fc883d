/*
 * Computes double-precision discrete Fourier transforms of any length, plus a windowed power
 * spectrum. fourier handles power-of-two lengths directly with an in-place radix-2 transform. For
 * other lengths it uses Bluestein's method: multiply by a chirp, do a circular convolution through
 * three radix-2 transforms of a padded length, and multiply by the chirp again. powerSpectrum
 * windows the signal with blackmanHarris, transforms it, and scales by the window sum.
 */
#include "Fourier.h"

#include <cmath>
#include <numbers>

namespace qrvmeasure
{
namespace
{
bool isPowerOfTwo (size_t n) { return n > 0 && (n & (n - 1)) == 0; }

void radix2 (std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j tracks i with its bits reversed, advanced by adding one from the
    // top bit down. For n = 8, i = 1 pairs with 4 and i = 3 with 6. Swapping only when i < j moves
    // each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Twiddles computed directly, not by recurrence, to keep the error near one ulp.
    std::vector<Complex> twiddle (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar (1.0, (inverse ? 2.0 : -2.0) * std::numbers::pi * (double) k / (double) n);
    // Butterflies over doubling lengths. twiddle[k * stride] equals e^(∓2πik/len), so one table of
    // n/2 entries serves every stage. The inverse is then divided by n.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = a[i + k], v = a[i + k + len / 2] * twiddle[k * stride];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}
} // namespace

void fourier (std::vector<Complex>& data)
{
    const size_t n = data.size();
    if (n <= 1)
        return;
    if (isPowerOfTwo (n))
        return radix2 (data, false);

    // Bluestein: the transform as a convolution with a chirp, done with power-of-two transforms.
    size_t m = 1;
    // m must be at least 2n - 1 so the circular convolution does not wrap onto the wanted outputs.
    // For example, n = 3 needs 5, which gives m = 8.
    while (m < 2 * n - 1)
        m <<= 1;
    std::vector<Complex> chirp (n);
    for (size_t k = 0; k < n; ++k)
    {
        // e^(-iπk²/n) repeats when k² grows by 2n, so reducing k² modulo 2n first leaves the angle
        // unchanged.
        const auto k2 = (unsigned long long) k * k % (2ull * n); // exact, so large k lose no precision
        chirp[k] = std::polar (1.0, -std::numbers::pi * (double) k2 / (double) n);
    }
    std::vector<Complex> a (m), b (m);
    for (size_t k = 0; k < n; ++k)
        a[k] = data[k] * chirp[k];
    b[0] = std::conj (chirp[0]);
    for (size_t k = 1; k < n; ++k)
        b[k] = b[m - k] = std::conj (chirp[k]);
    radix2 (a, false);
    radix2 (b, false);
    for (size_t i = 0; i < m; ++i)
        a[i] *= b[i];
    radix2 (a, true);
    for (size_t k = 0; k < n; ++k)
        data[k] = a[k] * chirp[k];
}

std::vector<double> blackmanHarris (int length)
{
    std::vector<double> w ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double p = 2.0 * std::numbers::pi * i / length;
        w[(size_t) i] = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2.0 * p) - 0.01168 * std::cos (3.0 * p);
    }
    return w;
}

std::vector<double> powerSpectrum (const std::vector<double>& signal)
{
    const int n = (int) signal.size();
    const auto window = blackmanHarris (n);
    double windowSum = 0.0;
    std::vector<Complex> data ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        data[(size_t) i] = signal[(size_t) i] * window[(size_t) i];
        windowSum += window[(size_t) i];
    }
    fourier (data);
    // windowSum is about 0.35875 · n, the window's mean times n. Bins 0..n/2 are kept because a
    // real signal's upper half mirrors them.
    const double scale = 2.0 / windowSum; // a sine of amplitude A reads A in its bin
    std::vector<double> power ((size_t) n / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (data[k] * scale);
    return power;
}
} // namespace qrvmeasure
