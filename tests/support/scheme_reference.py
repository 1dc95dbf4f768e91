"""Mean lots to the first discontinuation of the standard's scheme, at 60
digits, for the scheme tests: the switching rules written again (as the C++
test's independent chain), the lot chances exact hypergeometric sums.

    python3 tests/support/scheme_reference.py N n_normal Ac_normal n_tight Ac_tight n_red Ac_red Re_red D

prints the mean number of lots from the start on normal inspection until the
fifth rejection on tightened inspection discontinues it."""
import sys
from math import comb
from fractions import Fraction

import mpmath

mpmath.mp.dps = 60


def at_most(N, D, n, c):
    n = min(n, N)
    return Fraction(sum(comb(D, x) * comb(N - D, n - x) for x in range(0, min(c, n) + 1)), comb(N, n))


def lots_to_stop(N, nn, an, nt, at, nr, ar, rr, D):
    normal_accept = at_most(N, D, nn, an)
    tightened_accept = at_most(N, D, nt, at)
    reduced_stay = at_most(N, D, nr, ar)
    reduced_accept = at_most(N, D, nr, rr - 1)
    # States: normal (window of the last 4 lots' results as bits, 1 rejected;
    # accepted in a row 0 ... 9), tightened (accepted in a row 0 ... 4,
    # rejections 0 ... 4), reduced.
    normal_count, tight_count = 160, 25
    count = normal_count + tight_count + 1
    normal = lambda window, run: window * 10 + run
    tight = lambda run, rejections: normal_count + run * 5 + rejections
    reduced = count - 1
    Q = [[Fraction(0)] * count for _ in range(count)]
    for window in range(16):
        for run in range(10):
            s = normal(window, run)
            Q[s][reduced if run + 1 == 10 else normal((window << 1) & 15, run + 1)] += normal_accept
            Q[s][tight(0, 0) if window != 0 else normal(((window << 1) | 1) & 15, 0)] += 1 - normal_accept
    for run in range(5):
        for rejections in range(5):
            s = tight(run, rejections)
            Q[s][normal(0, 0) if run + 1 == 5 else tight(run + 1, rejections)] += tightened_accept
            # The fifth rejection discontinues: absorbed, not a step.
            if rejections + 1 < 5:
                Q[s][tight(0, rejections + 1)] += 1 - tightened_accept
    Q[reduced][reduced] += reduced_stay
    Q[reduced][normal(0, 0)] += reduced_accept - reduced_stay
    Q[reduced][normal(1, 0)] += 1 - reduced_accept
    A = mpmath.matrix(count, count)
    for i in range(count):
        for j in range(count):
            exact = (1 if i == j else 0) - Q[i][j]
            A[i, j] = mpmath.mpf(exact.numerator) / exact.denominator
    t = mpmath.lu_solve(A, mpmath.matrix([1] * count))
    return t[normal(0, 0)]


if __name__ == "__main__":
    print(mpmath.nstr(lots_to_stop(*[int(a) for a in sys.argv[1:]]), 20))
