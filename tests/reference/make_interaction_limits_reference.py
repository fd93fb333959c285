#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of newml's
-interaction fits at no maximum: a binary status, a covariate age and rare
imputed variants, tested with the additive effect and its product with age.

Run once with Debian's python3 (numpy, scipy); it writes, under
tests/e2e/data/interaction_limits/, interaction.gen, interaction.sample and
expected.csv, which the test reads. The test never needs Python.

600 samples, age (C) drawn normal, status (B) with a small age effect and
no genetic one. Each variant has a few possible carriers (probabilities of
the heterozygote up to 0.4, of the other homozygote up to 0.05) and 20 to
200 samples with probabilities of a few thousandths, as rare imputed
variants have; the rest are certain non-carriers. Beside them, ordinary
imputed variants (frequency 0.1). Variants are drawn (seeded) until three
ordinary ones at a maximum and eight rare ones at a limit are found:
  at a limit   the likelihood has no finite maximum: fits from many starts
               (trust-region Newton steps on the exact derivatives) run off,
               and along their direction, the other parameters maximised,
               the likelihood rises all the way to its limit;
  at a maximum the fits from every start meet at one point with |effects|
               below 3 where the information is positive definite.

The likelihood: each sample's is the sum over its genotypes g of their
probabilities times the logistic probability of its status at
b0 + b1 age_z + g (b2 + b3 age_z) (age_z the standardised age; the program's
centring of the columns changes no maximum). expected.csv has, per variant,
whether it is at a limit and the likelihood-ratio test on 2 degrees of
freedom against the fit without the variant: at a maximum that of the
maximum, at a limit that of the supremum.

