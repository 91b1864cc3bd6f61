#pragma once
// The default text of floating-point and complex numbers: the shortest digits
// that read back to the same double, in plain notation for decimal exponents
// from -4 to 20 (0.0001, 1.5, 3, 100000000000000000000) and as d.ddde±XX
// otherwise (1e-05, 1e+21), the exponent with at least two digits. Infinities
// are "+Inf" and "-Inf", not-a-number is "NaN", negative zero is "-0".
// Complex numbers are "(re+imi)", e.g. "(1+2i)", "(1.5-0.5i)".

#include <complex>
#include <string>

namespace larch::core {

void append_shortest_float(std::string& out, double value);
void append_complex(std::string& out, std::complex<double> value);

}  // namespace larch::core
