#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of a separation
among the covariates alone: a covariate level whose samples all have one
outcome.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes, under tests/e2e/data/covariate_separation/, the genotypes and
samples three times (all samples: cs.gen, cs.sample; without the two
samples of the level `pair`: cs_a.*; without those and the three of the
level `trio`: cs_b.*) and expected.csv, which the tests read. The tests never
need Python.

400 samples, cc about 40% cases; a discrete covariate `site` with two large
levels, `pair` (two samples, both controls: the covariates alone separate
them, the level's coefficient runs to minus infinity and the two count
with their outcome's probability 1 at the supremum, whatever the genetic
effect) and `trio` (two controls and one case); a continuous covariate
`age`. So the likelihood's supremum over all samples is its maximum over the
samples without `pair`, and the test of the two suprema is the test on
those samples.
  m1  every certain carrier a control (one of them in `pair`), one case a
      carrier with probability 0.3: the mixture likelihood of ml, em and
      newml rises toward a limit as the effect runs to minus infinity (no
      finite maximum); the likelihood-ratio test at that limit.
  m2  an ordinary imputed variant.
  h1  an ordinary variant of hard calls.
  x1  hard calls, the case of `trio` missing: over this variant's samples
      the covariates alone separate the two controls of `trio` too.
The limit of m1 is found as the mixture likelihood maximised over the
intercept and covariates with the genetic effect held at -19, -40 and -80
(scipy's BFGS); it no longer moves. The other values are statsmodels' fits
(hard calls, expected dosages) or the mixture likelihood maximised by BFGS,
on the samples the separation leaves, against the null fit on the same.
"""
import os
import warnings
import numpy as np
from scipy.optimize import minimize
from scipy.stats import chi2
import statsmodels
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "covariate_separation")
os.makedirs(out_dir, exist_ok=True)

n = 400
cc = np.array([1 if (7 * i + 2) % 10 < 4 else 0 for i in range(n)])
controls = [i for i in range(n) if cc[i] == 0]
cases = [i for i in range(n) if cc[i] == 1]
site = np.array(["north" if (5 * i) % 3 else "south" for i in range(n)], dtype=object)
pair = [controls[17], controls[150]]
trio = [controls[60], controls[200], cases[90]]
for i in pair:
    site[i] = "pair"
for i in trio:
    site[i] = "trio"
age = np.array([40.0 + ((13 * i) % 37) * 0.75 + (i % 3) for i in range(n)])

AA, AB, BB = [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]
probabilities = {}
m1 = np.tile(AA, (n, 1))
for i in controls[20:27] + [pair[0]]:
    m1[i] = AB
m1[cases[33]] = [0.7, 0.3, 0.0]
probabilities["m1"] = m1
m2 = np.tile(AA, (n, 1))
for i in range(n):
    if i % 4 == 0:
        m2[i] = [0.25, 0.6, 0.15] if cc[i] else [0.5, 0.4, 0.1]
    elif i % 11 == 0:
        m2[i] = [0.0, 0.2, 0.8]
    elif i % 13 == 0:
        m2[i] = AB
m2[pair[1]] = [0.1, 0.5, 0.4]
probabilities["m2"] = m2
h1 = np.array([AA, AB, BB])[[(3 * i + i // 5 + cc[i] * (i % 2)) % 3 for i in range(n)]]
probabilities["h1"] = h1
x1 = np.array([AA, AB, BB])[[(i + i // 3 + cc[i] * (i % 3 == 0)) % 3 for i in range(n)]]
x1[trio[2]] = [0.0, 0.0, 0.0]
probabilities["x1"] = x1
names = ["m1", "m2", "h1", "x1"]

levels = ["north", "south", "pair", "trio"]


def design(samples):
    return np.column_stack(
        [np.ones(len(samples))]
        + [(site[samples] == level).astype(float) for level in levels[1:]]
        + [age[samples]]
    )


def kept_columns(X):
    # The columns the samples determine: a level no sample has is no column.
    return X[:, np.abs(X).sum(axis=0) > 0]


def mixture_loglik(theta, X, y, P, fixed_beta=None):
    b = theta if fixed_beta is None else np.concatenate([theta, [fixed_beta]])
    total = 0.0
    for genotype in range(3):
        eta = X @ b[:-1] + genotype * b[-1]
        outcome = np.where(y == 1, 1.0 / (1.0 + np.exp(-eta)), 1.0 / (1.0 + np.exp(eta)))
        total = total + P[:, genotype] * outcome
    return float(np.sum(np.log(total)))


rows = []
for name in names:
    P = probabilities[name]
    left_out = set(pair) | (set(trio) if name == "x1" else set())
    samples = np.array([i for i in range(n) if i not in left_out and P[i].sum() > 0])
    X = kept_columns(design(samples))
    y = cc[samples]
    Pk = P[samples]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        null = sm.Logit(y, X).fit(disp=0, tol=1e-12, maxiter=200)
    if name in ("m1", "m2"):
        if name == "m1":
            limits = []
            for b in (-19.0, -40.0, -80.0):
                fit = minimize(lambda t: -mixture_loglik(t, X, y, Pk, b), null.params, method="BFGS", options={"gtol": 1e-10})
                limits.append(-fit.fun)
            assert max(limits) - min(limits) < 1e-6, limits
            ll1 = limits[-1]
            print("m1 profile limits", limits)
        else:
            fit = minimize(lambda t: -mixture_loglik(t, X, y, Pk), np.concatenate([null.params, [0.0]]), method="BFGS", options={"gtol": 1e-10})
            ll1 = -fit.fun
        rows.append((name, "mixture", 1 if name == "m1" else 0, chi2.sf(max(2 * (ll1 - null.llf), 0.0), 1), len(samples)))
    # The expected dosage's fit (threshold's calls are the same on hard calls).
    dosage = Pk @ np.array([0.0, 1.0, 2.0])
    if name in ("h1", "x1", "m2"):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            alternative = sm.Logit(y, np.column_stack([X, dosage])).fit(disp=0, tol=1e-12, maxiter=200)
        rows.append((name, "dosage", 0, chi2.sf(max(2 * (alternative.llf - null.llf), 0.0), 1), len(samples)))


def write_set(suffix, left_out):
    kept = [i for i in range(n) if i not in left_out]
    with open(os.path.join(out_dir, "cs%s.gen" % suffix), "w") as f:
        for v, name in enumerate(names):
            calls = " ".join("%r %r %r" % tuple(float(q) for q in probabilities[name][i]) for i in kept)
            f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
    with open(os.path.join(out_dir, "cs%s.sample" % suffix), "w") as f:
        f.write("ID_1 ID_2 missing site age cc\n0 0 0 D C B\n")
        for i in kept:
            f.write("s%d s%d 0 %s %r %d\n" % (i, i, site[i], float(age[i]), cc[i]))


write_set("", set())
write_set("_a", set(pair))
write_set("_b", set(pair) | set(trio))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_covariate_separation_reference.py (scipy BFGS, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,likelihood,no_finite_maximum,lrt_pvalue,samples\n")
    for r in rows:
        f.write("%s,%s,%d,%r,%d\n" % (r[0], r[1], r[2], float(r[3]), r[4]))
for r in rows:
    print(r)
