#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of a categorical
phenotype over strata (-method newml -stratify_on site), where one stratum
lacks a category and a covariate level of one sample is separated on its
own.

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/categorical_strata/, the genotypes (cat.gen), the samples
(cat.sample) and expected.csv, which the test reads. The test never needs
Python.

480 samples of five sites (A 140, B 110, C 90, D 80, E 60); a phenotype of
three categories a, b, c (D) that depends on age and site, with no sample of
site D in category c; age (C); grp (D: levels x, y and `solo`, one sample).
Variants (hard calls unless said): common ones with and without an effect,
rare ones (some monomorphic in a site), one without BB, one with genotypes
missing in part of site E, a few imputed (genotype probabilities), and two
whose carriers of one site are all of one category (a limit: the effect of
that site runs away).

The model as the program specifies it: per category but the baseline a, a
baseline per site, age, grp's levels and the genetic columns of each site
(add; dom; rec; gen: additive and heterozygote; het), the likelihood
averaging each sample's genotype probabilities. At the supremum the site
without category c has that category's probability 0 (its baseline for c
runs to minus infinity, and its genetic parameters of c are moved by
nothing the data hold: they are no degree of freedom), and the sample of
grp solo is at its limit (its own outcome's probability 1: the fit without
it and its indicator). A genetic column that the genotypes a site carries
make up from its baseline and the columns before it is none either. The
reference maximises that masked multinomial likelihood by hand (scipy,
analytic gradient); on hard calls it is checked against statsmodels: MNLogit
where no category is absent, and otherwise the Poisson log-linear form of
the multinomial model (a nuisance intercept per sample, the absent
category's rows left out), fitted by GLM. The p-value is the
likelihood-ratio test on as many degrees of freedom as the genetic
parameters left. A fit whose rows the genetic effects separate has no
maximum: its row is expected NA (linprog decides).
"""
import os
import warnings

import numpy as np
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.optimize import linprog, minimize
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "categorical_strata")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261218)
sites = ["A", "B", "C", "D", "E"]
sizes = [140, 110, 90, 80, 60]
site = np.concatenate([[s] * n for s, n in zip(sites, sizes)]).astype(object)
N = len(site)
S = len(sites)
site_index = np.array([sites.index(s) for s in site])
age = np.round(rng.normal(50.0, 10.0, N), 1)
categories = ["a", "b", "c"]
K = 3
eta = np.zeros((N, K))
eta[:, 1] = -0.2 + 0.02 * (age - 50.0) + 0.3 * (site == "B")
eta[:, 2] = -0.5 - 0.02 * (age - 50.0) + 0.4 * (site == "C")
eta[site == "D", 2] = -np.inf
prob = sp.softmax(eta, axis=1)
y = np.array([rng.choice(K, p=p) for p in prob])
assert not np.any((site == "D") & (y == 2))
grp = rng.choice(["x", "y"], size=N).astype(object)
solo = int(np.nonzero((site == "B") & (y == 1))[0][2])
grp[solo] = "solo"

# Genotypes: rows of three probabilities (AA, AB, BB); all 0 is missing.
calls = np.eye(3)
G = {}


def hard(g):
    return calls[g]


def imputed(g, noise):
    """Probabilities around the calls: each sample keeps most of its
    call's mass and spreads the rest on its neighbours."""
    p = calls[g] * (1 - noise[:, None])
    for i in range(N):
        others = [k for k in range(3) if k != g[i] and abs(k - g[i]) == 1]
        for k in others:
            p[i, k] += noise[i] / len(others)
    p = np.round(p / p.sum(axis=1, keepdims=True), 3)
    # Each row sums to 1 exactly.
    p[:, 1] = 1.0 - p[:, 0] - p[:, 2]
    return p


G["common1"] = hard(rng.binomial(2, 0.35, N))
G["common2"] = hard(rng.binomial(2, 0.2, N))
# A variant whose allele is commoner in categories b and c.
g = np.zeros(N, dtype=int)
for i in range(N):
    g[i] = rng.binomial(2, 0.45 if y[i] == 2 else (0.3 if y[i] == 1 else 0.2))
G["effect"] = hard(g)
G["common3"] = hard(rng.binomial(2, 0.45, N))
G["rare1"] = hard(rng.binomial(2, 0.03, N))
G["rare2"] = hard(np.where(site == "C", 0, rng.binomial(2, 0.04, N)))
G["rare3"] = hard(np.where(np.isin(site, ["A", "E"]), 0, rng.binomial(2, 0.05, N)))
G["nobb"] = hard(rng.binomial(1, 0.2, N))
g = rng.binomial(2, 0.3, N)
missing_e = (site == "E") & (np.arange(N) % 3 == 0)
p = hard(g)
p[missing_e] = 0
G["missing"] = p
G["imputed1"] = imputed(rng.binomial(2, 0.3, N), rng.uniform(0.0, 0.3, N))
G["imputed2"] = imputed(rng.binomial(2, 0.15, N), rng.uniform(0.0, 0.2, N))
G["imputed3"] = imputed(rng.binomial(2, 0.4, N), rng.uniform(0.05, 0.4, N))
# Carriers in site A only, all of category b: site A's effect runs away.
g = np.zeros(N, dtype=int)
g[np.nonzero((site == "A") & (y == 1))[0][:3]] = 1
g[np.nonzero(site != "A")[0][::25]] = 1
G["limitA"] = hard(g)
# Carriers of site E all of category a, the others common.
g = rng.binomial(2, 0.3, N)
g[(site == "E") & (y != 0)] = 0
G["limitE"] = hard(g)
names = list(G)

models = {
    1: ("add", [[0.0], [1.0], [2.0]], [[0], [1], [2]]),
    2: ("dom", [[0.0], [1.0]], [[0], [1, 2]]),
    3: ("rec", [[0.0], [1.0]], [[0, 1], [2]]),
    4: ("gen", [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]], [[0], [1], [2]]),
    5: ("het", [[0.0], [1.0]], [[0, 2], [1]]),
}


