#!/usr/bin/python3
"""Fixture and reference values of the end-to-end test of genotype
probabilities that do not sum to 1 near the design's singular-value limit.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes, under tests/e2e/data/probability_sums/, the genotypes (sums.gen), the
samples (sums.sample) and expected.csv, which the test reads. The test never
needs Python.

The mixture likelihood of `-method ml`, `em` and `score` is the same up to a
constant whatever the scale of a sample's probabilities:
    L_i = sum_j p_ij sigma( s_i ( alpha + gamma' x_i + beta j ) )
is multiplied by t when p_i is, so these methods read each sample's
probabilities divided by their sum, q_ij = p_ij / sum_j p_ij, as `-renorm`
and `-method expected` do. The design's singular-value check (what the
intercept and covariates leave of the expected coding sum_j q_ij j has a
singular value of at least 1) is taken here on q, and on p for comparison.

200 samples, 100 of them cases (cc), a continuous covariate (age). Every
row's probabilities sum to 0.9-1.02.
  u1  the AA samples' rows sum to 0.9-1; five possible carriers, their rows
      summing to 0.9: four with dosage 0.5 (two cases, two controls) and a
      case with 0.4. On q the singular value is above 1 (about 1.06), on p
      below (about 0.96): the check on the probabilities as written refused
      what expected fits.
  u2  the mirror image: four possible carriers of dosage 0.4804 and one of
      0.3, rows summing to 1.02. On q below 1, on p above: refused on the
      expected coding under every method, -renorm or not.
  u3  an ordinary imputed variant, every row summing to 0.9-1.02.
For each variant and covariate set the table gives the smallest singular
value on q and on p, expected's likelihood-ratio p-value (statsmodels
Logit on the dosage of q) and the maximum of the mixture likelihood
(scipy): its likelihood-ratio p-value, beta and standard error (observed
information, by central differences of the exact score).
"""
import os
import numpy as np
import scipy
import statsmodels
import statsmodels.api as sm
from scipy.optimize import minimize
from scipy.special import expit, log_expit
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "probability_sums")
os.makedirs(out_dir, exist_ok=True)

n = 200
cc = np.array([1 if i % 2 == 0 else 0 for i in range(n)])
age = np.array([30 + (37 * i) % 41 + 0.25 * (i % 7) for i in range(n)], dtype=float)
cases = [i for i in range(n) if cc[i] == 1]
controls = [i for i in range(n) if cc[i] == 0]
h = np.array([0.0, 1.0, 2.0])

# The AA rows' sums, 0.9 to 1 in steps of 0.01 (a probability above 1 is
# refused); the imputed rows' 0.9 to 1.01.
sums = np.array([0.9 + 0.01 * ((7 * i) % 11) for i in range(n)])
imputed_sums = np.array([0.9 + 0.01 * ((7 * i) % 12) for i in range(n)])
probs = {}
u1 = np.column_stack([sums, np.zeros(n), np.zeros(n)])
for i in (cases[3], cases[20], controls[5], controls[40]):
    u1[i] = (0.45, 0.45, 0.0)
u1[cases[60]] = (0.54, 0.36, 0.0)
probs["u1"] = u1
u2 = np.column_stack([sums, np.zeros(n), np.zeros(n)])
for i in (cases[7], cases[30], controls[9], controls[50]):
    u2[i] = (0.53, 0.49, 0.0)
