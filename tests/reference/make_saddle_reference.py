#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of a missing-data
(mixture) likelihood whose fit starts at a stationary point that is no
maximum.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/saddle/, two cohorts (saddle_1.gen with saddle_1.sample,
saddle_2.gen with saddle_2.sample) and expected.csv, which the tests read,
and prints the profile likelihood of the tested variant. The tests never
need Python.

The likelihood of `-method ml` and `-method em` for a case/control
phenotype is, per sample, the sum over its three genotypes of the
genotype's probability times the logistic probability of the sample's
outcome:
    L_i = sum_j p_ij sigma( s_i ( alpha + gamma d_i + beta j ) ),
s_i = +1 for a case and -1 for a control, j the B allele count and d_i a
covariate. It is fitted here directly with scipy, not with the program's
algorithm.

When the covariate is the tested variant's own dosage (the run conditions
on a record that holds the tested variant's genotypes), d_i = sum_j p_ij j, the score of beta at beta = 0
is that of the dosage, which the null fit has made 0: the null estimates are
a stationary point of the likelihood whatever the data. Where the samples
with uncertain genotypes vary more than the null model says, the
likelihood curves upward along beta there (its observed information is
negative): the point is a saddle, no maximum, and the likelihood rises on
both sides of it, here to two maxima of different heights.

300 samples in two cohorts of 150, a case/control phenotype (cc); half
the samples have uncertain genotypes (a spread of probabilities), the
others hard calls; cc was drawn from the mixture model with beta = 2 on the
genotype drawn from each sample's probabilities.
  rs_s  the variant with the saddle, tested conditioned on rs_c.
  rs_o  an ordinary variant (hard calls and a few uncertain ones).
  rs_c  a second record of rs_s's genotypes at another position (as where
        an array's call and its imputation are both kept): the conditioning
        variant. Its dosage is rs_s's, so that rs_s tested conditioned on
        it has the saddle, while rs_s is not the conditioning variant
        itself (which no method fits, and the table does not list).
