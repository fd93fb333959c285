#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of genetic columns
that no row can move, beside a covariate separated on its own
(-method newml).

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/frozen_columns/, the genotypes (frozen.gen), the samples
(frozen.sample) and expected.csv, which the tests read. The tests never need
Python.

330 samples of three sites (A 150, B 100, C 80), age (C), grp (D: levels x
and y, and `solo`, one case: its indicator alone separates it) and batch (D:
levels p and q, and `pair`, two cases), cc (B). Hard calls:
  mono   monomorphic in site B;
  left   missing in site C but for ten controls: site C is left out of its
         stratified test (its phenotype does not vary there);
  dom    every sample of site C a carrier (under dom its column there is
         site C's baseline, and under gen its two columns there are one);
  nobb   no sample BB: the general model's two columns (additive and
         heterozygote) are one over every sample;
  plain  an ordinary variant.
Each genetic column that no row moves (0 throughout, or a combination of the
others over every row) is no degree of freedom, and no separation moves it.
The separated samples (solo's, pair's) are at their limit at the supremum,
which is the fit without them and their indicator: statsmodels fits

  null:         cc ~ site baselines + age + grp + [batch]
  alternative:  the same + the genetic columns the rows move
                (stratified: per site; unstratified: add, or add and het)

on the samples left, and scipy gives the likelihood-ratio p-value on as many
degrees of freedom as the alternative has genetic columns.
"""
import csv
import os
import warnings

import numpy as np
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.optimize import linprog
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "frozen_columns")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261217)
sizes = {"A": 150, "B": 100, "C": 80}
site = np.concatenate([[s] * n for s, n in sizes.items()]).astype(object)
N = len(site)
age = np.round(rng.normal(50.0, 10.0, N), 1)
eta = -0.4 + 0.5 * (site == "B") - 0.3 * (site == "C") + 0.03 * (age - 50.0)
cc = (rng.uniform(size=N) < sp.expit(eta)).astype(int)
cases = np.nonzero(cc == 1)[0]
controls = np.nonzero(cc == 0)[0]
grp = rng.choice(["x", "y"], size=N).astype(object)
solo = cases[3]
grp[solo] = "solo"
batch = rng.choice(["p", "q"], size=N).astype(object)
pair = cases[[10, 40]]
batch[pair] = "pair"

# Genotypes: 0, 1, 2, or -1 for missing.
g = {}
g["mono"] = np.where(site == "B", 0, rng.binomial(2, 0.3, N))
g["left"] = rng.binomial(2, 0.3, N)
in_c = np.nonzero(site == "C")[0]
kept_c = [i for i in in_c if cc[i] == 0][:10]
g["left"][[i for i in in_c if i not in kept_c]] = -1
g["dom"] = np.where(site == "C", rng.integers(1, 3, N), rng.binomial(2, 0.45, N))
g["nobb"] = rng.binomial(1, 0.25, N)
g["plain"] = rng.binomial(2, 0.35, N)
names = ["mono", "left", "dom", "nobb", "plain"]


def coded(genotype, model):
    if model == "add":
        return [genotype.astype(float)]
    if model == "dom":
        return [(genotype >= 1).astype(float)]
    # gen: the additive and the heterozygote columns.
    return [genotype.astype(float), (genotype == 1).astype(float)]


def indicators(values, levels):
    return [(values == level).astype(float) for level in levels]


def loglik(y, X):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return sm.Logit(y, X).fit(disp=0, method="newton", tol=1e-12, maxiter=200).llf


def separated(X, y):
    """Whether some direction separates rows of the design (scipy's
    linprog: the largest sum of t_i over a_i'b >= t_i, 0 <= t_i <= 1)."""
    a = X * np.where(y == 1, 1.0, -1.0)[:, None]
    a = a / np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    m, p = a.shape
    c = np.concatenate([np.zeros(p), -np.ones(m)])
    result = linprog(c, A_ub=np.hstack([-a, np.eye(m)]), b_ub=np.zeros(m), bounds=[(None, None)] * p + [(0, 1)] * m, method="highs")
    assert result.status == 0
    return -result.fun > 0.5


def movable(columns, base, rows):
    """The genetic columns the rows move, one at a time: each kept where
    it is not 0 and not a combination of the base and those kept."""
    kept = []
    for c in columns:
        X = np.column_stack(base + kept + [c])[rows]
        if np.linalg.matrix_rank(X / np.maximum(np.linalg.norm(X, axis=0), 1e-300), tol=1e-9) == X.shape[1]:
            kept.append(c)
    return kept


rows = []
for name in names:
    genotype = g[name]
    for stratified, covariates, models in [
        (True, "age grp", ["add", "dom"]),
        (True, "age batch", ["add", "dom", "gen"]),
        (False, "age grp", ["add", "gen"]),
        (False, "age batch", ["gen"]),
        (False, "age", ["gen"]),
    ]:
        analysed = genotype >= 0
        # The samples a covariate separates on its own.
        alone = np.zeros(N, dtype=bool)
        if "grp" in covariates:
            alone[solo] = True
        if "batch" in covariates:
            alone[pair] = True
        strata = ["A", "B", "C"]
        if stratified:
            # A stratum whose analysed samples are of one outcome is left out.
            strata = [s for s in strata if len(set(cc[analysed & (site == s)])) > 1]
        rows_left = analysed & ~alone & np.isin(site, strata)
        base = [np.ones(N)] + (indicators(site, strata[1:]) if stratified else []) + [age]
        if "grp" in covariates:
            base += indicators(grp, ["y"])
        if "batch" in covariates:
            base += indicators(batch, ["q"])
        for model in models:
            if stratified:
                columns = [c * (site == s) for s in strata for c in coded(np.maximum(genotype, 0), model)]
            else:
                columns = coded(np.maximum(genotype, 0), model)
            kept = movable(columns, base, rows_left)
            y = cc[rows_left]
            # The rows left are not separated: the fit has a maximum.
            assert not separated(np.column_stack(base + kept)[rows_left], y), (name, stratified, covariates, model)
            ll0 = loglik(y, np.column_stack(base)[rows_left])
            ll1 = loglik(y, np.column_stack(base + kept)[rows_left])
            df = len(kept)
            p = chi2.sf(max(2 * (ll1 - ll0), 0.0), df)
            rows.append((name, "stratified" if stratified else "plain", covariates.replace(" ", "+"), model, df, p))

with open(os.path.join(out_dir, "frozen.sample"), "w") as f:
    f.write("ID_1 ID_2 missing site age grp batch cc\n0 0 0 D C D D B\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %r %s %s %d\n" % (i, i, site[i], float(age[i]), grp[i], batch[i], cc[i]))
with open(os.path.join(out_dir, "frozen.gen"), "w") as f:
    for v, name in enumerate(names):
        calls = " ".join({-1: "0 0 0", 0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(c)] for c in g[name])
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_frozen_columns_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,design,covariates,model,degrees_of_freedom,lrt_pvalue\n")
    for r in rows:
        f.write("%s,%s,%s,%s,%d,%r\n" % (r[0], r[1], r[2], r[3], r[4], float(r[5])))
for r in rows:
    print(r)


# The data that tests/e2e/e2e_strata.cpp writes: 200 samples, age, batch (a,
# b, or none for every tenth from the fourth), cc; rs2 is AA throughout batch
# b, so that its additive column there is 0 and held: the test is that of
# batch a's effect, on 1 degree of freedom (expected_one_genotype.csv).
n = 200
keep = [i for i in range(n) if i % 10 != 3]
b_batch = np.array([1.0 if (7 * i) % 3 == 0 else 0.0 for i in keep])
b_age = np.array([30.0 + (37 * i) % 41 for i in keep])
b_cc = np.array([1 if (13 * i + 5) % 17 < 8 else 0 for i in keep])
b_g = np.array([0.0 if (7 * i) % 3 == 0 else float((5 * i + 1) % 3) for i in keep])
X0 = np.column_stack([np.ones(len(keep)), b_batch, b_age])
X1 = np.column_stack([X0, b_g * (1 - b_batch)])
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    null_fit = sm.Logit(b_cc, X0).fit(disp=0, method="newton", tol=1e-12)
    fit = sm.Logit(b_cc, X1).fit(disp=0, method="newton", tol=1e-12)
p = chi2.sf(2 * (fit.llf - null_fit.llf), 1)
with open(os.path.join(out_dir, "expected_one_genotype.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_frozen_columns_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,degrees_of_freedom,lrt_pvalue,beta,se\n")
    f.write("rs2,1,%r,%r,%r\n" % (float(p), float(fit.params[-1]), float(fit.bse[-1])))
print("rs2 one genotype in batch b:", p, fit.params[-1], fit.bse[-1])
