#!/usr/bin/python3
"""Reference log10 Bayes factors for the multiple-phenotype test.

Run once with Debian's python3 (numpy, scipy) in this folder; it writes
  fixture.tsv      two cohorts of samples: genotype probabilities, three
                   continuous phenotypes, a continuous and a discrete covariate;
  reference.tsv    per method, phenotype set and model: design size and
                   log10 Bayes factor for the fixture;
  univariate.tsv   a one-phenotype data set (covariate, response, two genetic
                   columns) and, in its comment lines, its Bayes factors.
The unit tests read these files and never need Python.

Model: responses R (n x m) after regressing out the covariates, genetic
columns G (n x g) after regressing out the covariates, R = G B + E with rows of E ~ N(0, Sigma),
B ~ MN(M0, V0, Sigma), Sigma ~ inverse-Wishart(Q0 I, c0 + m - 1).

Two independent forms of the Bayes factor are computed and must agree:
  1. the closed form in the g x g and m x m posterior quantities
     (V*, M*, Q*), as the test computes it;
  2. the ratio of matrix-variate t densities of R under the alternative
     (row covariance I + G V0 G', location G M0) and the null (I, 0), made
     with n x n matrices and the multivariate gamma function.
For one response the value is also checked against scipy's multivariate t
density (the conjugate normal-inverse-gamma model with a = c0/2, b = Q0/2)
and the univariate closed form.
"""
import math
import numpy as np
import scipy
from scipy.special import multigammaln
from scipy.stats import multivariate_t

LN10 = 2.302585092994046

# Priors of the runs (options -prior_qt_mean_b, -prior_qt_V_b,
# -prior_qt_mean_q, -prior_qt_V_q, -prior_mqt_c, -prior_mqt_Q).
MEAN_B, V_B, MEAN_Q, V_Q, C0, Q0 = 0.05, 0.5, -0.1, 0.25, 3.0, 1.5

rng = np.random.default_rng(20240611)


def fmt(x):
    return repr(float(x))


# ---------------------------------------------------------------- fixture
def make_fixture():
    rows = []
    for cohort, size in ((1, 70), (2, 62)):
        for i in range(size):
            g = rng.binomial(2, 0.3)
            if rng.random() < 0.85:
                p = [0.02, 0.02, 0.02]
                p[g] = 0.96
            else:
                p = list(rng.dirichlet([0.5, 0.5, 0.5]) * 0.3)
                p[g] += 0.7
            p = [round(v, 4) for v in p]
            age = round(rng.normal(50, 10), 2)
            batch = int(rng.integers(1, 4))
            e = rng.multivariate_normal([0, 0, 0], [[1, 0.4, 0.1], [0.4, 1, 0.2], [0.1, 0.2, 1]])
            p1 = round(0.6 * g + 0.02 * age + 0.3 * (batch == 2) + e[0], 4)
            p2 = round(-0.5 * (g == 1) + 0.01 * age + e[1] + 3.0, 4)
            p3 = round(0.1 * g + e[2], 4)
            rows.append([cohort, p[0], p[1], p[2], p1, p2, p3, age, batch])
    # Edge cases of sample inclusion, one per row (indices in cohort 1).
    rows[0][4] = None                      # p1 missing
    rows[1][5] = None                      # p2 missing
    rows[2][6] = None                      # p3 missing: only the three-phenotype runs drop it
    rows[2][1:4] = [0.96, 0.02, 0.02]
    rows[3][7] = None                      # covariate missing
    rows[4][1:4] = [0.05, 0.02, 0.02]      # mass 0.09 < 0.1: no genotype (expected)
    rows[5][1:4] = [0.1, 0.0, 0.0]         # mass exactly 0.1: kept (expected), no call (threshold)
    rows[6][1:4] = [0.05, 0.9, 0.05]       # largest exactly 0.9: no call
    rows[7][1:4] = [0.0999999, 0.9000001, 0.0]  # largest above 0.9: call AB
    rows[8][1:4] = [0.45, 0.45, 0.1]       # no call; expected dosage 0.65
    rows[9][1:4] = [0.0, 0.0, 0.0]         # missing genotype
    rows[70][8] = None                     # discrete covariate missing (cohort 2)
    return rows