The supremum of a variant at a limit: along a direction of the genetic
effects the possible carriers on one side of an age (where b2 + b3 age_z
changes sign) tend to their status's probability 1, those on the other to 0,
and those of that very age keep their effect, which with the other
parameters is maximised; the supremum is the highest of these limits over
every possible carriers' age either way (and every carrier on one side),
or the fits' highest value where that is higher.
"""
import csv
import os

import numpy as np
from scipy.optimize import minimize
from scipy.special import expit
from scipy.stats import chi2

out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data", "interaction_limits")
os.makedirs(out_dir, exist_ok=True)
rng = np.random.default_rng(20261217)
N = 600
age = np.round(rng.normal(50, 12, N), 1)
z = (age - age.mean()) / age.std()
status = (rng.uniform(size=N) < expit(-0.7 + 0.3 * z)).astype(int)
s = np.where(status == 1, 1.0, -1.0)


def negative_log_likelihood(b, P, genetic):
    X0 = np.stack([np.ones(N), z], axis=1)
    rows = [np.hstack([X0, g * np.stack([np.ones(N), z], axis=1)]) if genetic else X0 for g in range(3)]
    L = np.zeros(N)
    sig = []
    for g in range(3):
        q = expit(s * (rows[g] @ b))
        L += P[:, g] * q
        sig.append(q)
    gi = np.zeros((N, len(b)))
    H = np.zeros((len(b), len(b)))
    for g in range(3):
        w = P[:, g] * sig[g] * (1 - sig[g]) / L
        gi += (w * s)[:, None] * rows[g]
        H += (rows[g] * (w * (1 - 2 * sig[g]))[:, None]).T @ rows[g]
    H -= gi.T @ gi
    return -np.sum(np.log(L)), -gi.sum(0), -H


def fit(P, genetic=True, starts=16, fixed=None, seed=1):
    r = np.random.default_rng(seed)
    k = 4 if genetic else 2
    free = np.ones(k, bool)
    if fixed is not None:
        free[2:] = False
    best = None
    for start in range(starts):
        x0 = np.zeros(k)
        if fixed is not None:
            x0[2:] = fixed
        elif start > 0 and genetic:
            x0[2:] = r.normal(0, 3 if start < starts // 2 else 30, 2)

        def parts(v, which):
            b = x0.copy()
            b[free] = v
            value = negative_log_likelihood(b, P, genetic)[which]
            return value if which == 0 else (value[free] if which == 1 else value[np.ix_(free, free)])
        res = minimize(lambda v: parts(v, 0), x0[free], jac=lambda v: parts(v, 1), hess=lambda v: parts(v, 2),
                       method="trust-exact", options={"gtol": 1e-10, "maxiter": 3000})
        b = x0.copy()
        b[free] = res.x
        if best is None or res.fun < best[0]:
            best = (res.fun, b)
    return -best[0], best[1]


def draw_common():
    # An ordinary imputed variant (frequency 0.1): each sample's genotype
    # blurred toward the population's frequencies by an amount of its own.
    calls = rng.binomial(2, 0.1, N)
    hwe = np.array([0.81, 0.18, 0.01])
    w = rng.uniform(0.0, 0.6, N)[:, None]
    return np.round((1 - w) * np.eye(3)[calls] + w * hwe[None, :], 6)


def draw():
    P = np.zeros((N, 3))
    P[:, 0] = 1
    for i in rng.choice(N, int(rng.integers(2, 8)), replace=False):
        a, b = rng.uniform(0.001, 0.4), rng.uniform(0.0, 0.05)
        P[i] = [1 - a - b, a, b]
    for i in rng.choice(N, int(rng.integers(20, 200)), replace=False):
        if P[i, 0] == 1:
            a = rng.choice([0.001, 0.002, 0.003, 0.005])
            b = rng.choice([0.0, 0.0, 0.001])
            P[i] = [1 - a - b, a, b]
    return np.round(P, 6)


def classify(P):
    null, _ = fit(P, genetic=False, starts=1)
    best, b = fit(P)
    effects = b[2:]
    if np.abs(effects).max() < 3:
        H = negative_log_likelihood(b, P, True)[2]
        again, b2 = fit(P, seed=2)
        if np.all(np.linalg.eigvalsh(H) > 1e-6) and abs(again - best) < 1e-8 and np.abs(b2 - b).max() < 1e-4:
            return "maximum", chi2.sf(2 * (best - null), 2)
        return None, None
    if np.abs(effects).max() < 100:
        return None, None
    u = effects / np.linalg.norm(effects)
    along = [fit(P, starts=1, fixed=t * u)[0] for t in (10, 100, 1000, 10000)]
    if all(later >= earlier - 1e-9 for earlier, later in zip(along, along[1:])) and along[-1] >= best - 1e-9 and along[-1] > along[0] + 1e-6:
        return "limit", None
    return None, None


def limit_value(v, P, side):
    """The limit's log and its derivatives at v = (b0, b1, b2, b3): a sample
    with side +1 has its possible genotypes' rows at its status's
    probability 1, -1 at 0, 0 as at v."""
    carriers = P[:, 1] + P[:, 2]
    rows = [np.stack([np.ones(N), z, g * np.ones(N), g * z], axis=1) for g in range(3)]
    comp, sig = [], []
    for g in range(3):
        q = expit(s * (rows[g] @ v))
        weight = P[:, g] if g == 0 else np.where(side == 0, P[:, g], 0.0)
        comp.append(weight * q)
        sig.append(q)
    L = np.where(side > 0, carriers, 0.0) + sum(comp)
    gi = np.zeros((N, 4))
    H = np.zeros((4, 4))
    for g in range(3):
        w = comp[g] * (1 - sig[g]) / L
        gi += (w * s)[:, None] * rows[g]
        H += (rows[g] * (w * (1 - 2 * sig[g]))[:, None]).T @ rows[g]
    H -= gi.T @ gi
    return np.sum(np.log(L)), gi.sum(0), H


def supremum(P, fitted):
    carriers = P[:, 1] + P[:, 2]
    ages = np.unique(z[carriers > 0])
    best = fitted
    for orient in (1.0, -1.0):
        for cut in [None] + list(ages):
            along = orient * np.ones(N) if cut is None else orient * (z - cut)
            side = np.where(np.abs(along) < 1e-12, 0.0, np.sign(along) * s)
            res = minimize(lambda v: -limit_value(v, P, side)[0], np.zeros(4), jac=lambda v: -limit_value(v, P, side)[1],
                           hess=lambda v: -limit_value(v, P, side)[2], method="trust-exact", options={"gtol": 1e-10, "maxiter": 200})
            best = max(best, -res.fun)
    return best


found = {"limit": [], "maximum": []}
drawn = 0
while len(found["limit"]) < 8 or len(found["maximum"]) < 3:
    drawn += 1
    P = draw_common() if len(found["maximum"]) < 3 else draw()
    kind, pvalue = classify(P)
    if kind is not None and len(found[kind]) < (8 if kind == "limit" else 3):
        found[kind].append((P, pvalue))

variants = []
for kind in ("limit", "maximum"):
    for P, pvalue in found[kind]:
        if kind == "limit":
            null, _ = fit(P, genetic=False, starts=1)
            pvalue = chi2.sf(2 * (supremum(P, fit(P)[0]) - null), 2)
        variants.append(("rs%d" % (len(variants) + 1), kind, P, pvalue))

with open(os.path.join(out_dir, "interaction.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age status\n0 0 0 C B\n")
    for i in range(N):
        f.write("s%d s%d 0 %r %d\n" % (i + 1, i + 1, float(age[i]), status[i]))
with open(os.path.join(out_dir, "interaction.gen"), "w") as f:
    for v, (rsid, kind, P, pvalue) in enumerate(variants):
        fields = ["SNP%d" % (v + 1), rsid, str(1000 + v), "A", "G"] + ["%.6f" % x for x in P.ravel()]
        f.write(" ".join(fields) + "\n")
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["rsid", "at_limit", "lrt_pvalue"])
    for rsid, kind, P, pvalue in variants:
        w.writerow([rsid, "1" if kind == "limit" else "0", "%.6g" % pvalue])
