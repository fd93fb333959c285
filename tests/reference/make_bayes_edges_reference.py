#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of the Bayes factors
of case/control phenotypes whose posterior is far from normal: separated
data, and Student t priors that give the posterior two peaks.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/bayes_edges/, edges.gen, edges.sample and expected.csv,
which the tests read. The tests never need Python.

The model: per sample the sum over its three genotypes of the genotype's
probability times the logistic probability of its outcome,
    L_i = sum_j p_ij sigma( s_i ( alpha + beta j ) ),
s_i = +1 for a case and -1 for a control, j the allele count less the
mean expected count of the variant, as the program codes it (with hard
calls, the logistic likelihood of the centred allele count). Priors: alpha normal (mean 0, sd 1), beta
Student t (df nu, location m, scale sd) or normal. The log10 Bayes factor
compares the marginal likelihoods of the model with beta and without it.

For each variant and prior the table gives
  mode_beta, mode_log_posterior   the highest mode of the posterior (the
                                  maximiser started from many points);
  laplace   log10 BF by Laplace's method at that mode, each marginal
            log posterior at the mode + p/2 log 2 pi - 1/2 log det H, H
            the exact negative Hessian;
  integral  log10 BF by numerical integration of the posterior over a
            fine grid (the null by Gauss-Hermite around its mode).
  other_beta  the other, lower, mode where there is one (else nan).

400 samples, 160 cases:
  rs_sep   16 heterozygous carriers, all cases (separated data).
  rs_peak  30 heterozygous carriers, 29 of them cases.
  rs_imp   rs_peak with the genotypes of 40 samples uncertain.
  rs_ord   a common variant with a modest effect.