def indicators(values, levels):
    return np.column_stack([(values == level).astype(float) for level in levels])


def design(name, code, analysed):
    """The masked model's pieces: the covariate columns (site baselines,
    age, grp y), the level values and probabilities, the genetic columns
    kept (stratum, column) and the categories each site has."""
    model, values, groups = models[code]
    values = np.array(values)
    probabilities = np.column_stack([G[name][:, grp_].sum(axis=1) for grp_ in groups])
    L, P = values.shape
    base = np.column_stack([indicators(site, sites), age, indicators(grp, ["y"])])
    has = np.array([[np.any(analysed & (site == s) & (y == k)) for k in range(K)] for s in sites])
    kept = []
    for s in range(S):
        carried = [l for l in range(L) if np.any(probabilities[analysed & (site_index == s), l] > 0)]
        columns = np.ones((len(carried), 1))
        for c in range(P):
            trial = np.column_stack([columns, values[carried, c]])
            if np.linalg.matrix_rank(trial, tol=1e-9) > columns.shape[1]:
                columns = trial
                kept.append((s, c))
    return base, values, probabilities, kept, has


def free_parameters(base, kept, has):
    """(category, kind, index) of each free parameter: kind 0 a covariate
    column, kind 1 a genetic column of `kept`. A site without category k
    frees neither its baseline nor its genetic columns of k."""
    result = []
    for k in range(1, K):
        for j in range(base.shape[1]):
            if j < S and not has[j, k]:
                continue
            result.append((k, 0, j))
        for t, (s, c) in enumerate(kept):
            if has[s, k]:
                result.append((k, 1, t))
    return result


