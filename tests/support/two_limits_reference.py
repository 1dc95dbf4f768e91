"""Reference values of a variables plan's Pa with two limits by the M-method,
sigma unknown, by brute force: for each t = s / sigma the mean is scanned on
a grid of 600 points for where the sample is accepted (the estimates beyond
both limits, the incomplete beta function at 20 digits, add up to at most
M), each edge of that set bisected 70 times, and the chance of the mean
there taken from the normal law; then integrated over the law of t by
mpmath's quadrature, cut where no sample is accepted any more and where the
estimate beyond one limit reaches 0. Nothing of Tamrel's own reasoning (the
symmetry of the two estimates about S / 2) is used.

    python3 tests/support/two_limits_reference.py n M p_lower p_upper
prints the last t with an accepted sample, and Pa.
"""
import mpmath, sys
mpmath.mp.dps = 20
n, M, pl, pu = int(sys.argv[1]), mpmath.mpf(sys.argv[2]), mpmath.mpf(sys.argv[3]), mpmath.mpf(sys.argv[4])
b = mpmath.mpf(n) / 2 - 1
zl = -mpmath.sqrt(2) * mpmath.erfinv(2 * pl - 1)
zu = -mpmath.sqrt(2) * mpmath.erfinv(2 * pu - 1)
def e(Q):
    x = mpmath.mpf(1) / 2 - Q * mpmath.sqrt(n) / (2 * (n - 1))
    if x <= 0: return mpmath.mpf(0)
    if x >= 1: return mpmath.mpf(1)
    return mpmath.betainc(b, b, 0, x, regularized=True)
def accept_chance(t):
    g = lambda m: e((zu - m) / t) + e((m + zl) / t) - M
    lo, hi = -zl - 1, zu + 1
    K = 600
    xs = [lo + (hi - lo) * i / K for i in range(K + 1)]
    gs = [g(x) for x in xs]
    total = mpmath.mpf(0)
    sd = 1 / mpmath.sqrt(n)
    edges = []
    for i in range(K):
        if (gs[i] <= 0) != (gs[i + 1] <= 0):
            l, h = xs[i], xs[i + 1]
            gl = gs[i]
            for _ in range(70):
                m = (l + h) / 2
                if (g(m) <= 0) == (gl <= 0): l = m
                else: h = m
            edges.append((l + h) / 2)
    if not edges: return mpmath.mpf(0)
    assert len(edges) == 2, edges
    return mpmath.ncdf(edges[1] / sd) - mpmath.ncdf(edges[0] / sd)
nu = n - 1; a = mpmath.mpf(nu) / 2
dens = lambda t: mpmath.exp(mpmath.log(2) + a * mpmath.log(a) - mpmath.loggamma(a) + (2 * a - 1) * mpmath.log(t) - a * t * t)
lo, hi = mpmath.mpf(0), mpmath.mpf(50)
for _ in range(80):
    m = (lo + hi) / 2
    if e(m) > M / 2: lo = m
    else: hi = m
t_max = (zu + zl) / (2 * lo)
lo2, hi2 = mpmath.mpf(0), mpmath.mpf(50)
for _ in range(80):
    m = (lo2 + hi2) / 2
    if e(m) > M: lo2 = m
    else: hi2 = m
t_kink = (zu + zl) / (lo2 + (n - 1) / mpmath.sqrt(n))
cuts = sorted(set([0, t_max] + [c for c in (0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, t_kink) if c < t_max]))
print(t_max, mpmath.quad(lambda t: accept_chance(t) * dens(t) if t < t_max else 0, cuts))