For each variant tested with -condition_on rs_c, the table gives the
observed information share of beta at the null estimates (negative for
rs_s), the maximum (beta, its standard error from the observed information
by central differences of the exact score, the log-likelihood) and the
likelihood-ratio p-value; for rs_s also the other, lower, maximum.
"""
import os
import numpy as np
import scipy
from scipy.optimize import minimize
from scipy.special import expit, log_expit
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "saddle")
os.makedirs(out_dir, exist_ok=True)

n = 300
h = np.array([0.0, 1.0, 2.0])
rng = np.random.RandomState(6)
probs = {}
P = np.zeros((n, 3))
drawn = np.zeros(n, dtype=int)
for i in range(n):
    f = rng.rand() * 0.6 + 0.2
    hwe = np.array([(1 - f) ** 2, 2 * f * (1 - f), f * f])
    if rng.rand() < 0.5:
        w = rng.dirichlet([1, 1, 1])
        row = np.round(w, 3)
        row[0] = round(1 - row[1] - row[2], 3)
    else:
        row = np.zeros(3)
        row[rng.choice(3, p=hwe)] = 1
    P[i] = row
    drawn[i] = rng.choice(3, p=np.clip(row, 0, 1) / np.clip(row, 0, 1).sum())
cc = (rng.rand(n) < expit(-0.5 + 2.0 * (drawn - 1))).astype(int)
qt = np.round(1.0 * (drawn - 1) + rng.randn(n), 4)
probs["rs_s"] = P
other = np.zeros((n, 3))
for i in range(n):
    called = (i + i // 4 + (1 if cc[i] and i % 3 == 0 else 0)) % 3
    other[i][called] = 1
    if i % 10 == 0:
        other[i] = (0.2, 0.6, 0.2)
probs["rs_o"] = other
probs["rs_c"] = P
variants = ["rs_s", "rs_o"]
written = ["rs_s", "rs_o", "rs_c"]
s = np.where(cc == 1, 1.0, -1.0)


def loglik(theta, X, P):
    """The mixture log-likelihood: theta is the design's parameters, then
    beta."""
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    with np.errstate(divide="ignore"):
        terms = np.log(P) + log_expit(u)
    top = terms.max(axis=1)
    return float(np.sum(top + np.log(np.exp(terms - top[:, None]).sum(axis=1))))


def score(theta, X, P):
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    q = P * expit(u)
    w = q / q.sum(axis=1, keepdims=True)
    r = w * (1 - expit(u)) * s[:, None]
    return np.concatenate([X.T @ r.sum(axis=1), [np.sum(r @ h)]])


def observed_information(theta, X, P, step=1e-5):
    k = len(theta)
    H = np.zeros((k, k))
    for a in range(k):
        e = np.zeros(k)
        e[a] = step
        H[a] = (score(theta + e, X, P) - score(theta - e, X, P)) / (2 * step)
    return -0.5 * (H + H.T)


def complete_information(theta, X, P):
    """The information were the genotypes known, weighted by the posterior
    probabilities at theta."""
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    q = P * expit(u)
    w = q / q.sum(axis=1, keepdims=True)
    mu = expit(eta[:, None] + theta[-1] * h[None, :])
    c = w * mu * (1 - mu)
    k = len(theta)
    I = np.zeros((k, k))
    for j in range(3):
        rows = np.column_stack([X, np.full(n, h[j])])
        I += rows.T @ (c[:, j:j + 1] * rows)
    return I


def genetic_share(O, I):
    """The observed information of beta given the other parameters, as a
    share of the complete-data one."""
    def block(A):
        return A[-1, -1] - A[-1, :-1] @ np.linalg.solve(A[:-1, :-1], A[:-1, -1])
    return block(O) / block(I)


def maximise(f, g, start):
    result = minimize(lambda t: -f(t), start, jac=lambda t: -g(t), method="BFGS",
                      options={"gtol": 1e-10, "maxiter": 10000})
    return result.x, -result.fun


def normal_loglik(theta, X, P, y):
    """The normal mixture log-likelihood: theta is the design's parameters,
    beta, then the log of the variance."""
    k = X.shape[1]
    sigma2 = np.exp(theta[k + 1])
    r = y[:, None] - (X @ theta[:k])[:, None] - theta[k] * h[None, :]
    with np.errstate(divide="ignore"):
        terms = np.log(P) - 0.5 * np.log(2 * np.pi * sigma2) - r * r / (2 * sigma2)
    top = terms.max(axis=1)
    return float(np.sum(top + np.log(np.exp(terms - top[:, None]).sum(axis=1))))


def normal_weights(theta, X, P, y):
    k = X.shape[1]
    sigma2 = np.exp(theta[k + 1])
    r = y[:, None] - (X @ theta[:k])[:, None] - theta[k] * h[None, :]
    with np.errstate(divide="ignore"):
        terms = np.log(P) - r * r / (2 * sigma2)
    terms -= terms.max(axis=1, keepdims=True)
    w = np.exp(terms)
    return w / w.sum(axis=1, keepdims=True), r, sigma2


def normal_score(theta, X, P, y):
    w, r, sigma2 = normal_weights(theta, X, P, y)
    wr = w * r / sigma2
    return np.concatenate([X.T @ wr.sum(axis=1), [np.sum(wr @ h)],
                           [np.sum(w * (r * r / (2 * sigma2) - 0.5))]])


def normal_information(theta, X, P, y, step=1e-5):
    """The observed and the complete-data information of the design's
    parameters and beta, the variance held at its value."""
    k = len(theta) - 1
    H = np.zeros((k, k))
    for a in range(k):
        e = np.zeros(len(theta))
        e[a] = step
        H[a] = (normal_score(theta + e, X, P, y)[:k] - normal_score(theta - e, X, P, y)[:k]) / (2 * step)
    w, r, sigma2 = normal_weights(theta, X, P, y)
    I = np.zeros((k, k))
    for j in range(3):
        rows = np.column_stack([X, np.full(n, h[j])])
        I += rows.T @ (w[:, j:j + 1] * rows) / sigma2
    return -0.5 * (H + H.T), I


def logistic_information(theta, X, P):
    return observed_information(theta, X, P), complete_information(theta, X, P)


d = probs["rs_s"] @ h
X = np.column_stack([np.ones(n), (d - d.mean()) / d.std()])


def analyse(phenotype, v):
    """The share of information at the null, every local maximum and the
    likelihood-ratio test at the highest, for variant v conditioned on
    rs_c (rs_s's dosage)."""
    P = probs[v]
    if phenotype == "cc":
        f = lambda t: loglik(t, X, P)
        g = lambda t: score(t, X, P)
        information = lambda t: logistic_information(t, X, P)
        null_theta, null_ll = maximise(lambda t: float(np.sum(log_expit(s * (X @ t)))),
                                       lambda t: X.T @ (s * (1 - expit(s * (X @ t)))), np.zeros(2))
        # The parameters held in the profile, and beta's place.
        place = 2
    else:
        f = lambda t: normal_loglik(t, X, P, qt)
        g = lambda t: normal_score(t, X, P, qt)
        information = lambda t: normal_information(t, X, P, qt)
        coefficients = np.linalg.lstsq(X, qt, rcond=None)[0]
        residuals = qt - X @ coefficients
        null_theta = np.append(coefficients, np.log(residuals @ residuals / n))
        null_theta = np.insert(null_theta, 2, 0.0)
        null_ll = f(null_theta)
        null_theta = np.delete(null_theta, 2)
        place = 2
    with_beta = lambda t, beta: np.insert(t, place, beta)
    without_beta = lambda t: np.delete(t, place)
    at_null = with_beta(null_theta, 0.0)
    O, I = information(at_null)
    share = genetic_share(O, I)
    print("%s %s: null log-likelihood %.10f, score of beta at the null %.3g, information share %.6f"
          % (v, phenotype, null_ll, g(at_null)[place], share))
    start = null_theta
    profile = {}
    for beta in np.arange(-8, 8.01, 0.5):
        start, profile[beta] = maximise(lambda t: f(with_beta(t, beta)),
                                        lambda t: without_beta(g(with_beta(t, beta))), start)
    print("  profile: " + ", ".join("%g: %.4f" % (b, profile[b]) for b in sorted(profile)))
    maxima = []
    for b0 in sorted(profile):
        inner = [profile[b] for b in sorted(profile) if abs(b - b0) <= 0.5]
        if profile[b0] < max(inner):
            continue
        theta, ll = maximise(f, g, with_beta(null_theta, b0))
        if not any(abs(theta[place] - m[0][place]) < 1e-4 for m in maxima):
            maxima.append((theta, ll))
    maxima.sort(key=lambda m: -m[1])
    standard_errors = []
    for theta, ll in maxima:
        O = information(theta)[0]
        assert np.all(np.linalg.eigvalsh(O) > 0)
        standard_errors.append(np.sqrt(np.linalg.inv(O)[place, place]))
        print("  maximum: beta %.8f, se %.8f, log-likelihood %.10f, p %.6g"
              % (theta[place], standard_errors[-1], ll, chi2.sf(2 * (ll - null_ll), 1)))
    best, best_ll = maxima[0]
    lower_beta = maxima[1][0][place] if len(maxima) > 1 else float("nan")
    return (v, phenotype, share, best[place], standard_errors[0], best_ll - null_ll,
            chi2.sf(2 * (best_ll - null_ll), 1), lower_beta)


rows = [analyse(phenotype, v) for phenotype in ("cc", "qt") for v in variants]


def genotype_field(x):
    return ("%.3f" % x).rstrip("0").rstrip(".")


for cohort in (1, 2):
    members = range((cohort - 1) * n // 2, cohort * n // 2)
    with open(os.path.join(out_dir, "saddle_%d.gen" % cohort), "w") as f:
        for k, v in enumerate(written):
            fields = ["SNP_" + v, v, str(1000 * (k + 1)), "A", "G"]
            for i in members:
                fields += [genotype_field(x) for x in probs[v][i]]
            f.write(" ".join(fields) + "\n")
    with open(os.path.join(out_dir, "saddle_%d.sample" % cohort), "w") as f:
        f.write("ID_1 ID_2 missing cc qt\n0 0 0 B P\n")
        for i in members:
            f.write("s%d s%d 0 %d %s\n" % (i, i, cc[i], ("%.4f" % qt[i])))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_saddle_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
    f.write("rsid,phenotype,null_information_share,beta,se,log_likelihood_gain,lrt_pvalue,lower_maximum_beta\n")
    for r in rows:
        f.write("%s,%s,%s\n" % (r[0], r[1], ",".join(repr(float(x)) for x in r[2:])))
