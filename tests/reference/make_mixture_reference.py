#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of the missing-data
(mixture) likelihood without a finite maximum.

Run once with Debian's python3 (python3-scipy); it writes, under
tests/e2e/data/mixture/, the genotypes (mix.gen), the samples (mix.sample)
and expected.csv, which the tests read, and the same three for a rarer
variant (rare.gen, rare.sample, rare_expected.csv), and prints each
variant's profile likelihood. The tests never need Python.

The likelihood of `-method ml` and `-method em` for a case/control
phenotype is, per sample, the sum over its three genotypes of the genotype's
probability times the logistic probability of the sample's outcome:
    L_i = sum_j p_ij sigma( s_i ( alpha + gamma' x_i + beta j ) ),
s_i = +1 for a case and -1 for a control, j the B allele count. It is
fitted here directly with scipy, not with the program's algorithm.

Where every sample that certainly carries B is a control and the one case
that may carry it does so with a small probability, beta -> -infinity
gives every certain carrier its outcome with probability 1 and costs the
case only the carrying share of its likelihood: the likelihood rises
without bound in beta, toward a limit it never reaches (no finite
maximum), although a possible carrier is in each class, so that the rows of
the genotypes a sample may have are not separated. The mirror image (certain
carriers cases, one control that may carry) runs to +infinity. The limit of
the likelihood-ratio test is that of the supremum: the carriers' genotype
rows contribute 1 (on their outcome's side) or 0 (the other side), and the
other parameters are fitted to what is left.

200 samples, 100 of them cases (cc), a continuous covariate (age).
  v1  4 certain carriers (AB), all controls; one case (0.9, 0.1, 0):
      no finite maximum, beta -> -infinity.
  v2  the mirror image: 4 certain carriers, all cases; one control
      (0.9, 0.1, 0): beta -> +infinity.
  v3  as v1 with 6 certain carriers, two of them BB, and the case
      (0.85, 0.1, 0.05): no finite maximum.
  v4  as v1, but the case carries with probability 0.7 (0.3, 0.7, 0): a
      finite maximum at a large negative beta; an ordinary estimate.
  v5  uncertain genotypes throughout: an ordinary variant.
For each variant and model (with and without age) the table gives whether
the maximum is finite, the likelihood-ratio p-value (ordinary, or the
limit), and for a finite maximum beta and its standard error (from the
observed information, by central differences of the exact score).

The rarer variants: 300 samples, 120 of them cases (cc), the same kind of
covariate (age); ten certain carriers (AB).
  r1  the carriers all controls; one case (0.95, 0.05, 0): no finite
      maximum, beta -> -infinity.
  r2  the mirror image: the carriers all cases; one control
      (0.95, 0.05, 0): beta -> +infinity.
  r3  as r1, but the case carries with probability 0.82 (0.18, 0.82, 0):
      a finite maximum, far out and flat.
  r4  uncertain genotypes throughout: an ordinary variant.
"""
import os
import numpy as np
import scipy
from scipy.optimize import minimize
from scipy.special import expit, log_expit
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "mixture")
os.makedirs(out_dir, exist_ok=True)

n = 200
cc = np.array([1 if i < 100 else 0 for i in range(n)])
age = np.array([30 + (37 * i) % 41 + 0.25 * (i % 7) for i in range(n)], dtype=float)
cases = [i for i in range(n) if cc[i] == 1]
controls = [i for i in range(n) if cc[i] == 0]

AA = (1.0, 0.0, 0.0)
AB = (0.0, 1.0, 0.0)
BB = (0.0, 0.0, 1.0)
probs = {}
probs["v1"] = np.array([AA] * n)
probs["v1"][controls[:4]] = AB
probs["v1"][cases[0]] = (0.9, 0.1, 0.0)
probs["v2"] = np.array([AA] * n)
probs["v2"][cases[:4]] = AB
probs["v2"][controls[0]] = (0.9, 0.1, 0.0)
probs["v3"] = np.array([AA] * n)
probs["v3"][controls[:4]] = AB
probs["v3"][controls[4:6]] = BB
probs["v3"][cases[1]] = (0.85, 0.1, 0.05)
probs["v4"] = np.array([AA] * n)
probs["v4"][controls[:4]] = AB
probs["v4"][cases[0]] = (0.3, 0.7, 0.0)
rng = np.random.RandomState(7)
v5 = np.zeros((n, 3))
for i in range(n):
    # A called genotype, its probability spread a little over the others.
    called = (3 * i + i // 7 + (2 if cc[i] and i % 3 == 0 else 0)) % 3
    certainty = 0.6 + 0.4 * rng.rand()
    row = np.full(3, (1 - certainty) / 2)
    row[called] = certainty
    v5[i] = np.round(row, 4)
    v5[i][called] = round(1 - (v5[i].sum() - v5[i][called]), 4)
probs["v5"] = v5
variants = ["v1", "v2", "v3", "v4", "v5"]
h = np.array([0.0, 1.0, 2.0])


def loglik(theta, X, P, s):
    """The mixture log-likelihood: theta is the design's parameters, then
    beta; s is +1 for a case and -1 for a control."""
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    # log sum_j p_ij sigma(u_ij), without underflow.
    with np.errstate(divide="ignore"):
        terms = np.log(P) + log_expit(u)
    top = terms.max(axis=1)
    return float(np.sum(top + np.log(np.exp(terms - top[:, None]).sum(axis=1))))


def score(theta, X, P, s):
    eta = X @ theta[:-1]
    u = s[:, None] * (eta[:, None] + theta[-1] * h[None, :])
    q = P * expit(u)
    w = q / q.sum(axis=1, keepdims=True)
    # d log sigma(u) / d u = 1 - sigma(u).
    r = w * (1 - expit(u)) * s[:, None]
    return np.concatenate([X.T @ r.sum(axis=1), [np.sum(r @ h)]])


def maximise(f, g, start):
    result = minimize(lambda t: -f(t), start, jac=lambda t: -g(t), method="BFGS",
                      options={"gtol": 1e-10, "maxiter": 10000})
    return result.x, -result.fun


def null_fit(X, s):
    """The model without genetic effect: an ordinary logistic regression."""
    def f(t):
        return float(np.sum(log_expit(s * (X @ t))))

    def g(t):
        return X.T @ (s * (1 - expit(s * (X @ t))))
    return maximise(f, g, np.zeros(X.shape[1]))[1]


def profile(beta, X, P, s, start):
    """The log-likelihood maximised over the design's parameters with beta
    held."""
    f = lambda t: loglik(np.append(t, beta), X, P, s)
    g = lambda t: score(np.append(t, beta), X, P, s)[:-1]
    return maximise(f, g, start)


def limit(direction, X, P, s):
    """The supremum as beta -> direction * infinity: a genotype row with
    s j direction > 0 gives its probability, one with s j direction < 0
    nothing, and AA (j = 0) its fitted logistic probability."""
    side = s[:, None] * h[None, :] * direction
    fixed = np.where(side > 0, P, 0.0).sum(axis=1)
    p0 = P[:, 0]

    def f(t):
        eta = X @ t
        return float(np.sum(np.log(fixed + p0 * expit(s * eta))))
    return maximise(f, lambda t: approx_gradient(f, t), np.zeros(X.shape[1]))[1]


def approx_gradient(f, t, step=1e-6):
    return np.array([(f(t + step * e) - f(t - step * e)) / (2 * step) for e in np.eye(len(t))])


def observed_information(theta, X, P, s, step=1e-5):
    k = len(theta)
    H = np.zeros((k, k))
    for a in range(k):
        e = np.zeros(k)
        e[a] = step
        H[a] = (score(theta + e, X, P, s) - score(theta - e, X, P, s)) / (2 * step)
    return -0.5 * (H + H.T)


def analyse(n, cc, age, probs, variants):
    """Per covariate set and variant: (rsid, covariates, finite maximum,
    p-value, beta, se)."""
    s = np.where(cc == 1, 1.0, -1.0)
    rows = []
    for covariates in ("none", "age"):
        X = np.ones((n, 1)) if covariates == "none" else np.column_stack([np.ones(n), (age - age.mean()) / age.std()])
        null_ll = null_fit(X, s)
        for v in variants:
            P = probs[v]
            # The profile over beta, out in both directions from 0.
            print("%s, covariates %s: null log-likelihood %.10f" % (v, covariates, null_ll))
            start = np.zeros(X.shape[1])
            values = {}
            for beta in (-16, -12, -8, -4, -2, 0, 2, 4, 8, 12, 16):
                start, values[beta] = profile(float(beta), X, P, s, start)
            print("  profile: " + ", ".join("beta %g: %.9f" % (b, values[b]) for b in sorted(values)))
            down = [values[b] for b in (-2, -4, -8, -12, -16)]
            up = [values[b] for b in (2, 4, 8, 12, 16)]
            runaway = 0
            if all(b > a for a, b in zip(down, down[1:])):
                runaway = -1
            if all(b > a for a, b in zip(up, up[1:])):
                runaway = 1
            if runaway:
                # Rising at every step out to 16: the supremum is the limit.
                sup = limit(runaway, X, P, s)
                print("  rises without bound toward beta = %sinfinity; limit %.10f" % ("-" if runaway < 0 else "+", sup))
                assert sup > values[16 * runaway] > values[12 * runaway]
                statistic = 2 * (sup - null_ll)
                rows.append((v, covariates, 0, chi2.sf(statistic, 1), float("nan"), float("nan")))
            else:
                best = max(values, key=values.get)
                theta, ll = maximise(lambda t: loglik(t, X, P, s), lambda t: score(t, X, P, s),
                                     np.append(np.zeros(X.shape[1]), float(best)))
                covariance = np.linalg.inv(observed_information(theta, X, P, s))
                print("  finite maximum: beta %.8f, se %.8f, log-likelihood %.10f" % (theta[-1], np.sqrt(covariance[-1, -1]), ll))
                statistic = 2 * (ll - null_ll)
                rows.append((v, covariates, 1, chi2.sf(statistic, 1), theta[-1], np.sqrt(covariance[-1, -1])))
    return rows


def genotype_field(x):
    return ("%.4f" % x).rstrip("0").rstrip(".")


def write_fixture(name, expected_name, n, cc, age, probs, variants):
    """The genotypes (name.gen), the samples (name.sample) and the table of
    reference values (expected_name)."""
    rows = analyse(n, cc, age, probs, variants)
    with open(os.path.join(out_dir, name + ".gen"), "w") as f:
        for k, v in enumerate(variants):
            fields = ["SNP_" + v, v, str(1000 * (k + 1)), "A", "G"]
            for row in probs[v]:
                fields += [genotype_field(x) for x in row]
            f.write(" ".join(fields) + "\n")
    with open(os.path.join(out_dir, name + ".sample"), "w") as f:
        f.write("ID_1 ID_2 missing age cc\n0 0 0 C B\n")
        for i in range(n):
            f.write("s%d s%d 0 %s %d\n" % (i, i, repr(float(age[i])), cc[i]))
    with open(os.path.join(out_dir, expected_name), "w") as f:
        f.write("# Generated by tests/reference/make_mixture_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
        f.write("rsid,covariates,finite_maximum,lrt_pvalue,beta,se\n")
        for r in rows:
            f.write("%s,%s,%d,%s,%s,%s\n" % (r[0], r[1], r[2], repr(float(r[3])), repr(float(r[4])), repr(float(r[5]))))


write_fixture("mix", "expected.csv", n, cc, age, probs, variants)

# The rarer variants: ten certain carriers among 300 samples, 120 cases.
rare_n = 300
rare_cc = np.array([1 if i % 5 in (0, 3) else 0 for i in range(rare_n)])
rare_age = np.array([25 + (29 * i) % 43 + 0.5 * (i % 5) for i in range(rare_n)], dtype=float)
rare_cases = [i for i in range(rare_n) if rare_cc[i] == 1]
rare_controls = [i for i in range(rare_n) if rare_cc[i] == 0]
rare = {}
rare["r1"] = np.array([AA] * rare_n)
rare["r1"][rare_controls[:10]] = AB
rare["r1"][rare_cases[0]] = (0.95, 0.05, 0.0)
rare["r2"] = np.array([AA] * rare_n)
rare["r2"][rare_cases[:10]] = AB
rare["r2"][rare_controls[0]] = (0.95, 0.05, 0.0)
rare["r3"] = np.array([AA] * rare_n)
rare["r3"][rare_controls[:10]] = AB
rare["r3"][rare_cases[0]] = (0.18, 0.82, 0.0)
rng = np.random.RandomState(11)
r4 = np.zeros((rare_n, 3))
for i in range(rare_n):
    called = (i + i // 3 + (1 if rare_cc[i] and i % 4 == 0 else 0)) % 3
    certainty = 0.7 + 0.3 * rng.rand()
    row = np.full(3, (1 - certainty) / 2)
    row[called] = certainty
    r4[i] = np.round(row, 4)
    r4[i][called] = round(1 - (r4[i].sum() - r4[i][called]), 4)
rare["r4"] = r4
write_fixture("rare", "rare_expected.csv", rare_n, rare_cc, rare_age, rare, ["r1", "r2", "r3", "r4"])
