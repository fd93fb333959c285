#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of newml's categorical
phenotypes whose mixture likelihood rises to a limit at infinity.

Run once with Debian's python3 (numpy, scipy); it writes, under
tests/e2e/data/categorical_limit/, limit.gen, limit.sample (300 samples, a
phenotype `group` of three categories a, b, c of 150, 100 and 50 samples,
no genetic effect) and expected.csv, which the test reads. The test never
needs Python.

The variants are imputed and rare. In rs1 and rs2 no sample of category c
has a carrier probability above 0.004 (its possible carriers all uncertain):
along c's genetic effect running to minus infinity those samples gain more
than they lose, and the likelihood rises toward that limit without reaching
it. rs3 is an ordinary rare variant whose maximum lies inside.

The reference: the likelihood of the additive model (each sample's the sum
over its genotypes of the genotype's probability times the multinomial
probability of its category, a baseline and an effect per category but a)
maximised by BFGS from several starts, and its supremum along c's effect:
that effect held at -20, -40 and -80, the others maximised. A variant is at
a limit where the supremum lies above every finite value found (by more than
1e-9); the test is the likelihood ratio of the supremum (or the maximum)
against the null model, on 2 degrees of freedom.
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
out_dir = os.path.join(here, "..", "e2e", "data", "categorical_limit")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261219)
sizes = [150, 100, 50]
names = ["a", "b", "c"]
group = np.concatenate([[k] * n for k, n in enumerate(sizes)])
rng.shuffle(group)
N = len(group)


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


variants = [("rs1", rare(0.06, 0.004)), ("rs2", rare(0.03, 0.003)), ("rs3", rare(0.08, None))]


def log_likelihood(theta, P, with_genetic):
    k = 2 if with_genetic else 1
    th = theta.reshape(2, k)
    terms = []
    for g in range(3):
        eta = np.zeros((N, 3))
        for c in (1, 2):
            eta[:, c] = th[c - 1, 0] + (g * th[c - 1, 1] if with_genetic else 0.0)
        terms.append(np.log(np.maximum(P[:, g], 1e-300)) + eta[np.arange(N), group] - sp.logsumexp(eta, axis=1))
    return float(sp.logsumexp(np.array(terms), axis=0).sum())


def maximise(f, k, starts):
    best = None
    for x0 in starts:
        r = scipy.optimize.minimize(lambda t: -f(t), np.resize(x0, k), method="BFGS", options={"gtol": 1e-10, "maxiter": 10000})
        if best is None or r.fun < best.fun:
            best = r
    return -best.fun, best.x


rows = []
for rsid, P in variants:
    null, _ = maximise(lambda t: log_likelihood(t, P, False), 2, [[0.0]])
    value, x = maximise(lambda t: log_likelihood(t, P, True), 4, [[0.0], [-1.0, 1.0, 1.0, -1.0], [0.5, -2.0, -1.0, -5.0]])
    limits = []
    for held in (-20.0, -40.0, -80.0):
        limits.append(maximise(lambda t: log_likelihood(np.insert(t, 3, held), P, True), 3, [[x[0], x[1], x[2]]])[0])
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
    f.write("ID_1 ID_2 missing group\n0 0 0 D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s\n" % (i + 1, i + 1, names[group[i]]))
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
for r in rows:
    print(r)
