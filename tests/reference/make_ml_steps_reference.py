#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of -method ml on rare
imputed variants of a low-prevalence phenotype.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/ml_steps/, the genotypes (steps.gen), the samples
(steps.sample) and expected.csv, which the tests read. The tests never need
Python.

It also writes score.gen, score.sample and score_expected.csv: two variants
of another such draw (minor allele frequencies up to 0.2, sex 1 or 2 with
the same prevalences) on which the one-step score statistic is far from
chi-square (p-values near 1e-6, where the likelihood-ratio test gives 0.07
and 0.006), with the same fit of the mixture likelihood.

3000 samples with a sex and one of three sites, the phenotype (cc) drawn
with a prevalence of 3%, 5% or 8% by site, times 1.3 for sex 1 and 0.7 for
sex 2, independently of the genotypes. Each variant is null: a minor allele
frequency between 0.0005 and 0.05, genotypes drawn under Hardy-Weinberg
proportions, and probabilities a mixture of the true genotype (weight a,
between 0.2 and 0.98) and the population's proportions, to three decimals.
The variants kept are ones whose likelihood has a finite maximum (beta near
1 to 3) far from the null estimates, where the likelihood is far from
quadratic: a whole Newton step from beta 0 overshoots to where the
likelihood is lower, or vanishes.

The likelihood of `-method ml` is, per sample, the sum over its three
genotypes of the genotype's probability times the logistic probability of
the sample's outcome:
    L_i = sum_j p_ij sigma( s_i ( alpha + gamma' x_i + beta j ) ),
s_i = +1 for a case and -1 for a control, x_i the indicators of sex 2 and
of the second and third sites. It is maximised here directly with scipy
(BFGS from several starts), not with the program's algorithm; se is from
the observed information by central differences; the p-value is the
likelihood-ratio test against the logistic regression without the variant.
"""
import os
import numpy as np
from scipy.optimize import minimize
from scipy.special import log_expit
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "ml_steps")
os.makedirs(out_dir, exist_ok=True)

n = 3000
kept = [4, 6, 66, 246]


def samples():
    rng = np.random.default_rng(20261217)
    sex = rng.integers(1, 3, n)
    site = rng.integers(0, 3, n)
    prevalence = np.array([0.03, 0.05, 0.08])[site] * np.where(sex == 1, 1.3, 0.7)
    cc = (rng.random(n) < prevalence).astype(int)
    return sex, site, cc


def variant(v):
    rng = np.random.default_rng([7, v])
    maf = np.exp(rng.uniform(np.log(0.0005), np.log(0.05)))
    a = rng.uniform(0.2, 0.98)
    hwe = np.array([(1 - maf) ** 2, 2 * maf * (1 - maf), maf ** 2])
    g = rng.choice(3, n, p=hwe)
    P = np.round((1 - a) * hwe[None, :] + a * np.eye(3)[g], 3)
    P[:, 0] = np.round(np.clip(1 - P[:, 1] - P[:, 2], 0, 1), 3)
    return P


def negative_log_likelihood(theta, X, s, P):
    eta = X @ theta[:-1]
    likelihood = sum(P[:, j] * np.exp(log_expit(s * (eta + theta[-1] * j))) for j in range(3))
    return -np.sum(np.log(likelihood))


def fit(X, cc, P):
    s = 2.0 * cc - 1.0
    null = minimize(lambda t: -np.sum(log_expit(s * (X @ t))), np.zeros(X.shape[1]), method="BFGS", options={"gtol": 1e-10})
    null_log_likelihood = -null.fun + np.sum(np.log(P.sum(1)))
    best = None
    for b0 in (0.0, -2.0, 2.0, -5.0, 5.0):
        r = minimize(negative_log_likelihood, np.r_[null.x, b0], args=(X, s, P), method="BFGS", options={"gtol": 1e-9, "maxiter": 5000})
        if best is None or r.fun < best.fun:
            best = r
    theta = best.x
    e = 1e-4
    q = len(theta)
    H = np.zeros((q, q))

    def at(a, b, da, db):
        t = np.array(theta)
        t[a] += da
        t[b] += db
        return negative_log_likelihood(t, X, s, P)

    for a in range(q):
        for b in range(q):
            H[a, b] = (at(a, b, e, e) - at(a, b, e, -e) - at(a, b, -e, e) + at(a, b, -e, -e)) / (4 * e * e)
    assert np.all(np.linalg.eigvalsh(H) > 0), "no maximum"
    statistic = 2.0 * (-best.fun - null_log_likelihood)
    return theta[-1], np.sqrt(np.linalg.inv(H)[-1, -1]), chi2.sf(max(statistic, 0.0), 1)


sex, site, cc = samples()
X = np.column_stack([np.ones(n), sex == 2, site == 1, site == 2]).astype(float)
with open(os.path.join(out_dir, "steps.sample"), "w") as f:
    f.write("ID_1 ID_2 missing sex site cc\n0 0 0 D D B\n")
    for i in range(n):
        f.write(f"s{i} s{i} 0 {sex[i]} site{site[i]} {cc[i]}\n")
with open(os.path.join(out_dir, "steps.gen"), "w") as gen, open(os.path.join(out_dir, "expected.csv"), "w") as expected:
    expected.write("rsid,beta,se,pvalue\n")
    for v in kept:
        P = variant(v)
        gen.write(f"1 v{v} {1000 + v} A G " + " ".join("%g" % x for x in P.ravel()) + "\n")
        beta, se, pvalue = fit(X, cc, P)
        expected.write(f"v{v},{beta:.6g},{se:.6g},{pvalue:.6g}\n")
        print(f"v{v}", beta, se, pvalue)


# The score test's variants: one stream of draws, samples first, the
# variants kept among the first 2100.
rng = np.random.default_rng(1)
sex = rng.integers(1, 3, n)
site = rng.integers(0, 3, n)
prevalence = np.array([0.03, 0.05, 0.08])[site] * np.where(sex == 1, 1.3, 0.7)
cc = (rng.random(n) < prevalence).astype(int)
X = np.column_stack([np.ones(n), sex == 2, site == 1, site == 2]).astype(float)
with open(os.path.join(out_dir, "score.sample"), "w") as f:
    f.write("ID_1 ID_2 missing sex site cc\n0 0 0 D D B\n")
    for i in range(n):
        f.write(f"s{i} s{i} 0 {sex[i]} site{site[i]} {cc[i]}\n")
score_kept = [589, 2036]
with open(os.path.join(out_dir, "score.gen"), "w") as gen, open(os.path.join(out_dir, "score_expected.csv"), "w") as expected:
    expected.write("rsid,beta,se,pvalue\n")
    for v in range(max(score_kept) + 1):
        maf = np.exp(rng.uniform(np.log(0.0005), np.log(0.2)))
        a = rng.uniform(0.2, 0.98)
        hwe = np.array([(1 - maf) ** 2, 2 * maf * (1 - maf), maf ** 2])
        g = rng.choice(3, n, p=hwe)
        P = np.round((1 - a) * hwe[None, :] + a * np.eye(3)[g], 3)
        P[:, 0] = np.clip(1 - P[:, 1] - P[:, 2], 0, 1)
        if v not in score_kept:
            continue
        line = " ".join("%g" % x for x in P.ravel())
        gen.write(f"1 rs{v} {1000 + v} A G {line}\n")
        P = np.array(line.split(), float).reshape(-1, 3)
        beta, se, pvalue = fit(X, cc, P)
        expected.write(f"rs{v},{beta:.6g},{se:.6g},{pvalue:.6g}\n")
        print(f"rs{v}", beta, se, pvalue)
