#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of the classic
Bayesian fits' climbs to the posterior mode: where they end, and which mode
they report when there are several.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/bayes_modes/, gen.gen and gen.sample, edge.gen and
edge.sample, and expected.csv, which the tests read. The tests never need
Python.

Hard calls; the model is the logistic regression of the case/control
phenotype on the centred genetic columns (as the program codes them: the
allele count, and for the general model also the heterozygote indicator,
each less its mean), intercept prior normal (0, 1).

gen: 1000 samples, 400 cases; variants whose BB carriers (3 or 8) are all
  cases, and whose AB carriers (80 or 150) are cases but for 0 to 3; the
  general model under the default -t_prior (df 3,
  scales 0.2 and 0.5). The posterior has two modes, one with the additive
  effect large and the heterozygote's deviation near 0, one the other way
  round; the table gives the higher (log posterior, betas, Laplace's log10
  Bayes factor there) and the other's log posterior.
edge: 400 samples, 160 cases; 12 heterozygous carriers all cases (c12), 31
  carriers all cases but one (c30), every case a carrier and no control
  (sep); the additive model under -prior_add 0 1 0 100 and -t_prior. The
  modes lie far out, where the posterior is far from quadratic.

Modes by scipy (Nelder-Mead, then BFGS, from a grid of starts); Laplace's
approximation at the mode with the exact Hessian: log posterior at the
mode + p/2 log 2 pi - 1/2 log det H, less the null model's, over log 10.
"""
import os
import numpy as np
import scipy
from scipy.optimize import minimize
from scipy.special import log_expit, expit, gammaln

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "bayes_modes")
os.makedirs(out_dir, exist_ok=True)


def log_t(x, sd, nu):
    return gammaln((nu + 1) / 2) - gammaln(nu / 2) - 0.5 * np.log(nu * np.pi * sd * sd) - (nu + 1) / 2 * np.log1p(x * x / (nu * sd * sd))


def t_curvature(x, sd, nu):
    s = nu * sd * sd
    return -(nu + 1) * (s - x * x) / (s + x * x) ** 2


def log_normal(x, sd):
    return -0.5 * np.log(2 * np.pi * sd * sd) - 0.5 * (x / sd) ** 2


def make(X, y, priors):
    """The log posterior and its Hessian; priors: per genetic column
    ("t", sd) or ("normal", sd)."""
    s = 2.0 * y - 1

    def lp(theta):
        value = np.sum(log_expit(s * (X @ theta))) + log_normal(theta[0], 1)
        for j, (kind, sd) in enumerate(priors):
            b = theta[1 + j]
            value += log_t(b, sd, 3) if kind == "t" else log_normal(b, sd)
        return value

    def hessian(theta):
        mu = expit(X @ theta)
        H = -(X * (mu * (1 - mu))[:, None]).T @ X
        H[0, 0] -= 1
        for j, (kind, sd) in enumerate(priors):
            b = theta[1 + j]
            H[1 + j, 1 + j] += t_curvature(b, sd, 3) if kind == "t" else -1 / sd ** 2
        return H
    return lp, hessian


def modes(lp, hessian, p, grid):
    found = []
    for start in grid:
        r = minimize(lambda t: -lp(t), np.r_[-0.4, start][:p], method="Nelder-Mead", options={"xatol": 1e-12, "fatol": 1e-13, "maxiter": 60000})
        r = minimize(lambda t: -lp(t), r.x, method="BFGS", options={"gtol": 1e-11})
        if np.all(np.linalg.eigvalsh(-hessian(r.x)) > 0) and not any(np.max(np.abs(r.x - f)) < 1e-3 for _, f in found):
            found.append((lp(r.x), r.x))
    found.sort(key=lambda f: -f[0])
    return found


def laplace(lp, hessian, x):
    return lp(x) + 0.5 * len(x) * np.log(2 * np.pi) - 0.5 * np.log(np.linalg.det(-hessian(x)))


def null_laplace(y):
    lp, hessian = make(np.ones((len(y), 1)), y, [])
    found = modes(lp, hessian, 1, [()])
    return laplace(lp, hessian, found[0][1])


def calls_line(name, position, counts):
    return "1 %s %d A G %s\n" % (name, position, " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(c)] for c in counts))


rows = []
# The general model's two modes.
n, cases = 1000, 400
y = (np.arange(n) < cases).astype(int)
null = null_laplace(y)
designs = {"g1": (3, 0, 80, 1), "g2": (3, 0, 80, 3), "g3": (3, 0, 150, 1), "g4": (8, 0, 80, 0), "g5": (8, 0, 150, 0)}
with open(os.path.join(out_dir, "gen.gen"), "w") as gen:
    for k, (name, (bb, bb_controls, ab, ab_controls)) in enumerate(designs.items()):
        c = np.zeros(n, dtype=int)
        c[0:bb - bb_controls] = 2
        c[bb - bb_controls:bb - bb_controls + ab - ab_controls] = 1
        c[cases:cases + bb_controls] = 2
        c[cases + bb_controls:cases + bb_controls + ab_controls] = 1
        gen.write(calls_line(name, 1000 + k, c))
        a = c.astype(float)
        b = (c == 1).astype(float)
        X = np.column_stack([np.ones(n), a - a.mean(), b - b.mean()])
        lp, hessian = make(X, y, [("t", 0.2), ("t", 0.5)])
        grid = [(b1, b2) for b1 in (0, 0.5, 2, 4, 8) for b2 in (-4, 0, 0.5, 2, 4, 8)]
        found = modes(lp, hessian, 3, grid)
        assert len(found) >= 2
        top, x = found[0]
        rows.append(("gen", name, "gen", "t", (laplace(lp, hessian, x) - null) / np.log(10), x[1], x[2], top, found[1][0]))
        print(rows[-1], flush=True)
with open(os.path.join(out_dir, "gen.sample"), "w") as f:
    f.write("ID_1 ID_2 missing cc\n0 0 0 B\n")
    for i in range(n):
        f.write("s%d s%d 0 %d\n" % (i, i, y[i]))

# Modes far out.
n, cases = 400, 160
y = (np.arange(n) < cases).astype(int)
null = null_laplace(y)
carriers = {}
c = np.zeros(n, dtype=int)
c[:12] = 1
carriers["c12"] = c
c = np.zeros(n, dtype=int)
c[:30] = 1
c[cases] = 1
carriers["c30"] = c
c = np.zeros(n, dtype=int)
c[:cases] = 1
carriers["sep"] = c
with open(os.path.join(out_dir, "edge.gen"), "w") as gen:
    for k, (name, c) in enumerate(carriers.items()):
        gen.write(calls_line(name, 1000 + k, c))
        X = np.column_stack([np.ones(n), c - c.mean()])
        for prior, spec in (("normal100", ("normal", 100.0)), ("t", ("t", 0.2))):
            lp, hessian = make(X, y, [spec])
            found = modes(lp, hessian, 2, [(b,) for b in (0, 1, 3, 6, 10, 20, 30)])
            top, x = found[0]
            rows.append(("edge", name, "add", prior, (laplace(lp, hessian, x) - null) / np.log(10), x[1], float("nan"), top, found[1][0] if len(found) > 1 else float("nan")))
            print(rows[-1], flush=True)
with open(os.path.join(out_dir, "edge.sample"), "w") as f:
    f.write("ID_1 ID_2 missing cc\n0 0 0 B\n")
    for i in range(n):
        f.write("s%d s%d 0 %d\n" % (i, i, y[i]))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_bayes_modes_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
    f.write("fixture,rsid,model,prior,log10_bf,beta_1,beta_2,mode_log_posterior,other_log_posterior\n")
    for r in rows:
        f.write("%s,%s,%s,%s,%.8f,%.8f,%.8f,%.6f,%.6f\n" % r)
