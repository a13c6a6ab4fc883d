#pragma once

#include <complex>
#include <vector>

/** Double-precision spectra for the measurement sheet: any length (Bluestein's algorithm when the
    length is not a power of two), so a tone can be made to fall exactly on a bin. */
namespace qrvmeasure
{
using Complex = std::complex<double>;

/** In-place discrete Fourier transform, X[k] = sum x[n] e^(-2 pi i k n / N), any N >= 1. */
void fourier (std::vector<Complex>& data);

/** Periodic four-term Blackman-Harris window: a tone on a bin spreads over +-3 bins only;
    sidelobes of one off a bin are below -92 dB. */
std::vector<double> blackmanHarris (int length);

/** Power of each bin 0..N/2 of the windowed real signal, scaled so that a sine of amplitude A
    exactly on a bin reads A^2 in its bin. */
std::vector<double> powerSpectrum (const std::vector<double>& signal);
} // namespace qrvmeasure
