#!/usr/bin/python3
"""Data and reference values for the end-to-end tests of -method newml with a
discrete (multinomial) phenotype, with Bayesian priors and with -prior.

Run once with Debian's python3 (numpy, scipy, statsmodels), from any
directory; it writes beside itself:

  samples.sample   240 samples: age (C, 4 missing), category (D, levels 1, 2,
                   3, 3 missing) and pheno (B)
  hardcalls.gen    6 variants, hard calls, some missing (0 0 0)
  expected.csv     run, variant, column, value, tolerance (column
                   "separated": no finite estimate exists): what a run of the
                   program (the runs are named in the e2e test) must write,
                   within the tolerance times the larger of 1 and |value|
                   (the results file holds six significant digits)

The references:
- "multinomial_*": statsmodels MNLogit fits (category 1 the reference) of the
  null model and the additive, general or dominant model, the genetic
  predictors centred over the samples used, as the program does: the
  log-likelihoods, every estimate and its standard error; where the rows are
  separated, the likelihood-ratio p-value of the suprema (a linear program
  with scipy for the separated rows, the limit maximised with BFGS).
- "bayes_add": the log10 Bayes factor of the additive model against the
  null, each marginal likelihood integrated numerically with scipy (a normal
  prior of sd 1 on the baseline and 0.2 on the additive effect, the
  predictor centred as the program does); the program's value is a Laplace
  approximation, so it is compared to 0.05.
- "gaussian_prior", "logf_prior": the additive logistic model with a normal
  (variance 0.04) or log-F(2, 2) prior on the additive effect, maximised with
  scipy: the penalised log-likelihood (the prior's log term included, that
  of the log-F zero at 0), the estimate and the likelihood-ratio p-value
  against the unpenalised null.

The tests read these files and never need the tools.
"""
import csv
import math
import os
import warnings

import numpy as np
import scipy
import scipy.integrate
import scipy.optimize
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

warnings.simplefilter("ignore")
HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20240812)
N = 240

age = np.round(rng.normal(50.0, 10.0, N), 1)
age_missing = np.zeros(N, dtype=bool)
age_missing[[7, 60, 151, 222]] = True

frequencies = [0.30, 0.45, 0.15, 0.25, 0.40, 0.20]
calls = np.array([rng.binomial(2, f, N) for f in frequencies])
calls[1, rng.choice(N, 20, replace=False)] = -1
calls[4, rng.choice(N, 9, replace=False)] = -1


def called(g):
    return np.where(g < 0, 0, g).astype(float)


# Three categories, driven by age and variants 1 and 3 (0-based 0 and 2).
age_std = (age - 50.0) / 10.0
eta_2 = -0.2 + 0.3 * age_std + 0.5 * called(calls[0])
eta_3 = -0.6 - 0.2 * age_std + 0.7 * called(calls[2]) - 0.3 * called(calls[0])
weights = np.column_stack([np.ones(N), np.exp(eta_2), np.exp(eta_3)])
probabilities = weights / weights.sum(axis=1, keepdims=True)
category = np.array([rng.choice(3, p=p) for p in probabilities]) + 1
category_missing = np.zeros(N, dtype=bool)
category_missing[[3, 100, 199]] = True

# A binary phenotype driven by variant 2 (0-based 1).
pheno = (rng.uniform(size=N) < sp.expit(-0.3 + 0.4 * called(calls[1]))).astype(int)

