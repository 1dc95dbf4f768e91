"""Reference values of the k-method's probability of acceptance, sigma unknown.

With n measurements of a normal process, p its fraction above the limit U,
the plan accepts when (U - mean) / s >= k. With t = s / sigma (nu t^2 is
chi-square with nu = n - 1 degrees of freedom) and Z the standardized mean,

    Pa = P(accept) = integral of Phi(delta - x t) g(t) dt,
    1 - Pa         = integral of Phi(x t - delta) g(t) dt,

delta = sqrt(n) z_p, x = k sqrt(n), g the law of t. Each tail is integrated
here as itself with mpmath at 26 digits, by tanh-sinh quadrature over pieces
cut at the peaks of the chi law and of the normal factor; a case is kept
only where the quadrature's own error estimate (of the integrand scaled
by a first value, so that its floor is relative) is below 1e-20 of the value
and the two tails add up to 1 within 1e-20 (a case left out is said on
standard error).
This is independent of Tamrel's own method (the trapezoid rule in ln t in
extended precision): another program, another rule, another precision.

    python3 tests/support/noncentral_t_reference.py COUNT SEED > FILE.csv

writes COUNT random cases (n log-uniform in 2 ... 100,000, p log-uniform in
1e-9 ... 0.5, k about the normal law's quantile so that both tails range
from near 0 to near 1) as "n,k,p,upper,lower": k and p with 17 significant
digits (the doubles exactly), upper = P(Q >= k) = Pa and lower = 1 - Pa.
"""
import multiprocessing
import random
import sys

import mpmath

mpmath.mp.dps = 26


def tails(n, k, p):
    n = mpmath.mpf(n)
    k = mpmath.mpf(k)
    p = mpmath.mpf(p)
    nu = n - 1
    a = nu / 2
    z = -mpmath.sqrt(2) * mpmath.erfinv(2 * p - 1)  # the upper p-quantile
    delta = mpmath.sqrt(n) * z
    x = k * mpmath.sqrt(n)
    log_c = mpmath.log(2) + a * mpmath.log(a) - mpmath.loggamma(a)

    def density(t):
        return mpmath.exp(log_c + (2 * a - 1) * mpmath.log(t) - a * t * t)

    def upper(t):
        return mpmath.ncdf(delta - x * t) * density(t)

    def lower(t):
        return mpmath.ncdf(x * t - delta) * density(t)

    width = 1 / mpmath.sqrt(2 * nu)
    cuts = {mpmath.mpf(0)}
    steps = (-40, -30, -20, -15, -10, -8, -6, -4, -3, -2, -1, 0, 1, 2, 3, 4, 6, 8, 10, 15, 20, 30, 40)
    for j in steps:
        cuts.add(1 + j * width)
    if x != 0:
        t0 = delta / x
        for j in steps:
            cuts.add(t0 + j / abs(x))
        # Between the two peaks, where the product of a falling and a rising
        # factor peaks in a far tail.
        if t0 > 0:
            for f in range(1, 16):
                cuts.add(1 + (t0 - 1) * f / 16)
    cuts = sorted(c for c in cuts if c >= 0)
    pieces = cuts + [mpmath.inf]
    values = []
    for f in (upper, lower):
        # Again with the integrand scaled by the first value: the rule's
        # error estimate has a floor near 1e-35, which is not small beside
        # a tail of 1e-31.
        with mpmath.workdps(12):
            rough = mpmath.quad(f, pieces, method="tanh-sinh")
        if rough == 0:
            return None
        value, error = mpmath.quad(lambda t: f(t) / rough, pieces, method="tanh-sinh", error=True)
        value *= rough
        error *= rough
        if not error <= mpmath.mpf("1e-20") * abs(value):
            return None
        values.append(value)
    # The two tails add up to one: a check of the whole.
    if abs(values[0] + values[1] - 1) > mpmath.mpf("1e-20"):
        return None
    return values


def case(seed):
    rng = random.Random(seed)
    n = int(round(10 ** rng.uniform(mpmath.log10(2), 5)))
    n = max(2, min(100000, n))
    p = float(10 ** rng.uniform(-9, mpmath.log10(0.5)))
    z = float(-mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(p) - 1))
    w = rng.uniform(-8, 8) if rng.random() < 0.8 else rng.uniform(-30, 30)
    k = float(z - w / n ** 0.5 * (1 + z * z / 2) ** 0.5)
    values = tails(n, k, p)
    if values is None:
        return None
    return "%d,%s,%s,%s,%s" % (n, repr(k), repr(p), mpmath.nstr(values[0], 25), mpmath.nstr(values[1], 25))


def main():
    count, seed = int(sys.argv[1]), int(sys.argv[2])
    # Workers are renewed every few cases: mpmath's caches of quadrature
    # nodes grow by gigabytes over thousands of cases.
    rows = {}
    with multiprocessing.Pool(maxtasksperchild=8) as pool:
        for index, row in pool.imap_unordered(indexed_case, range(seed, seed + count), chunksize=1):
            rows[index] = row
    print("n,k,p,upper,lower")
    left_out = 0
    for index in sorted(rows):
        if rows[index] is None:
            left_out += 1
        else:
            print(rows[index])
    print("%d of %d cases left out" % (left_out, count), file=sys.stderr)


def indexed_case(seed):
    return seed, case(seed)


if __name__ == "__main__":
    main()