def design(rows, phenotypes, method):
    """Sample inclusion as the test documents it; returns X, Y, P and the
    per-cohort counts."""
    X, Y, P = [], [], []
    for r in rows:
        values = [r[4 + p] for p in phenotypes]
        if any(v is None for v in values):
            continue
        if r[7] is None or r[8] is None:
            continue
        p = r[1:4]
        if method == "threshold":
            if not max(p) > 0.9:
                continue
        else:
            if not (0.0 + p[0] + p[1] + p[2]) >= 0.1:
                continue
        X.append([1.0, r[7], float(r[8] == 1), float(r[8] == 2)])
        Y.append(values)
        P.append(p)
    return np.array(X), np.array(Y), np.array(P)


def genetic(P, model, method):
    if method == "threshold":
        calls = np.argmax(P, axis=1)   # every kept sample has a unique largest value
        P = np.eye(3)[calls]
    add = P[:, 1] + 2 * P[:, 2]
    columns = {1: [add], 2: [P[:, 1] + P[:, 2]], 3: [P[:, 2]], 4: [add, P[:, 1]], 5: [P[:, 1]]}[model]
    G = np.column_stack(columns)
    return G - G.mean(axis=0)


def priors(model, m):
    if model == 4:
        M0 = np.array([[MEAN_B] * m, [MEAN_Q] * m])
        V0 = np.diag([V_B, V_Q])
    else:
        M0 = np.array([[MEAN_Q if model == 5 else MEAN_B] * m])
        V0 = np.array([[V_B]])
    return M0, V0


def residuals(X, Y):
    B, *_ = np.linalg.lstsq(X, Y, rcond=None)
    return Y - X @ B


def closed_form(R, G, M0, V0, q0, c0):
    n, m = R.shape
    Q = q0 * np.eye(m)
    V0i = np.linalg.inv(V0)
    Vs = np.linalg.inv(V0i + G.T @ G)
    Ms = Vs @ (V0i @ M0 + G.T @ R)
    Qs = Q + M0.T @ V0i @ M0 + R.T @ R - Ms.T @ np.linalg.inv(Vs) @ Ms
    nu = n + c0 + m - 1
    ld = lambda A: np.linalg.slogdet(A)[1]
    return (m / 2 * ld(Vs) - m / 2 * ld(V0) - nu / 2 * ld(Qs) + nu / 2 * ld(Q + R.T @ R)) / LN10


def matrix_t_log_density(R, mean, A, Q, nu0):
    """log density of the n x m matrix-variate t: R | Sigma ~ MN(mean, A, Sigma),
    Sigma ~ IW(Q, nu0)."""
    n, m = R.shape
    D = R - mean
    S = Q + D.T @ np.linalg.solve(A, D)
    ld = lambda M: np.linalg.slogdet(M)[1]
    return (-n * m / 2 * math.log(math.pi) + multigammaln((nu0 + n) / 2, m) - multigammaln(nu0 / 2, m)
            + nu0 / 2 * ld(Q) - (nu0 + n) / 2 * ld(S) - m / 2 * ld(A))


def matrix_t_form(R, G, M0, V0, q0, c0):
    n, m = R.shape
    Q = q0 * np.eye(m)
    nu0 = c0 + m - 1
    alt = matrix_t_log_density(R, G @ M0, np.eye(n) + G @ V0 @ G.T, Q, nu0)
    null = matrix_t_log_density(R, np.zeros_like(R), np.eye(n), Q, nu0)
    return (alt - null) / LN10


def univariate_forms(r, G, m0, V0, q0, c0):
    """One response: scipy's multivariate t (normal-inverse-gamma marginal)
    and the univariate conjugate closed form, with a = c0/2, b = Q0/2."""
    n = len(r)
    a, b = c0 / 2, q0 / 2
    alt = multivariate_t(loc=G @ m0, shape=(b / a) * (np.eye(n) + G @ V0 @ G.T), df=2 * a).logpdf(r)
    null = multivariate_t(loc=np.zeros(n), shape=(b / a) * np.eye(n), df=2 * a).logpdf(r)
    V0i = np.linalg.inv(V0)
    Vs = np.linalg.inv(G.T @ G + V0i)
    ms = Vs @ (V0i @ m0 + G.T @ r)
    astar = n / 2 + a
    bstar = b + (m0 @ V0i @ m0 + r @ r - ms @ np.linalg.inv(Vs) @ ms) / 2
    ld10 = lambda M: np.linalg.slogdet(M)[1] / LN10
    closed = 0.5 * (ld10(Vs) - ld10(V0)) - astar * math.log10(bstar) + astar * math.log10(b + r @ r / 2)
    return (alt - null) / LN10, closed


