#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of the fit on the rows
a separation leaves, under -method expected and threshold.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes, under tests/e2e/data/rows_left/, left.gen, left.sample and
expected.csv, which the test reads. The test never needs Python.

1000 samples with two continuous covariates (age, bmi) on which the
case/control phenotype cc depends a little. Each variant has AA and AB
samples of both outcomes and one to four BB samples, all controls, so that
the general model's rows are separated (the BB rows) and its genetic effect
runs away. Over the rows left the two genetic columns, centred on every
sample's mean, differ by a small constant: with the intercept they are
linearly dependent there, and each stands in for the intercept. Some
variants are hard calls; the others have a third of their samples
uncertain (probabilities to three decimals, no BB mass but in the BB
controls), whose expected and called codings differ.

The reference is the likelihood-ratio test of the two suprema: the
alternative's is the statsmodels logistic fit on the rows that scipy's
linear program (maximise sum t_i over a_i'b >= t_i, 0 <= t_i <= 1, a_i the
row times its outcome's sign) leaves unseparated, with the columns those
rows determine; the null's rows are not separated. For each variant and
method (expected: codings P(AB) + 2 P(BB) and P(AB); threshold: those of
the most probable genotype where its probability is at least 0.9, the
default -call_thresh, the other samples left out of both fits), the
p-value on 2 degrees of freedom.
"""
import os
import warnings
import numpy as np
from scipy.optimize import linprog
from scipy.stats import chi2
import statsmodels
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "rows_left")
os.makedirs(out_dir, exist_ok=True)

n = 1000
rng = np.random.default_rng(1)
age = np.round(rng.normal(50, 10, n), 3)
bmi = np.round(rng.normal(27, 4, n), 3)
lin = -0.4 + 0.02 * (age - 50) + 0.05 * (bmi - 27)
cc = (rng.random(n) < 1 / (1 + np.exp(-lin))).astype(int)
controls = np.nonzero(cc == 0)[0]


def variant(v, hard):
    r = np.random.default_rng([v, 1 if hard else 2])
    maf = r.uniform(0.02, 0.3)
    g = r.choice(2, n, p=[1 - maf, maf])
    g[r.choice(controls, 1 + v % 4, replace=False)] = 2
    P = np.eye(3)[g]
    if not hard:
        unsure = (r.random(n) < 0.3) & (g < 2)
        a = r.uniform(0.6, 0.95, n)
        hw = np.array([(1 - maf) ** 2, 2 * maf * (1 - maf), 0.0])
        hw /= hw.sum()
        P[unsure] = a[unsure, None] * P[unsure] + (1 - a[unsure, None]) * hw[None, :]
        P = np.round(P, 3)
        P[:, 0] = np.round(1 - P[:, 1] - P[:, 2], 3)
    return P


def separated_rows(X, y):
    a = X * np.where(y == 1, 1.0, -1.0)[:, None]
    a = a / np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    m, p = a.shape
    c = np.concatenate([np.zeros(p), -np.ones(m)])
    A = np.hstack([-a, np.eye(m)])
    result = linprog(c, A_ub=A, b_ub=np.zeros(m), bounds=[(None, None)] * p + [(0, 1)] * m, method="highs")
    assert result.status == 0
    return result.x[p:] > 0.5


def rank(M):
    if M.shape[1] == 0:
        return 0
    M = M / np.maximum(np.linalg.norm(M, axis=0), 1e-300)
    return np.linalg.matrix_rank(M, tol=1e-8)


def supremum(X, y):
    R = ~separated_rows(X, y)
    XR, yR = X[R], y[R]
    keep = []
    for j in range(X.shape[1]):
        if rank(XR[:, keep + [j]]) == len(keep) + 1:
            keep.append(j)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = sm.Logit(yR, XR[:, keep]).fit(disp=0, method="newton", maxiter=200, tol=1e-12)
    return fit.llf, int((~R).sum())


X0 = np.column_stack([np.ones(n), age, bmi])
kept = [("h16", 16, True), ("h39", 39, True), ("h9", 9, True), ("h12", 12, True), ("h24", 24, True),
        ("s1", 1, False), ("s4", 4, False), ("s12", 12, False), ("s24", 24, False)]
rows = []
with open(os.path.join(out_dir, "left.gen"), "w") as gen:
    for k, (name, v, hard) in enumerate(kept):
        P = variant(v, hard)
        gen.write("1 %s %d A G %s\n" % (name, 1000 + k, " ".join("%g" % x for x in P.ravel())))
        calls = P.argmax(axis=1)
        called = P.max(axis=1) >= 0.9
        codings = {
            "expected": (P[:, 1] + 2 * P[:, 2], P[:, 1], np.ones(n, dtype=bool)),
            "threshold": (calls.astype(float), (calls == 1).astype(float), called),
        }
        for method, (a, b, used) in codings.items():
            a, b, y = a[used], b[used], cc[used]
            null_llf, null_separated = supremum(X0[used], y)
            assert null_separated == 0
            X = np.column_stack([X0[used], a - a.mean(), b - b.mean()])
            llf, separated = supremum(X, y)
            assert separated > 0
            rows.append((name, method, separated, chi2.sf(2 * (llf - null_llf), 2)))
            print(rows[-1])
with open(os.path.join(out_dir, "left.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age bmi cc\n0 0 0 C C B\n")
    for i in range(n):
        f.write("s%d s%d 0 %.3f %.3f %d\n" % (i, i, age[i], bmi[i], cc[i]))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_rows_left_reference.py (scipy linprog, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,method,separated_rows,lrt_pvalue\n")
    for r in rows:
        f.write("%s,%s,%d,%r\n" % (r[0], r[1], r[2], float(r[3])))