with open(os.path.join(HERE, "samples.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age category pheno\n0 0 0 C D B\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %s %d\n" % (
            i + 1, i + 1,
            "NA" if age_missing[i] else repr(float(age[i])),
            "NA" if category_missing[i] else str(category[i]),
            pheno[i]))

with open(os.path.join(HERE, "hardcalls.gen"), "w") as f:
    for v, g in enumerate(calls):
        fields = ["SNP%d" % (v + 1), "rs%d" % (v + 1), str(1000 + 100 * v), "A", "G"]
        for i in range(N):
            fields.append({0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}[int(g[i])])
        f.write(" ".join(fields) + "\n")

expected = []

# The program standardises a continuous covariate over its non-missing values
# (standard deviation with n - 1).
present_age = age[~age_missing]
age_mapped = (age - present_age.mean()) / present_age.std(ddof=1)


def centred(columns, rows):
    return [c[rows] - c[rows].mean() for c in columns]


def genetic(model, g):
    g = g.astype(float)
    if model == "add":
        return [g], ["add"]
    if model == "gen":
        return [g, (g == 1).astype(float)], ["add", "het"]
    if model == "dom":
        return [(g >= 1).astype(float)], ["dom"]
    raise ValueError(model)


# ---------------------------------------------------------------- multinomial
def fit_multinomial(y, X):
    # Newton's method straight from zero can overshoot; it starts from
    # BFGS's point instead.
    model = sm.MNLogit(y, X)
    start = np.asarray(model.fit(method="bfgs", gtol=1e-8, maxiter=2000, disp=0).params).T.flatten()
    return model.fit(start_params=start, method="newton", tol=1e-12, maxiter=100, disp=0)


def multinomial_supremum(y, X, K=3):
    """The supremum of a multinomial log-likelihood whose rows are separated:
    each (sample i, other outcome j) gives the row x_i (e_y - e_j) over the
    outcome blocks (outcome 0 without parameters); one linear program (the
    largest number of rows some direction b puts above 0, a_r'b >= t_r,
    0 <= t_r <= 1) finds the separated ones. Along that direction outcome j
    loses all weight against y where (i, j) is separated and keeps its odds
    where not: the limit is the softmax of y among y and the outcomes it
    keeps, maximised by BFGS."""
    n, D = X.shape
    P = D * (K - 1)
    A, pairs = [], []
    for i in range(n):
        for j in range(K):
            if j == y[i]:
                continue
            a = np.zeros(P)
            if y[i] > 0:
                a[(y[i] - 1) * D:y[i] * D] += X[i]
            if j > 0:
                a[(j - 1) * D:j * D] -= X[i]
            A.append(a)
            pairs.append((i, j))
    A = np.array(A)
    m = len(A)
    program = scipy.optimize.linprog(
        np.concatenate([np.zeros(P), -np.ones(m)]),
        A_ub=np.hstack([-A, np.eye(m)]), b_ub=np.zeros(m),
        bounds=[(None, None)] * P + [(0, 1)] * m, method="highs")
    separated = program.x[P:] > 0.5
    kept = [[int(y[i])] for i in range(n)]
    for (i, j), s in zip(pairs, separated):
        if not s:
            kept[i].append(j)

    def negative(b):
        B = np.zeros((D, K))
        B[:, 1:] = b.reshape(K - 1, D).T
        eta = X @ B
        return -sum(eta[i, y[i]] - sp.logsumexp(eta[i, kept[i]]) for i in range(n))

    fit = scipy.optimize.minimize(negative, np.zeros(P), method="BFGS", options={"gtol": 1e-10})
    return -fit.fun


for run, model, with_age in [("multinomial_add", "add", True), ("multinomial_gen", "gen", True), ("multinomial_dom", "dom", False)]:
    for v, g in enumerate(calls):
        rows = (g >= 0) & ~category_missing
        if with_age:
            rows &= ~age_missing
        y = category[rows] - 1
        predictors, names = genetic(model, g)
        covariates = [age_mapped[rows]] if with_age else []
        covariate_names = ["age"] if with_age else []
        X0 = np.column_stack([np.ones(rows.sum())] + covariates)
        X1 = np.column_stack([np.ones(rows.sum())] + centred(predictors, rows) + covariates)
        null = fit_multinomial(y, X0)
        alternative = fit_multinomial(y, X1)
        # Newton's step test may flap at rounding level; the score tells.
        for result in (null, alternative):
            assert np.max(np.abs(result.model.score(result.params))) < 1e-8
        name = "frequentist_" + model
        if np.max(np.abs(np.asarray(alternative.params))) > 8:
            # A genotype class without one of the categories: the estimate
            # runs off to infinity, and no fit exists to compare with. The
            # program reports no estimate, and the test of the suprema (the
            # null's rows are not separated).
            expected.append((run, "rs%d" % (v + 1), "separated", 0.0, 0.0))
            statistic = 2.0 * (multinomial_supremum(y, X1) - null.llf)
            expected.append((run, "rs%d" % (v + 1), name + "_lrt_pvalue", chi2.sf(statistic, len(names) * 2), 1e-5))
            continue
        expected.append((run, "rs%d" % (v + 1), "null_ll", null.llf, 1e-5))
        expected.append((run, "rs%d" % (v + 1), name + "_ll", alternative.llf, 1e-5))
        columns = ["baseline"] + names + covariate_names
        params = np.asarray(alternative.params)   # (columns x outcomes 2, 3)
        bse = np.asarray(alternative.bse)
        for k in range(2):
            for c, column in enumerate(columns):
                i = c + len(columns) * k
                label = "%s/category=%d" % (column, k + 2)
                expected.append((run, "rs%d" % (v + 1), "%s_beta_%d:%s" % (name, i, label), params[c, k], 1e-5))
                expected.append((run, "rs%d" % (v + 1), "%s_se_%d" % (name, i), bse[c, k], 1e-5))


# ---------------------------------------------------------------- binary
def log_likelihood(beta, X, y):
    eta = X @ beta
    return float(np.sum(y * eta - np.logaddexp(0.0, eta)))


def log_normal(x, sd):
    return -0.5 * math.log(2.0 * math.pi) - math.log(sd) - 0.5 * (x / sd) ** 2


def log_marginal(X, y, sds):
    """log of the integral of likelihood x normal prior, over a box of 12
    posterior standard deviations around the mode."""
    def log_posterior(beta):
        return log_likelihood(beta, X, y) + sum(log_normal(b, s) for b, s in zip(beta, sds))
    mode = scipy.optimize.minimize(lambda b: -log_posterior(b), np.zeros(len(sds)), method="BFGS", options={"gtol": 1e-10}).x
    peak = log_posterior(mode)
    p = sp.expit(X @ mode)
    information = (X.T * (p * (1 - p))) @ X + np.diag(1.0 / np.square(sds))
    spread = 12.0 * np.sqrt(np.diag(np.linalg.inv(information)))
    f = lambda *b: math.exp(log_posterior(np.array(b[::-1])) - peak)
    if len(sds) == 1:
        value = scipy.integrate.quad(f, mode[0] - spread[0], mode[0] + spread[0], epsabs=0, epsrel=1e-10)[0]
    else:
        value = scipy.integrate.dblquad(
            f, mode[0] - spread[0], mode[0] + spread[0], mode[1] - spread[1], mode[1] + spread[1], epsabs=0, epsrel=1e-9
        )[0]
    return peak + math.log(value)


y_binary = pheno.astype(float)
for v, g in enumerate(calls[:4]):
    rows = g >= 0
    y = y_binary[rows]
    x = called(g)[rows]
    X0 = np.ones((rows.sum(), 1))
    X1 = np.column_stack([np.ones(rows.sum()), x - x.mean()])
    log10_bf = (log_marginal(X1, y, [1.0, 0.2]) - log_marginal(X0, y, [1.0])) / math.log(10.0)
    expected.append(("bayes_add", "rs%d" % (v + 1), "bayesian_add_log10_bf", log10_bf, 0.05))

    null = scipy.optimize.minimize(lambda b: -log_likelihood(b, X0, y), np.zeros(1), method="BFGS", options={"gtol": 1e-12}).x
    null_ll = log_likelihood(null, X0, y)
    priors = {
        "gaussian_prior": lambda b: -0.5 * b * b / 0.04,
        # log-F(2, 2): alpha = beta = 1, zero at 0.
        "logf_prior": lambda b: -np.logaddexp(0.0, -b) - np.logaddexp(0.0, b) + 2.0 * math.log(2.0),
    }
    for run, prior in priors.items():
        penalised = lambda b: log_likelihood(b, X1, y) + prior(b[1])
        fit = scipy.optimize.minimize(lambda b: -penalised(b), np.zeros(2), method="BFGS", options={"gtol": 1e-12})
        ll = penalised(fit.x)
        expected.append((run, "rs%d" % (v + 1), "null_ll", null_ll, 1e-5))
        expected.append((run, "rs%d" % (v + 1), "frequentist_add_ll", ll, 1e-5))
        expected.append((run, "rs%d" % (v + 1), "frequentist_add_beta_1:add/pheno=1", fit.x[1], 1e-5))
        expected.append((run, "rs%d" % (v + 1), "frequentist_add_lrt_pvalue", chi2.sf(max(0.0, 2 * (ll - null_ll)), 1), 1e-5))

with open(os.path.join(HERE, "expected.csv"), "w", newline="") as f:
    writer = csv.writer(f, lineterminator="\n")
    writer.writerow(["run", "variant", "column", "value", "tolerance"])
    for run, variant, column, value, tolerance in expected:
        writer.writerow([run, variant, column, repr(float(value)), tolerance])

with open(os.path.join(HERE, "VERSIONS"), "w") as f:
    f.write("numpy %s, scipy %s, statsmodels %s\n" % (np.__version__, scipy.__version__, statsmodels.__version__))
