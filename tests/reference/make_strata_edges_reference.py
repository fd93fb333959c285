#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of strata that tell
nothing of a genetic effect (-method newml -stratify_on site).

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/strata_edges/, the genotypes (edges.gen), the samples
(edges.sample) and expected.csv, which the tests read. The tests never need
Python.

580 samples: age (C), site (D) and status (B). Site A has 300 samples, 10 of
them without status; site B 240; site C 30, all cases; site D 10, none with a
status. Four variants of hard calls: rs1 raises the odds in site A, rs3 in
site B, rs2 has no effect and rs4 has 40 missing calls.

Sites C and D carry no information on a genetic effect: the statsmodels fits
use the samples analysed of sites A and B with a call, as

  null:        status ~ 1 + [site B] + age
  alternative: status ~ 1 + [site B] + age + per site s (A, then B):
                 add:  g * [site s]
                 gen:  g * [site s], [g = 1] * [site s]

(g the B allele count) and scipy gives the likelihood-ratio p-value on
2 (add) or 4 (gen) degrees of freedom. The table gives, per model and
variant, the degrees of freedom, that p-value, both log-likelihoods and each
genetic effect's name, estimate, standard error and Wald p-value, in the
program's order, and the number of samples analysed of sites A and B with a
call.
"""
import csv
import os

import numpy as np
import scipy.special as sp
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "strata_edges")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261217)
sizes = {"A": 300, "B": 240, "C": 30, "D": 10}
site = np.concatenate([[s] * n for s, n in sizes.items()])
N = len(site)
age = np.round(rng.normal(50.0, 10.0, N), 1)
frequencies = [0.30, 0.35, 0.40, 0.30]
calls = np.array([rng.binomial(2, f, N) for f in frequencies])
calls[3][rng.choice(N, 40, replace=False)] = -1

in_a = (site == "A").astype(float)
in_b = (site == "B").astype(float)
eta = -0.5 + 0.4 * in_b + 0.02 * (age - 50.0) + 0.8 * calls[0] * in_a + 0.8 * calls[2] * in_b
status = (rng.uniform(size=N) < sp.expit(eta)).astype(int).astype(object)
status[site == "C"] = 1
status[site == "D"] = "NA"
status[np.flatnonzero(site == "A")[rng.choice(sizes["A"], 10, replace=False)]] = "NA"

variant_names = ["rs%d" % (v + 1) for v in range(len(frequencies))]

with open(os.path.join(out_dir, "edges.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age site status\n0 0 0 C D B\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %s %s\n" % (i + 1, i + 1, repr(float(age[i])), site[i], status[i]))

with open(os.path.join(out_dir, "edges.gen"), "w") as f:
    for v in range(len(frequencies)):
        fields = ["SNP%d" % (v + 1), variant_names[v], str(1000 + 100 * v), "A", "G"]
        for i in range(N):
            fields.append({0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}[int(calls[v][i])])
        f.write(" ".join(fields) + "\n")

has_status = status != "NA"
y = np.where(has_status, status, 0).astype(float)


def fit(X, rows):
    return sm.Logit(y[rows], X[rows]).fit(method="newton", tol=1e-14, maxiter=200, disp=0)


rows_out = []
for model in ["add", "gen"]:
    for v in range(len(frequencies)):
        g = calls[v].astype(float)
        rows = has_status & (calls[v] >= 0) & ((site == "A") | (site == "B"))
        base = np.column_stack([np.ones(N), in_b, age])
        null = fit(base, rows)
        genetic, names = [], []
        for s, indicator in (("A", in_a), ("B", in_b)):
            genetic.append(g * indicator)
            names.append("add/site=%s/status=1" % s)
            if model == "gen":
                genetic.append((g == 1) * indicator)
                names.append("het/site=%s/status=1" % s)
        alternative = fit(np.column_stack([base] + genetic), rows)
        df = len(genetic)
        statistic = 2.0 * (alternative.llf - null.llf)
        row = {"model": model, "rsid": variant_names[v], "df": df, "lrt_pvalue": repr(float(chi2.sf(statistic, df))),
               "null_ll": repr(float(null.llf)), "ll": repr(float(alternative.llf)), "analysed": int(rows.sum())}
        for k in range(4):
            key = str(k + 1)
            if k < df:
                row["name_" + key] = names[k]
                row["beta_" + key] = repr(float(alternative.params[3 + k]))
                row["se_" + key] = repr(float(alternative.bse[3 + k]))
                row["wald_pvalue_" + key] = repr(float(alternative.pvalues[3 + k]))
            else:
                for name in ("name_", "beta_", "se_", "wald_pvalue_"):
                    row[name + key] = ""
        rows_out.append(row)

columns = ["model", "rsid", "df", "lrt_pvalue", "null_ll", "ll", "analysed"]
for k in range(1, 5):
    columns += ["name_%d" % k, "beta_%d" % k, "se_%d" % k, "wald_pvalue_%d" % k]
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=columns, lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows_out)
