#!/usr/bin/env python3
"""Writes uniform_coefficients.inc: the power series of h in eta that the
uniform expansion of the binomial and Poisson tails sums, exact rationals
each held as the sum of two doubles (to about 106 bits).

With s = t - t0 = a_1 eta / h, the equation s s' = eta (alpha + beta s -
gamma s^2) becomes, with b = beta / sqrt(alpha),
    h - eta h' - h^3 - b eta h^2 + gamma eta^2 h = 0,   h(0) = 1,
and the coefficient of eta^j gives
    h_j = -(T_j + b [h^2]_(j-1) - gamma h_(j-2)) / (j + 2),
T_j the part of [h^3]_j without h_j. For the binomial law (gamma = 1) h_j is
b^(j mod 2) times a polynomial in b^2 of degree j div 2, every coefficient
of one sign; for the Poisson law (gamma = 0, b = 1) h_j is the leading
coefficient of the same polynomial.

Run: python3 math/accurate/uniform_coefficients.py > math/accurate/uniform_coefficients.inc
"""
from fractions import Fraction
import sys

TERMS = 48


def mul(p, q):
    r = {}
    for i, x in p.items():
        for j, y in q.items():
            r[i + j] = r.get(i + j, 0) + x * y
    return r


def add(p, q, sign=1):
    r = dict(p)
    for k, v in q.items():
        r[k] = r.get(k, 0) + sign * v
    return r


def series(terms):
    h = [{0: Fraction(1)}]
    square = [{0: Fraction(1)}]  # [h^2]_m, complete for m < len(h)
    for j in range(1, terms):
        # [h^2]_j without the 2 h_0 h_j still unknown, then T_j.
        partial = {}
        for a in range(1, j):
            partial = add(partial, mul(h[a], h[j - a]))
        T = dict(partial)
        for a in range(1, j):
            T = add(T, mul(h[a], square[j - a]))
        rhs = add(T, mul({1: Fraction(1)}, square[j - 1]))
        if j >= 2:
            rhs = add(rhs, h[j - 2], -1)
        hj = {k: -v / (j + 2) for k, v in rhs.items() if v != 0}
        h.append(hj)
        square.append(add(partial, {k: 2 * v for k, v in hj.items()}))
    return h


def double_pair(x):
    """x as the double nearest it and the double nearest the rest: their sum
    holds x to about 106 bits, more than extended's 64."""
    hi = x.numerator / x.denominator  # correctly rounded
    lo = float(x - Fraction(hi))
    return hi, lo


def main():
    h = series(TERMS)
    out = sys.stdout
    out.write("// Written by uniform_coefficients.py (beside this file), which says what\n")
    out.write("// these are: do not edit by hand.\n")
    out.write("inline constexpr int series_terms = %d;\n" % TERMS)
    starts, values = [], []
    for j, p in enumerate(h):
        powers = sorted(p)
        assert all(k % 2 == j % 2 for k in powers) and len(powers) == j // 2 + 1
        assert len({v > 0 for v in p.values()}) == 1, "one sign in each polynomial"
        starts.append(len(values))
        values.extend(p[k] for k in powers)  # ascending powers of b^2
    starts.append(len(values))
    out.write("// h_j(b) = b^(j mod 2) (c[s_j] + c[s_j + 1] b^2 + ... + c[s_(j+1) - 1] b^(2 (j div 2))).\n")
    out.write("inline constexpr int series_start[%d] = {\n" % len(starts))
    for i in range(0, len(starts), 12):
        out.write("    " + ", ".join(str(s) for s in starts[i:i + 12]) + ",\n")
    out.write("};\n")
    out.write("// Each coefficient as two doubles, c = hi + lo, which load faster than an extended.\n")
    out.write("inline constexpr double series_coefficient[%d][2] = {\n" % len(values))
    for v in values:
        hi, lo = double_pair(v)
        out.write("    {%s, %s},\n" % (hi.hex(), lo.hex()))
    out.write("};\n")


if __name__ == "__main__":
    main()