"""
import os
import numpy as np
import scipy
from scipy.optimize import minimize
from scipy.special import expit, log_expit, gammaln
from numpy.polynomial.hermite import hermgauss

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "bayes_edges")
os.makedirs(out_dir, exist_ok=True)

n = 400
cases = 160
y = np.zeros(n, dtype=int)
y[:cases] = 1
s = np.where(y == 1, 1.0, -1.0)
h = np.array([0.0, 1.0, 2.0])
rng = np.random.RandomState(11)


def hard(counts):
    P = np.zeros((n, 3))
    P[np.arange(n), counts] = 1
    return P


probs = {}
c = np.zeros(n, dtype=int)
c[:16] = 1
probs["rs_sep"] = hard(c)
c = np.zeros(n, dtype=int)
c[:29] = 1
c[cases] = 1
probs["rs_peak"] = hard(c)
P = probs["rs_peak"].copy()
for i in list(range(0, 20)) + list(range(cases, cases + 20)):
    P[i] = (0.5, 0.45, 0.05) if P[i][1] == 1 else (0.9, 0.09, 0.01)
probs["rs_imp"] = P
f = 0.3
counts = rng.choice(3, size=n, p=[(1 - f) ** 2, 2 * f * (1 - f), f * f])
# A modest effect: cases carry somewhat more of the allele.
counts[:cases] = np.maximum(counts[:cases], rng.choice(3, size=cases, p=[0.7, 0.25, 0.05]))
probs["rs_ord"] = hard(counts)
variants = ["rs_sep", "rs_peak", "rs_imp", "rs_ord"]


def collapse(P):
    """The distinct (probabilities, outcome) rows and their counts: the
    likelihood is a sum over them."""
    keys = {}
    for i in range(n):
        key = (tuple(P[i]), s[i])
        keys[key] = keys.get(key, 0) + 1
    rows = np.array([k[0] for k in keys])
    signs = np.array([k[1] for k in keys])
    counts = np.array(list(keys.values()), dtype=float)
    # The genetic values are centred on the mean expected allele count.
    return rows, signs, counts, float(np.mean(P @ h))


def loglik(alpha, beta, P):
    rows, signs, counts, centre = collapse(P) if not isinstance(P, tuple) else P
    u = signs[:, None] * (alpha + beta * (h[None, :] - centre))
    with np.errstate(divide="ignore"):
        terms = np.log(rows) + log_expit(u)
    top = terms.max(axis=1)
    return float(np.sum(counts * (top + np.log(np.exp(terms - top[:, None]).sum(axis=1)))))


def log_t(x, m, sd, nu):
    d = x - m
    return gammaln((nu + 1) / 2) - gammaln(nu / 2) - 0.5 * np.log(nu * np.pi * sd * sd) - (nu + 1) / 2 * np.log1p(d * d / (nu * sd * sd))


def log_normal(x, m, sd):
    return -0.5 * np.log(2 * np.pi * sd * sd) - 0.5 * ((x - m) / sd) ** 2


def make_log_posterior(P, prior):
    nu, m, sd = prior
    P = collapse(P)

    def lp(theta):
        a, b = theta
        g = log_t(b, m, sd, nu) if nu else log_normal(b, m, sd)
        return loglik(a, b, P) + log_normal(a, 0, 1) + g
    return lp


def hessian(f, x, step=1e-4):
    k = len(x)
    H = np.zeros((k, k))
    for a in range(k):
        for b in range(k):
            ea = np.zeros(k)
            eb = np.zeros(k)
            ea[a] = step
            eb[b] = step
            H[a, b] = (f(x + ea + eb) - f(x + ea - eb) - f(x - ea + eb) + f(x - ea - eb)) / (4 * step * step)
    return H


def null_marginal():
    flat = collapse(np.tile([1.0, 0.0, 0.0], (n, 1)))
    lp = lambda a: loglik(a, 0.0, flat) + log_normal(a, 0, 1)
    best = minimize(lambda t: -lp(t[0]), [0.0], method="BFGS", options={"gtol": 1e-10})
    a0 = best.x[0]
    H = -hessian(lambda t: lp(t[0]), np.array([a0]))[0, 0]
    laplace = lp(a0) + 0.5 * np.log(2 * np.pi) - 0.5 * np.log(H)
    x, w = hermgauss(80)
    sd = 1 / np.sqrt(H)
    top = lp(a0)
    values = np.array([lp(a0 + np.sqrt(2) * sd * xi) for xi in x])
    integral = top + np.log(np.sum(w * np.exp(values - top + x * x)) * np.sqrt(2) * sd)
    return laplace, integral


NULL_LAPLACE, NULL_INTEGRAL = null_marginal()


def modes(lp):
    found = []
    for b0 in [-3, -1, 0, 0.5, 1, 2, 3, 4, 6, 8, 12, 20]:
        r = minimize(lambda t: -lp(t), [-0.4, b0], method="Nelder-Mead", options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 20000})
        r = minimize(lambda t: -lp(t), r.x, method="BFGS", options={"gtol": 1e-9})
        if not any(abs(r.x[1] - f[1][1]) < 1e-3 for f in found):
            H = -hessian(lp, r.x)
            if np.all(np.linalg.eigvalsh(H) > 0):
                found.append((-r.fun, r.x))
    found.sort(key=lambda f: -f[0])
    return found


def integral(lp, mode):
    # A fine grid over the region where the posterior is not negligible.
    a = np.linspace(mode[0] - 1.0, mode[0] + 1.0, 241)
    b = np.linspace(-4, 20, 4801)
    top = lp(mode)
    rows, signs, counts, centre = collapse(P_current)
    total = 0.0
    for bj in b:
        u = signs[:, None, None] * (a[None, :, None] + bj * (h[None, None, :] - centre))
        with np.errstate(divide="ignore"):
            terms = np.log(rows)[:, None, :] + log_expit(u)
        tt = terms.max(axis=2)
        ll = np.sum(counts[:, None] * (tt + np.log(np.exp(terms - tt[:, :, None]).sum(axis=2))), axis=0)
        nu, m, sd = prior_current
        g = log_t(bj, m, sd, nu) if nu else log_normal(bj, m, sd)
        total += np.sum(np.exp(ll + log_normal(a, 0, 1) + g - top))
    return top + np.log(total * (a[1] - a[0]) * (b[1] - b[0]))


priors = {
    "t3_0.2": (3, 0.0, 0.2),
    "t1_0.3_0.5": (1, 0.3, 0.5),
    "t3_0.05": (3, 0.0, 0.05),
    "normal_0.2": (0, 0.0, 0.2),
}
rows = []
for v in variants:
    for name, prior in priors.items():
        P_current = probs[v]
        prior_current = prior
        lp = make_log_posterior(P_current, prior)
        found = modes(lp)
        top_value, mode = found[0]
        H = -hessian(lp, mode)
        laplace = top_value + np.log(2 * np.pi) - 0.5 * np.log(np.linalg.det(H))
        exact = integral(lp, mode)
        other = found[1][1][1] if len(found) > 1 else float("nan")
        rows.append((v, name, mode[1], top_value, (laplace - NULL_LAPLACE) / np.log(10), (exact - NULL_INTEGRAL) / np.log(10), other))
        print(v, name, rows[-1][2:], flush=True)

with open(os.path.join(out_dir, "expected.csv"), "w") as out:
    out.write("# Generated by tests/reference/make_bayes_edges_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
    out.write("rsid,prior,mode_beta,mode_log_posterior,laplace,integral,other_beta\n")
    for r in rows:
        out.write("%s,%s,%.6f,%.6f,%.6f,%.6f,%.6f\n" % r)

with open(os.path.join(out_dir, "edges.sample"), "w") as out:
    out.write("ID_1 ID_2 missing cc\n0 0 0 B\n")
    for i in range(n):
        out.write("s%d s%d 0 %d\n" % (i, i, y[i]))
with open(os.path.join(out_dir, "edges.gen"), "w") as out:
    for k, v in enumerate(variants):
        values = " ".join("%g %g %g" % tuple(p) for p in probs[v])
        out.write("01 %s %s %d A G %s\n" % (v, v, 1000 * (k + 1), values))