def loglik_and_gradient(theta, rows, base, values, probabilities, kept, has, params, genetic):
    """The masked mixture likelihood of the samples `rows`, and its
    gradient."""
    n = len(rows)
    L = values.shape[0]
    X = base[rows]
    eta = np.zeros((n, L, K))
    for value, (k, kind, j) in zip(theta, params):
        if kind == 0:
            eta[:, :, k] += (X[:, j] * value)[:, None]
        elif genetic:
            s, c = kept[j]
            in_s = (site_index[rows] == s).astype(float)
            eta[:, :, k] += in_s[:, None] * values[None, :, c] * value
    absent = ~has[site_index[rows]]
    eta = np.where(absent[:, None, :], -np.inf, eta)
    log_p = eta - sp.logsumexp(eta, axis=2, keepdims=True)
    yy = y[rows]
    own = log_p[np.arange(n), :, yy]
    w = probabilities[rows]
    with np.errstate(divide="ignore"):
        terms = np.where(w > 0, np.log(np.where(w > 0, w, 1.0)) + own, -np.inf)
    ll_i = sp.logsumexp(terms, axis=1)
    # d/d eta_{l,k} of log sum_l w_l p_l(y): r_l (1[k=y] - p_lk).
    r = np.exp(terms - ll_i[:, None])
    p = np.exp(log_p)
    onehot = np.zeros((n, K))
    onehot[np.arange(n), yy] = 1
    d = r[:, :, None] * (onehot[:, None, :] - p)
    gradient = np.zeros(len(theta))
    for t, (k, kind, j) in enumerate(params):
        if kind == 0:
            gradient[t] = np.sum(d[:, :, k].sum(axis=1) * X[:, j])
        elif genetic:
            s, c = kept[j]
            in_s = (site_index[rows] == s).astype(float)
            gradient[t] = np.sum(in_s * (d[:, :, k] * values[None, :, c]).sum(axis=1))
    return ll_i.sum(), gradient


def maximise(rows, base, values, probabilities, kept, has, params, genetic):
    chosen = [t for t, q in enumerate(params) if genetic or q[1] == 0]
    sub = [params[t] for t in chosen]

    def negative(theta):
        ll, gradient = loglik_and_gradient(theta, rows, base, values, probabilities, kept, has, sub, genetic)
        return -ll, -gradient

    theta = minimize(negative, np.zeros(len(sub)), jac=True, method="BFGS", options={"gtol": 1e-7, "maxiter": 20000}).x
    # Newton's steps on the gradient's central differences, to the maximum.
    for _ in range(4):
        ll, gradient = loglik_and_gradient(theta, rows, base, values, probabilities, kept, has, sub, genetic)
        h = 1e-5
        H = np.zeros((len(sub), len(sub)))
        for t in range(len(sub)):
            e = np.zeros(len(sub))
            e[t] = h
            H[:, t] = (loglik_and_gradient(theta + e, rows, base, values, probabilities, kept, has, sub, genetic)[1]
                       - loglik_and_gradient(theta - e, rows, base, values, probabilities, kept, has, sub, genetic)[1]) / (2 * h)
        H = (H + H.T) / 2
        step = np.linalg.lstsq(-H, gradient, rcond=None)[0]
        if loglik_and_gradient(theta + step, rows, base, values, probabilities, kept, has, sub, genetic)[0] >= ll - 1e-12:
            theta = theta + step
    ll, gradient = loglik_and_gradient(theta, rows, base, values, probabilities, kept, has, sub, genetic)
    assert np.max(np.abs(gradient)) < 1e-5, np.max(np.abs(gradient))
    return ll


def separated(rows, base, values, probabilities, kept, has, params):
    """Whether some direction puts every (sample, level, other category) row
    at or above 0 and one above (scipy's linprog)."""
    a = []
    L = values.shape[0]
    for i in rows:
        s = site_index[i]
        for l in range(L):
            if probabilities[i, l] <= 0:
                continue
            for j in range(K):
                if j == y[i] or not has[s, j]:
                    continue
                row = np.zeros(len(params))
                for t, (k, kind, m) in enumerate(params):
                    if kind == 0:
                        v = base[i, m]
                    else:
                        ss, c = kept[m]
                        v = values[l, c] if ss == s else 0.0
                    row[t] = v * (float(k == y[i]) - float(k == j))
                a.append(row)
    a = np.array(a)
    a = a / np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    m, p = a.shape
    c = np.concatenate([np.zeros(p), -np.ones(m)])
    result = linprog(c, A_ub=np.hstack([-a, np.eye(m)]), b_ub=np.zeros(m), bounds=[(None, None)] * p + [(0, 1)] * m, method="highs")
    assert result.status == 0
    return -result.fun > 0.5


