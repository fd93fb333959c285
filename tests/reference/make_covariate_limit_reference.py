#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of newml's
categorical phenotypes whose covariates alone run to a limit.

Run once with Debian's python3 (numpy, scipy); it writes, under
tests/e2e/data/covariate_limit/, limit.gen, limit.sample and expected.csv,
which the test reads. The test never needs Python.

600 samples, a phenotype `cat` of three categories (hi, lo, mid; hi the
baseline), covariates age (C) and grp (D, ten levels): no sample of level
g08 is in category hi, so grp=g08's effects run to their limit whatever the
variant. Variants: rare and common, half of them imputed (genotype
probabilities), tested under add, gen and het.

The reference: the multinomial mixture likelihood (each sample's the sum
over its genotypes of the genotype's probability times the probability of
its category) with hi's probability 0 for the samples of g08 (that level's
coefficients at their limit), maximised by BFGS (analytic gradient) from
several starts; the genetic estimates there, their standard errors from
the observed information (the direction the limit leaves free dropped),
and the likelihood-ratio test against the null model at the same limit,
whose log-likelihood (its supremum) each row gives as null_ll.
"""
import csv
import os

import numpy as np
import scipy.optimize as so
import scipy.special as sp
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "covariate_limit")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261217)
N = 600
grp = np.array(["g%02d" % (1 + k) for k in rng.choice(10, size=N, p=[0.2, 0.15, 0.12, 0.1, 0.1, 0.1, 0.08, 0.05, 0.05, 0.05])])
age = np.round(rng.normal(50, 10, N), 1)
eta = np.zeros((N, 3))
eta[:, 1] = -0.2 + 0.02 * (age - 50)
eta[:, 2] = -0.6
prob = sp.softmax(eta, axis=1)
y = np.array([rng.choice(3, p=q) for q in prob])
moved = (grp == "g08") & (y == 2)
y[moved] = rng.choice(2, size=moved.sum())
names = ["lo", "mid", "hi"]
cats = sorted(names)
Y = np.array([cats.index(names[k]) for k in y])
K = 3


def genotypes(maf, imputed):
    g = rng.binomial(2, maf, N)
    P = np.eye(3)[g]
    if imputed:
        w = rng.dirichlet([1, 1, 1], N) * rng.uniform(0, 0.3, (N, 1)) * (rng.uniform(size=(N, 1)) < 0.5)
        P = P * (1 - w.sum(1, keepdims=True)) + w
    return np.round(P, 4)


variants = [("rs%d" % (k + 1), genotypes(maf, k % 2 == 0)) for k, maf in enumerate([0.01, 0.02, 0.05, 0.1, 0.3, 0.45])]
for rsid, P in variants:
    P /= P.sum(1, keepdims=True)

a = (age - age.mean()) / age.std()
Z = np.column_stack([np.ones(N), a] + [(grp == l).astype(float) for l in sorted(set(grp))[1:]])
D0 = Z.shape[1]
# hi's probability 0 for the samples of g08.
allowed = np.ones((N, K), bool)
allowed[grp == "g08", cats.index("hi")] = False
codings = {"add": [[0], [1], [2]], "gen": [[0, 0], [1, 1], [2, 0]], "het": [[0], [1], [0]]}


def value_and_gradient(theta, P, code):
    W = code.shape[1]
    D = D0 + W
    B = theta.reshape(K - 1, D)
    logs = []
    pis = []
    Xs = []
    for g in range(3):
        X = np.column_stack([Z, np.tile(code[g], (N, 1))])
        e = np.zeros((N, K))
        e[:, 1:] = X @ B.T
        e = np.where(allowed, e, -np.inf)
        lse = sp.logsumexp(e, axis=1)
        logs.append(np.log(np.maximum(P[:, g], 1e-300)) + e[np.arange(N), Y] - lse)
        pis.append(np.exp(e - lse[:, None]))
        Xs.append(X)
    L = np.array(logs)
    total = sp.logsumexp(L, axis=0)
    w = np.exp(L - total)
    grad = np.zeros((K - 1, D))
    for g in range(3):
        for k in range(1, K):
            r = w[g] * ((Y == k).astype(float) - pis[g][:, k])
            grad[k - 1] += Xs[g].T @ r
    return float(total.sum()), grad.ravel()


def maximise(P, code, starts):
    best = None
    for x0 in starts:
        r = so.minimize(lambda t: tuple(-v for v in value_and_gradient(t, P, code)), x0, jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
        if best is None or r.fun < best.fun:
            best = r
    return -best.fun, best.x


def information(P, code, x, h=1e-5):
    k = len(x)
    H = np.zeros((k, k))
    for i in range(k):
        e = np.zeros(k)
        e[i] = h
        H[i] = (value_and_gradient(x + e, P, code)[1] - value_and_gradient(x - e, P, code)[1]) / (2 * h)
    return -(H + H.T) / 2


rows = []
for model, code in codings.items():
    code = np.array(code, float)
    W = code.shape[1]
    for rsid, P in variants:
        uniform = np.ones((N, 3)) / 3
        null, xn = maximise(uniform, np.zeros((3, 0)), [np.zeros((K - 1) * D0)])
        start = np.concatenate([np.r_[xn.reshape(K - 1, D0)[k], np.zeros(W)] for k in range(K - 1)])
        value, x = maximise(P, code, [start, start + 0.3, start - 0.3])
        where = [k * (D0 + W) + D0 + w for k in range(K - 1) for w in range(W)]
        if W > 1 and (P[:, 2].max() < 0.5 or np.abs(x[where]).max() > 10):
            # gen where BB is missing or its effect runs away: another limit.
            continue
        covariance = np.linalg.pinv(information(P, code, x), rcond=1e-9, hermitian=True)
        statistic = 2 * (value - null - np.log(P.sum(1)).sum())
        row = {"model": model, "rsid": rsid, "lrt_pvalue": repr(float(chi2.sf(statistic, len(where)))), "null_ll": repr(float(null))}
        for j, at in enumerate(where):
            row["beta_%d" % (j + 1)] = repr(float(x[at]))
            row["se_%d" % (j + 1)] = repr(float(np.sqrt(covariance[at, at])))
        for j in range(len(where), 4):
            row["beta_%d" % (j + 1)] = "NA"
            row["se_%d" % (j + 1)] = "NA"
        rows.append(row)

with open(os.path.join(out_dir, "limit.gen"), "w") as f:
    for k, (rsid, P) in enumerate(variants):
        f.write("1 %s %s %d A G %s\n" % (rsid, rsid, 1000 * (k + 1), " ".join("%.4f" % v for v in P.reshape(-1))))
with open(os.path.join(out_dir, "limit.sample"), "w") as f:
    f.write("ID_1 ID_2 missing cat age grp\n0 0 0 D C D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %.1f %s\n" % (i + 1, i + 1, names[y[i]], age[i], grp[i]))
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    f.write("# Generated by tests/reference/make_covariate_limit_reference.py (scipy); do not edit.\n")
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
for r in rows:
    print(r)
