#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of how -method ml and
em climb to the maximum of the mixture likelihood, on imputed variants with
large effects.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/ml_climb/, two draws (d4.gen, d4.sample, d5.gen, d5.sample)
and expected.csv, which the tests read. The tests never need Python.

Each draw: 1500 samples with a sex, one of three sites and a continuous
covariate age; 300 variants of minor allele frequency 0.002 to 0.3, whose
probabilities mix the true genotype (weight a, 0.1 to 0.98) with the
population's proportions, to three decimals; a third of the variants have
an effect (normal, sd 0.75 on the additive log odds), and the case/control
phenotype cc is drawn from all of them with the covariates. Only the
variants the tests use are written. Near their null estimates the
likelihood of these variants is flat or curves up along the genetic
effect (the observed information is not positive), and their maximum lies
at effects of 1.7 to 6.4.

The likelihood of `-method ml` is, per sample, the sum over its three
genotypes of the genotype's probability times the logistic probability of
the sample's outcome:
    L_i = sum_j p_ij sigma( s_i ( x_i' gamma + beta h_j ) ),
s_i = +1 for a case and -1 for a control, x_i the intercept (and, with
covariates, the indicators of sex 2 and of the second and third sites and
age), h_j = j (additive) or [j = 2] (recessive). It is maximised here
directly with scipy (BFGS from several starts), not with the program's
algorithm; se is from the observed information by central differences; the
p-value is the likelihood-ratio test against the logistic regression
without the variant.
"""
import os
import numpy as np
import scipy
from scipy.optimize import minimize
from scipy.special import log_expit
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "ml_climb")
os.makedirs(out_dir, exist_ok=True)

n = 1500
variants = 300


def draw(seed):
    rng = np.random.default_rng(seed)
    sex = rng.integers(1, 3, n)
    site = rng.integers(0, 3, n)
    age = rng.normal(0, 1, n)
    base = rng.uniform(-3.5, -1)
    P_all, G = [], []
    for v in range(variants):
        maf = np.exp(rng.uniform(np.log(0.002), np.log(0.3)))
        a = rng.uniform(0.1, 0.98)
        hwe = np.array([(1 - maf) ** 2, 2 * maf * (1 - maf), maf ** 2])
        g = rng.choice(3, n, p=hwe)
        P = np.round((1 - a) * hwe[None, :] + a * np.eye(3)[g], 3)
        P[:, 0] = np.clip(1 - P[:, 1] - P[:, 2], 0, 1)
        P_all.append(P)
        G.append(g)
    G = np.array(G)
    effect = np.zeros(variants)
    chosen = rng.choice(variants, variants // 3, replace=False)
    effect[chosen] = rng.normal(0, 1.5, len(chosen))
    linear = base + 0.3 * (sex == 2) + 0.2 * site + 0.3 * age + (effect[:, None] * G).sum(0) * 0.5
    cc = (rng.random(n) < 1 / (1 + np.exp(-linear))).astype(int)
    return sex, site, age, cc, P_all


def negative_log_likelihood(theta, X, s, P, h):
    eta = X @ theta[:-1]
    likelihood = sum(P[:, j] * np.exp(log_expit(s * (eta + theta[-1] * h[j]))) for j in range(3))
    return -np.sum(np.log(likelihood))


def fit(X, cc, P, h):
    s = 2.0 * cc - 1.0
    null = minimize(lambda t: -np.sum(log_expit(s * (X @ t))), np.zeros(X.shape[1]), method="BFGS", options={"gtol": 1e-10})
    null_log_likelihood = -null.fun + np.sum(np.log(P.sum(1)))
    best = None
    for b0 in (0.0, 1.0, 2.0, 3.0, 5.0, 8.0, -2.0):
        r = minimize(negative_log_likelihood, np.r_[null.x, b0], args=(X, s, P, h), method="BFGS", options={"gtol": 1e-9, "maxiter": 5000})
        r = minimize(negative_log_likelihood, r.x, args=(X, s, P, h), method="Nelder-Mead", options={"xatol": 1e-9, "fatol": 1e-11, "maxiter": 20000})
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
        return negative_log_likelihood(t, X, s, P, h)

    for a in range(q):
        for b in range(q):
            H[a, b] = (at(a, b, e, e) - at(a, b, e, -e) - at(a, b, -e, e) + at(a, b, -e, -e)) / (4 * e * e)
    assert np.all(np.linalg.eigvalsh(H) > 0), "no maximum"
    statistic = 2.0 * (-best.fun - null_log_likelihood)
    return theta[-1], np.sqrt(np.linalg.inv(H)[-1, -1]), chi2.sf(max(statistic, 0.0), 1)


# (draw, variant, model, covariates)
cases = [
    (4, 32, "add", "none"), (4, 197, "rec", "four"), (4, 128, "rec", "none"), (4, 128, "rec", "four"),
    (5, 100, "add", "none"), (5, 100, "add", "four"), (5, 3, "add", "four"), (5, 80, "add", "none"),
]
codings = {"add": [0.0, 1.0, 2.0], "rec": [0.0, 0.0, 1.0]}
rows = []
for seed in (4, 5):
    sex, site, age, cc, P_all = draw(seed)
    kept = sorted({v for d, v, _, _ in cases if d == seed})
    with open(os.path.join(out_dir, "d%d.sample" % seed), "w") as f:
        f.write("ID_1 ID_2 missing sex site age cc\n0 0 0 D D C B\n")
        for i in range(n):
            f.write(f"s{i} s{i} 0 {sex[i]} site{site[i]} {age[i]:.4f} {cc[i]}\n")
    with open(os.path.join(out_dir, "d%d.gen" % seed), "w") as gen:
        for v in kept:
            gen.write(f"1 rs{v} {1000 + v} A G " + " ".join("%g" % x for x in P_all[v].ravel()) + "\n")
    for d, v, model, covariates in cases:
        if d != seed:
            continue
        X = np.ones((n, 1)) if covariates == "none" else np.column_stack([np.ones(n), sex == 2, site == 1, site == 2, age]).astype(float)
        # The probabilities as written.
        P = np.array(" ".join("%g" % x for x in P_all[v].ravel()).split(), float).reshape(-1, 3)
        beta, se, pvalue = fit(X, cc, P, codings[model])
        rows.append((seed, v, model, covariates, beta, se, pvalue))
        print(rows[-1], flush=True)
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_ml_climb_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
    f.write("draw,rsid,model,covariates,beta,se,pvalue\n")
    for r in rows:
        f.write("d%d,rs%d,%s,%s,%.6g,%.6g,%.6g\n" % r)
