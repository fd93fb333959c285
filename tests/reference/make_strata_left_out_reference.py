#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of a stratum that one
variant's missing genotypes leave with one phenotype value (-method newml
-stratify_on site -cov_names age).

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/strata_left_out/, the genotypes (left_out.gen), the samples
(left_out.sample) and expected.csv, which the test reads. The test never
needs Python.

400 samples: age (C), site (D: A 200, B 160, C 40) and status (B), every site
with cases and controls. Three variants of hard calls, each with some
missing calls: rs1 has calls in every site; rs2 has none for site C's cases
(site C keeps controls only); rs3 none for site A's controls (site A, the
reference, keeps cases only).

For each variant, a site whose samples with a call all have one status is
left out of that variant's test with its samples and parameters: the
statsmodels fits use the samples with a status and a call of the other
sites, as

  null:        status ~ 1 + [site s] for each site kept but the first + age
  alternative: null + per site s kept, in site order:
                 add:  g * [site s]
                 gen:  g * [site s], [g = 1] * [site s]

(g the B allele count) and scipy gives the likelihood-ratio p-value on the
genetic parameters' count of degrees of freedom. The table gives, per model
and variant, the sites left out, the degrees of freedom, that p-value, both
log-likelihoods and each genetic effect's name, estimate, standard error and
Wald p-value, in the program's order, the number of samples fitted and
whether statsmodels found a maximum.
"""
import csv
import os
import warnings

import numpy as np
import scipy.special as sp
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "strata_left_out")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261218)
sites = ["A", "B", "C"]
sizes = {"A": 200, "B": 160, "C": 40}
site = np.concatenate([[s] * n for s, n in sizes.items()])
N = len(site)
age = np.round(rng.normal(50.0, 10.0, N), 1)
indicator = {s: (site == s).astype(float) for s in sites}
frequencies = [0.30, 0.35, 0.40]
calls = np.array([rng.binomial(2, f, N) for f in frequencies])
eta = -0.4 + 0.3 * indicator["B"] - 0.2 * indicator["C"] + 0.02 * (age - 50.0) + 0.5 * calls[0] * indicator["A"]
status = (rng.uniform(size=N) < sp.expit(eta)).astype(int)
for v in range(3):
    calls[v][rng.choice(N, 12, replace=False)] = -1
calls[1][(site == "C") & (status == 1)] = -1
calls[2][(site == "A") & (status == 0)] = -1

variant_names = ["rs%d" % (v + 1) for v in range(len(frequencies))]

with open(os.path.join(out_dir, "left_out.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age site status\n0 0 0 C D B\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %s %d\n" % (i + 1, i + 1, repr(float(age[i])), site[i], status[i]))

with open(os.path.join(out_dir, "left_out.gen"), "w") as f:
    for v in range(len(frequencies)):
        fields = ["SNP%d" % (v + 1), variant_names[v], str(1000 + 100 * v), "A", "G"]
        for i in range(N):
            fields.append({0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}[int(calls[v][i])])
        f.write(" ".join(fields) + "\n")

y = status.astype(float)


def fit(X, rows):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return sm.Logit(y[rows], X[rows]).fit(method="newton", tol=1e-14, maxiter=200, disp=0)


rows_out = []
for model in ["add", "gen"]:
    for v in range(len(frequencies)):
        g = calls[v].astype(float)
        called = calls[v] >= 0
        kept = [s for s in sites if len(set(status[called & (site == s)])) > 1]
        left_out = [s for s in sites if s not in kept]
        rows = called & np.isin(site, kept)
        base = np.column_stack([np.ones(N)] + [indicator[s] for s in kept[1:]] + [age])
        null = fit(base, rows)
        genetic, names = [], []
        for s in kept:
            genetic.append(g * indicator[s])
            names.append("add/site=%s/status=1" % s)
            if model == "gen":
                genetic.append((g == 1) * indicator[s])
                names.append("het/site=%s/status=1" % s)
        alternative = fit(np.column_stack([base] + genetic), rows)
        df = len(genetic)
        first = base.shape[1]
        statistic = 2.0 * (alternative.llf - null.llf)
        # A fit whose genetic effects run away (a site without one
        # genotype's cases) has no estimate; the test checks the program
        # says so.
        converged = int(bool(alternative.mle_retvals["converged"]))
        row = {"model": model, "rsid": variant_names[v], "left_out": ",".join(left_out), "converged": converged, "df": df,
               "lrt_pvalue": repr(float(chi2.sf(statistic, df))),
               "null_ll": repr(float(null.llf)), "ll": repr(float(alternative.llf)), "analysed": int(rows.sum())}
        for k in range(6):
            key = str(k + 1)
            if k < df:
                row["name_" + key] = names[k]
                row["beta_" + key] = repr(float(alternative.params[first + k]))
                row["se_" + key] = repr(float(alternative.bse[first + k]))
                row["wald_pvalue_" + key] = repr(float(alternative.pvalues[first + k]))
            else:
                for name in ("name_", "beta_", "se_", "wald_pvalue_"):
                    row[name + key] = ""
        rows_out.append(row)

columns = ["model", "rsid", "left_out", "converged", "df", "lrt_pvalue", "null_ll", "ll", "analysed"]
for k in range(1, 7):
    columns += ["name_%d" % k, "beta_%d" % k, "se_%d" % k, "wald_pvalue_%d" % k]
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=columns, lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows_out)
