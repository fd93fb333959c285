#!/usr/bin/python3
"""Reference Bayes factors of the mixture likelihood with wide priors, for the
end-to-end test of -method score -bayesian where its one Newton step from the
null does not reach the posterior mode (tests/e2e/data/mixture, made by
make_mixture_reference.py; no covariates).

Run once with Debian's python3 (python3-scipy); it writes
tests/e2e/data/mixture/bayes_expected.csv, which the tests read, and prints
the values. The tests never need Python.

The posterior of the additive model: per sample the mixture likelihood
    L_i = sum_j p_ij sigma( s_i ( alpha + beta ( j - m ) ) ),
m the mean expected B allele count (the program centres the genetic column
so), s_i = +1 for a case and -1 for a control, with the priors
alpha ~ N(0, 10^2) and beta ~ N(0, 5^2) (-prior_add 0 10 0 5); the null
model the same with beta = 0. The log10 Bayes factor is given twice: by the
Laplace approximation at the exact mode (found with scipy, the Hessian by
central differences), which is what the program computes, and by numerical
integration of the posterior (scipy's dblquad and quad), which shows how
near that approximation is. beta is the mode's, se the square root of the
inverse Hessian's diagonal entry.
"""
import os
import numpy as np
from scipy import integrate
from scipy.optimize import minimize
from scipy.special import log_expit
from scipy.stats import norm

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "e2e", "data", "mixture")


def read(prefix):
    rows = [l.split() for l in open(os.path.join(data, prefix + ".sample")).read().split("\n")[2:] if l.strip()]
    header = open(os.path.join(data, prefix + ".sample")).readline().split()
    cc = np.array([int(r[header.index("cc")]) for r in rows])
    variants = {}
    for line in open(os.path.join(data, prefix + ".gen")):
        f = line.split()
        variants[f[1]] = np.array(f[5:], float).reshape(-1, 3)
    return cc, variants


def log_posterior(theta, s, P, m, null):
    alpha = theta[0]
    beta = 0.0 if null else theta[1]
    terms = sum(P[:, j] * np.exp(log_expit(s * (alpha + beta * (j - m)))) for j in range(3))
    value = np.sum(np.log(terms)) + norm.logpdf(alpha, 0, 10)
    if not null:
        value += norm.logpdf(beta, 0, 5)
    return value


def laplace(s, P, m, null):
    q = 1 if null else 2
    best = None
    for start in ([0.0] if null else [[0, 0], [0, -3], [0, 3], [0, -8], [0, 8]]):
        r = minimize(lambda t: -log_posterior(t, s, P, m, null), np.atleast_1d(np.array(start, float)), method="BFGS", options={"gtol": 1e-10})
        if best is None or r.fun < best.fun:
            best = r
    theta = best.x
    e = 1e-4
    H = np.zeros((q, q))
    for a in range(q):
        for b in range(q):
            def f(da, db):
                t = np.array(theta)
                t[a] += da
                t[b] += db
                return -log_posterior(t, s, P, m, null)
            H[a, b] = (f(e, e) - f(e, -e) - f(-e, e) + f(-e, -e)) / (4 * e * e)
    return -best.fun + 0.5 * q * np.log(2 * np.pi) - 0.5 * np.log(np.linalg.det(H)), theta, H


rows = []
for prefix, ids in (("mix", ["v1", "v3", "v4"]), ("rare", ["r1", "r2"])):
    cc, variants = read(prefix)
    s = 2.0 * cc - 1.0
    for rsid in ids:
        P = variants[rsid]
        m = np.mean((P[:, 1] + 2 * P[:, 2]) / P.sum(1))
        alternative, theta, H = laplace(s, P, m, False)
        null, null_theta, _ = laplace(s, P, m, True)
        top = log_posterior(theta, s, P, m, False)
        integral, _ = integrate.dblquad(
            lambda b, a: np.exp(log_posterior([a, b], s, P, m, False) - top),
            theta[0] - 6, theta[0] + 6, lambda a: -40, lambda a: 40, epsabs=1e-12, epsrel=1e-9)
        null_top = log_posterior(null_theta, s, P, m, True)
        null_integral, _ = integrate.quad(lambda a: np.exp(log_posterior([a], s, P, m, True) - null_top), null_theta[0] - 6, null_theta[0] + 6, epsabs=1e-13)
        exact = (top + np.log(integral) - null_top - np.log(null_integral)) / np.log(10)
        laplace_bf = (alternative - null) / np.log(10)
        se = np.sqrt(np.linalg.inv(H)[1, 1])
        rows.append((prefix, rsid, laplace_bf, exact, theta[1], se))
        print(prefix, rsid, laplace_bf, exact, theta[1], se)

with open(os.path.join(data, "bayes_expected.csv"), "w") as f:
    f.write("fixture,rsid,laplace_log10_bf,integrated_log10_bf,beta,se\n")
    for r in rows:
        f.write("%s,%s,%.6g,%.6g,%.6g,%.6g\n" % r)
