#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of stratified
likelihood-based tests (-method newml -stratify_on).

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/strata/, the genotypes (strata.gen), the samples
(strata.sample) and expected.csv, which the tests read. The tests never need
Python.

320 samples: age (C), sex (D: 1 or 2, 4 samples NA), female (B: the same
strata coded 0 and 1, NA where sex is) and status (B), whose log odds are
1.5 higher for sex 2 than for sex 1. Six variants of hard calls (rs4 with 25
missing calls): rs2 raises the odds in sex 2 only, rs3 in both sexes, rs5
through its heterozygotes; rs1, rs4 and rs6 have no effect.

A stratified test has a baseline per stratum and one set of genetic effects
per stratum. For each variant, with the samples that have a sex and a call,
statsmodels fits the logistic regressions

  null:        status ~ 1 + [sex 2] + age
  alternative: status ~ 1 + [sex 2] + age + per stratum s (1, then 2):
                 add:  g * [sex s]
                 gen:  g * [sex s], [g = 1] * [sex s]

(g the B allele count) and scipy gives the likelihood-ratio p-value on
S x P = 2 (add) or 4 (gen) degrees of freedom. The table gives, per model and
variant, the degrees of freedom, that p-value, both log-likelihoods and each
genetic effect's name (as the program names it under -stratify_on sex),
estimate, standard error and Wald p-value, in the program's order: per
stratum, per predictor.
"""
import csv
import os

import numpy as np
import scipy.special as sp
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "strata")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20250314)
N = 320

age = np.round(rng.normal(50.0, 10.0, N), 1)
sex = rng.choice(["1", "2"], size=N).astype(object)
sex[[7, 60, 151, 299]] = "NA"
female = np.where(sex == "NA", "NA", np.where(sex == "2", "1", "0"))

frequencies = [0.30, 0.35, 0.40, 0.45, 0.30, 0.25]
calls = np.array([rng.binomial(2, f, N) for f in frequencies])
calls[3][rng.choice(N, 25, replace=False)] = -1

is_2 = (sex == "2").astype(float)
eta = -0.7 + 1.5 * is_2 + 0.02 * (age - 50.0) \
    + 0.7 * calls[1] * is_2 + 0.5 * calls[2] + 0.8 * (calls[4] == 1)
status = (rng.uniform(size=N) < sp.expit(eta)).astype(int)

variant_names = ["rs%d" % (v + 1) for v in range(len(frequencies))]

with open(os.path.join(out_dir, "strata.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age sex female status\n0 0 0 C D B B\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %s %s %d\n" % (i + 1, i + 1, repr(float(age[i])), sex[i], female[i], status[i]))

with open(os.path.join(out_dir, "strata.gen"), "w") as f:
    for v in range(len(frequencies)):
        fields = ["SNP%d" % (v + 1), variant_names[v], str(1000 + 100 * v), "A", "G"]
        for i in range(N):
            fields.append({0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}[int(calls[v][i])])
        f.write(" ".join(fields) + "\n")

y = status.astype(float)


def fit(X, rows):
    return sm.Logit(y[rows], X[rows]).fit(method="newton", tol=1e-14, maxiter=200, disp=0)


rows_out = []
for model in ["add", "gen"]:
    for v in range(len(frequencies)):
        g = calls[v].astype(float)
        rows = np.where((calls[v] >= 0) & (sex != "NA"))[0]
        base = [np.ones(N), is_2, age]
        genetic = []
        names = []
        for stratum in ["1", "2"]:
            indicator = (sex == stratum).astype(float)
            genetic.append(g * indicator)
            names.append("add/sex=%s/status=1" % stratum)
            if model == "gen":
                genetic.append((g == 1) * indicator)
                names.append("het/sex=%s/status=1" % stratum)
        X = np.column_stack(base + genetic)
        X0 = np.column_stack(base)
        assert np.linalg.matrix_rank(X[rows]) == X.shape[1]
        full = fit(X, rows)
        null = fit(X0, rows)
        df = len(names)
        row = {
            "model": model, "rsid": variant_names[v], "df": df,
            "lrt_pvalue": repr(float(chi2.sf(2 * (full.llf - null.llf), df))),
            "null_ll": repr(float(null.llf)), "ll": repr(float(full.llf)),
        }
        for k, name in enumerate(names):
            j = len(base) + k
            row["name_%d" % (k + 1)] = name
            row["beta_%d" % (k + 1)] = repr(float(full.params[j]))
            row["se_%d" % (k + 1)] = repr(float(full.bse[j]))
            row["wald_pvalue_%d" % (k + 1)] = repr(float(full.pvalues[j]))
        rows_out.append(row)

fields = ["model", "rsid", "df", "lrt_pvalue", "null_ll", "ll"]
for k in range(1, 5):
    fields += ["name_%d" % k, "beta_%d" % k, "se_%d" % k, "wald_pvalue_%d" % k]
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=fields, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows_out)
print("wrote the data and references in", os.path.normpath(out_dir))