def main():
    rows = make_fixture()
    with open("fixture.tsv", "w") as f:
        f.write("# generated by make_reference.py; one sample per line, NA for a missing value\n")
        f.write("# cohort AA AB BB p1 p2 p3 age batch\n")
        for r in rows:
            f.write("\t".join("NA" if v is None else (str(v) if isinstance(v, int) else fmt(v)) for v in r) + "\n")

    with open("reference.tsv", "w") as f:
        f.write("# numpy %s, scipy %s; priors mean_b %r V_b %r mean_q %r V_q %r c %r Q %r; covariates age batch\n"
                % (np.__version__, scipy.__version__, MEAN_B, V_B, MEAN_Q, V_Q, C0, Q0))
        f.write("# method phenotypes model n k log10_bf\n")
        for method in ("expected", "threshold"):
            for phenotypes in ((0, 1), (0, 1, 2)):
                X, Y, P = design(rows, phenotypes, method)
                R = residuals(X, Y)
                for model in (1, 2, 3, 4, 5):
                    G = genetic(P, model, method)
                    # The genetic columns given the covariates.
                    G = G - X @ np.linalg.solve(X.T @ X, X.T @ G)
                    M0, V0 = priors(model, len(phenotypes))
                    value = closed_form(R, G, M0, V0, Q0, C0)
                    check = matrix_t_form(R, G, M0, V0, Q0, C0)
                    assert abs(value - check) < 1e-9 * max(1.0, abs(value)), (value, check)
                    names = ",".join("p%d" % (p + 1) for p in phenotypes)
                    f.write("%s\t%s\t%d\t%d\t%d\t%s\n" % (method, names, model, len(Y), X.shape[1], fmt(value)))

    # One response: covariate x, response y, genetic columns g1, g2.
    n = 40
    x = np.round(rng.normal(0, 1, n), 4)
    g1 = np.round(rng.uniform(0, 2, n), 4)
    g2 = np.round(rng.uniform(0, 1, n), 4)
    y = np.round(0.5 + 0.3 * x + 0.4 * g1 + rng.normal(0, 1, n), 4)
    X = np.column_stack([np.ones(n), x])
    r = residuals(X, y[:, None])[:, 0]
    cases = [(1, [g1], [0.2], [0.5], 2.0, 3.0), (2, [g1, g2], [0.2, -0.1], [0.5, 0.3], 2.0, 3.0),
             (1, [g2], [0.0], [1.0], 7.0, 0.5)]
    with open("univariate.tsv", "w") as f:
        f.write("# generated by make_reference.py (numpy %s, scipy %s)\n" % (np.__version__, scipy.__version__))
        f.write("# reference: g m0 V0 Q0 c0 log10_bf; log10_bf from scipy.stats.multivariate_t (df c0, shape Q0/c0 (I + G V0 G'))\n")
        for g, columns, m0, v0, q0, c0 in cases:
            G = np.column_stack(columns)
            m0, V0 = np.array(m0), np.diag(v0)
            value, closed = univariate_forms(r, G, m0, V0, q0, c0)
            multi = closed_form(r[:, None], G, m0[:, None], V0, q0, c0)
            assert abs(value - closed) < 1e-9 and abs(value - multi) < 1e-9, (value, closed, multi)
            f.write("#! %d\t%s\t%s\t%s\t%s\t%s\n" % (g, ",".join(map(fmt, m0)), ",".join(map(fmt, v0)), fmt(q0), fmt(c0), fmt(value)))
        f.write("# x y g1 g2\n")
        for row in zip(x, y, g1, g2):
            f.write("\t".join(fmt(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