u2[controls[70]] = (0.714, 0.306, 0.0)
probs["u2"] = u2
rng = np.random.RandomState(5)
u3 = np.zeros((n, 3))
for i in range(n):
    called = (3 * i + i // 7 + (2 if cc[i] and i % 3 == 0 else 0)) % 3
    certainty = 0.6 + 0.38 * rng.rand()
    row = np.full(3, (1 - certainty) / 2)
    row[called] = certainty
    u3[i] = np.round(row * imputed_sums[i], 4)
probs["u3"] = u3
variants = ["u1", "u2", "u3"]


def loglik(theta, X, P, s):
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    with np.errstate(divide="ignore"):
        terms = np.log(P) + log_expit(u)
    top = terms.max(axis=1)
    return float(np.sum(top + np.log(np.exp(terms - top[:, None]).sum(axis=1))))


def score(theta, X, P, s):
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    q = P * expit(u)
    w = q / q.sum(axis=1, keepdims=True)
    r = w * (1 - expit(u)) * s[:, None]
    return np.concatenate([X.T @ r.sum(axis=1), [np.sum(r @ h)]])


def maximise(f, g, start):
    result = minimize(lambda t: -f(t), start, jac=lambda t: -g(t), method="BFGS",
                      options={"gtol": 1e-10, "maxiter": 10000})
    return result.x, -result.fun


def observed_information(theta, X, P, s, step=1e-5):
    k = len(theta)
    H = np.zeros((k, k))
    for a in range(k):
        e = np.zeros(k)
        e[a] = step
        H[a] = (score(theta + e, X, P, s) - score(theta - e, X, P, s)) / (2 * step)
    return -0.5 * (H + H.T)


def smallest_left(X, column):
    """The singular value of what the columns of X leave of the column."""
    residual = column - X @ np.linalg.lstsq(X, column, rcond=None)[0]
    return float(np.linalg.norm(residual))


rows = []
s = np.where(cc == 1, 1.0, -1.0)
for covariates in ("none", "age"):
    X = np.ones((n, 1)) if covariates == "none" else np.column_stack([np.ones(n), (age - age.mean()) / age.std()])
    null = sm.Logit(cc, X).fit(disp=0)
    for v in variants:
        P = probs[v]
        Q = P / P.sum(axis=1, keepdims=True)
        dosage_q = Q @ h
        dosage_p = P @ h
        sv_q = smallest_left(X, dosage_q)
        sv_p = smallest_left(X, dosage_p)
        expected = sm.Logit(cc, np.column_stack([X, dosage_q])).fit(disp=0)
        expected_p = chi2.sf(2 * (expected.llf - null.llf), 1)
        theta, ll = maximise(lambda t: loglik(t, X, P, s), lambda t: score(t, X, P, s),
                             np.append(null.params, 0.0))
        covariance = np.linalg.inv(observed_information(theta, X, P, s))
        # The constant sum_i log sum_j p_ij that the scale adds.
        ml_p = chi2.sf(2 * (ll - np.sum(np.log(P.sum(axis=1))) - null.llf), 1)
        print("%s %s: singular value on q %.6f, on p %.6f; expected p %.10g; ml p %.10g beta %.8f se %.8f"
              % (v, covariates, sv_q, sv_p, expected_p, ml_p, theta[-1], np.sqrt(covariance[-1, -1])))
        rows.append((v, covariates, sv_q, sv_p, expected_p, ml_p, theta[-1], np.sqrt(covariance[-1, -1])))


def genotype_field(x):
    return ("%.4f" % x).rstrip("0").rstrip(".")


with open(os.path.join(out_dir, "sums.gen"), "w") as f:
    for k, v in enumerate(variants):
        fields = ["SNP_" + v, v, str(1000 * (k + 1)), "A", "G"]
        for row in probs[v]:
            fields += [genotype_field(x) for x in row]
        f.write(" ".join(fields) + "\n")
with open(os.path.join(out_dir, "sums.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age cc\n0 0 0 C B\n")
    for i in range(n):
        f.write("s%d s%d 0 %s %d\n" % (i, i, repr(float(age[i])), cc[i]))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_probability_sums_reference.py (scipy %s, statsmodels %s); do not edit.\n"
            % (scipy.__version__, statsmodels.__version__))
    f.write("rsid,covariates,singular_value,singular_value_as_written,expected_pvalue,ml_pvalue,ml_beta,ml_se\n")
    for r in rows:
        f.write("%s,%s,%s\n" % (r[0], r[1], ",".join(repr(float(x)) for x in r[2:])))
