#!/usr/bin/python3
"""The supremum of a limit of a mixture likelihood over its parameters, for
core/tests/test_separation.cpp (LimitMaximumOverSamplesOfOneAndOfSeveralRows).

Each sample has one row (a certain genotype) or several (its possible
genotypes, with their probabilities); a flagged row has run to its outcome's
side and counts with its whole probability, the others as the parameters
give them. The limit's log is maximised with scipy from a start near its
maximum, to a gradient of 1e-12, and its value at the maximum, less the
mixture's log-likelihood (every row as it is) at the parameters the test
starts from, is printed with the maximiser.

Run with Debian's /usr/bin/python3.
"""
import numpy as np
import scipy.optimize as so
from scipy.special import expit, log_expit

# (sign, [(genotype, covariate, probability, flagged)]); rows are (1, g, c).
SAMPLES = [
    (1, [(0, -1.2, 1.0, 0)]),
    (-1, [(0, -0.7, 1.0, 0)]),
    (1, [(0, -0.1, 1.0, 0)]),
    (-1, [(0, 0.3, 1.0, 0)]),
    (-1, [(0, 0.9, 1.0, 0)]),
    (1, [(0, 1.4, 1.0, 0)]),
    (-1, [(0, 1.8, 1.0, 0)]),
    (1, [(1, 0.5, 1.0, 1)]),
    (1, [(1, -0.4, 1.0, 1)]),
    (1, [(0, 0.2, 0.6, 0), (1, 0.2, 0.4, 1)]),
    (-1, [(0, -0.9, 0.7, 0), (1, -0.9, 0.25, 0), (2, -0.9, 0.05, 0)]),
    (-1, [(0, 1.1, 0.85, 0), (1, 1.1, 0.15, 0)]),
    (1, [(0, -0.3, 0.5, 0), (1, -0.3, 0.5, 0)]),
    (-1, [(1, 0.6, 1.0, 0)]),
]
START = np.array([-0.2, 0.4, 0.1])


def limit_log(b):
    total = 0.0
    for s, rows in SAMPLES:
        L = 0.0
        for g, c, q, flagged in rows:
            L += q if flagged else q * expit(s * (b[0] + b[1] * g + b[2] * c))
        total += np.log(L)
    return total


def mixture_log(b):
    total = 0.0
    for s, rows in SAMPLES:
        total += np.log(sum(q * np.exp(log_expit(s * (b[0] + b[1] * g + b[2] * c))) for g, c, q, _ in rows))
    return total


best = None
for start in (START, np.zeros(3), np.array([0.5, -0.5, 0.3])):
    r = so.minimize(lambda b: -limit_log(b), start, method='BFGS', options={'gtol': 1e-12, 'maxiter': 10000})
    if best is None or r.fun < best.fun:
        best = r
print('supremum %.15g' % -best.fun)
print('maximiser', ' '.join('%.12g' % v for v in best.x))
print('gain %.15g' % (-best.fun - mixture_log(START)))