def statsmodels_check(rows, base, values, probabilities, kept, has, params, ll):
    """On hard calls: the same maximum by statsmodels."""
    L = values.shape[0]
    level = probabilities[rows].argmax(axis=1)
    # The alternative's columns (one set for every category): the
    # covariates, then each kept genetic column of its site.
    X = [base[rows]]
    for s, c in kept:
        X.append(((site_index[rows] == s) * values[level, c])[:, None])
    X = np.column_stack(X)
    X = X[:, np.linalg.norm(X, axis=0) > 0]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if has.all():
            fit = sm.MNLogit(y[rows], X).fit(disp=0, method="newton", maxiter=200, tol=1e-12)
            reference = fit.llf
        else:
            # The Poisson form: a row per sample and category its site has,
            # a nuisance intercept per sample; category a's columns are 0.
            Z, outcome = [], []
            n = len(rows)
            for r, i in enumerate(rows):
                for k in range(K):
                    if not has[site_index[i], k]:
                        continue
                    z = np.zeros(n + (K - 1) * X.shape[1])
                    z[r] = 1
                    if k > 0:
                        z[n + (k - 1) * X.shape[1]: n + k * X.shape[1]] = X[r]
                    Z.append(z)
                    outcome.append(1.0 if y[i] == k else 0.0)
            Z = np.array(Z)
            Z = Z[:, np.linalg.norm(Z, axis=0) > 0]
            fit = sm.GLM(np.array(outcome), Z, family=sm.families.Poisson()).fit(tol=1e-12, maxiter=200)
            # Poisson's maximum is the multinomial one less the samples'
            # count (each n_i = 1: n_i log n_i - n_i = -1).
            reference = fit.llf + n
    assert abs(reference - ll) < 1e-5, (reference, ll)


with open(os.path.join(out_dir, "cat.sample"), "w") as f:
    f.write("ID_1 ID_2 missing site age grp pheno\n0 0 0 D C D D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %r %s %s\n" % (i, i, site[i], float(age[i]), grp[i], categories[y[i]]))
with open(os.path.join(out_dir, "cat.gen"), "w") as f:
    for v, name in enumerate(names):
        values = " ".join("%g %g %g" % tuple(row) for row in G[name])
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), values))
rows_out = []
for name in names:
    analysed = G[name].sum(axis=1) > 0
    rows = np.nonzero(analysed & (np.arange(N) != solo))[0]
    for code, (model, _, _) in models.items():
        base, values, probabilities, kept, has = design(name, code, analysed)
        # grp's solo level is carried by the sample left out alone.
        params = free_parameters(base, kept, has)
        df = sum(1 for q in params if q[1] == 1)
        if df == 0:
            rows_out.append((name, model, df, "NA"))
            continue
        ll0 = maximise(rows, base, values, probabilities, kept, has, params, False)
        if separated(rows, base, values, probabilities, kept, has, params):
            rows_out.append((name, model, df, "NA"))
            continue
        ll1 = maximise(rows, base, values, probabilities, kept, has, params, True)
        hard_calls = np.all(np.isin(G[name][analysed], [0.0, 1.0]))
        if hard_calls:
            statsmodels_check(rows, base, values, probabilities, kept, has, params, ll1)
        p = chi2.sf(max(2 * (ll1 - ll0), 0.0), df)
        rows_out.append((name, model, df, repr(float(p))))
        print(name, model, df, p, ll0, ll1)

with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_categorical_strata_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,model,degrees_of_freedom,lrt_pvalue\n")
    for r in rows_out:
        f.write("%s,%s,%d,%s\n" % r)
