#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of newml's categorical
phenotypes whose mixture likelihood rises to a limit at infinity beside
covariates.

Run once with Debian's python3 (numpy, scipy); it writes, under
tests/e2e/data/categorical_limit_covariates/, limit.gen, limit.sample (300
samples, a phenotype `group` of three categories a, b, c of 150, 100 and 50
samples that follow a continuous covariate `age`; a two-level covariate
`sex`; no genetic effect) and expected.csv, which the test reads. The test
never needs Python.

The variants are imputed and rare, so that each sample may have several
genotypes that share its covariates. In rs1 and rs2 no sample of category c
has a carrier probability above 0.004: along c's genetic effect running to
minus infinity the likelihood rises toward a limit without reaching it,
while the covariates' effects stay finite. rs3 is an ordinary rare variant
whose maximum lies inside.

The reference: the likelihood of the additive model with the covariates
(each sample's the sum over its genotypes of the genotype's probability
times the multinomial probability of its category; a baseline, an age
effect, a sex effect and a genetic effect per category but a) maximised by
BFGS from several starts, and its supremum along c's genetic effect: that
effect held at -20, -40 and -80, the others maximised. A variant is at a
limit where the supremum lies above every finite value found (by more than
1e-9); the test is the likelihood ratio of the supremum (or the maximum)
against the null model with the covariates, on 2 degrees of freedom.
"""
import csv
import os
import warnings

import numpy as np
import scipy.optimize
import scipy.special as sp
from scipy.stats import chi2

warnings.simplefilter("ignore")
here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "categorical_limit_covariates")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261218)
N = 300
names = ["a", "b", "c"]
age = np.round(rng.normal(50, 10, N), 1)
sex = rng.integers(0, 2, N)
# Categories that follow age and sex, 150, 100 and 50 of them.
score = 0.06 * (age - 50) + 0.5 * sex + rng.logistic(0, 1, N)
order = np.argsort(score)
group = np.empty(N, dtype=int)
group[order[:150]] = 0
group[order[150:250]] = 1
group[order[250:]] = 2


def rare(frequency, ceiling_in_c):
    """Imputed genotypes of a rare variant: a few likely carriers, many
    unlikely ones; in category c every carrier probability at most
    `ceiling_in_c` (None: as elsewhere)."""
    q = rng.uniform(0, 0.02, N)
    carriers = rng.uniform(size=N) < frequency
    q[carriers] = rng.uniform(0.6, 1.0, carriers.sum())
    if ceiling_in_c is not None:
        c = group == 2
        q[c] = rng.uniform(0.0005, ceiling_in_c, c.sum())
    bb = q * rng.uniform(0, 0.05, N)
    return np.column_stack([1 - q, q - bb, bb])


variants = [("rs1", rare(0.06, 0.004)), ("rs2", rare(0.04, 0.003)), ("rs3", rare(0.08, None))]
# The covariates, centred and scaled (the likelihood's maxima and suprema do
# not depend on it), with the baseline.
design = np.column_stack([np.ones(N), (age - age.mean()) / age.std(), sex - sex.mean()])


def log_likelihood(theta, P, with_genetic):
    k = design.shape[1] + (1 if with_genetic else 0)
    th = theta.reshape(2, k)
    terms = []
    for g in range(3):
        eta = np.zeros((N, 3))
        for c in (1, 2):
            eta[:, c] = design @ th[c - 1, :3] + (g * th[c - 1, 3] if with_genetic else 0.0)
        terms.append(np.log(np.maximum(P[:, g], 1e-300)) + eta[np.arange(N), group] - sp.logsumexp(eta, axis=1))
    return float(sp.logsumexp(np.array(terms), axis=0).sum())


def maximise(f, k, starts):
    best = None
    for x0 in starts:
        r = scipy.optimize.minimize(lambda t: -f(t), np.resize(x0, k), method="BFGS", options={"gtol": 1e-10, "maxiter": 20000})
        if best is None or r.fun < best.fun:
            best = r
    return -best.fun, best.x


rows = []
for rsid, P in variants:
    null, _ = maximise(lambda t: log_likelihood(t, P, False), 6, [[0.0]])
    value, x = maximise(lambda t: log_likelihood(t, P, True), 8, [[0.0], [-1.0, 1.0, 0.5, 1.0, -1.0, 0.5, 0.2, -1.0], [0.5, 0.2, 0.1, -2.0, -1.0, 0.3, 0.1, -5.0]])
    limits = []
    for held in (-20.0, -40.0, -80.0):
        limits.append(maximise(lambda t: log_likelihood(np.insert(t, 7, held), P, True), 7, [x[:7]])[0])
    supremum = max(limits)
    at_limit = supremum > value + 1e-9 and limits[2] >= limits[0]
    top = max(value, supremum) if at_limit else value
    rows.append({
        "rsid": rsid, "at_limit": int(at_limit), "null_ll": repr(null), "ll": repr(top),
        "lrt_pvalue": repr(float(chi2.sf(2 * (top - null), 2))),
        "c_carrier_probability_max": repr(float((P[group == 2, 1] + P[group == 2, 2]).max())),
    })

with open(os.path.join(out_dir, "limit.gen"), "w") as f:
    for k, (rsid, P) in enumerate(variants):
        f.write("1 %s %s %d A G %s\n" % (rsid, rsid, 1000 * (k + 1), " ".join("%.6f" % v for v in P.reshape(-1))))
with open(os.path.join(out_dir, "limit.sample"), "w") as f:
    f.write("ID_1 ID_2 missing group age sex\n0 0 0 D C D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %.1f %s\n" % (i + 1, i + 1, names[group[i]], age[i], "fm"[sex[i]]))
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
for r in rows:
    print(r)
