#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of separations in
which covariates take part.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes, under tests/e2e/data/separation_limit/, the genotypes (lim.gen), the
samples twice (lim.sample, and lim_renamed.sample whose rare levels are named
to sort first instead of last) and expected.csv, which the tests read. The
tests never need Python.

160 samples, cc about 45% cases; a discrete covariate `site` with two large
levels and two rare ones (one level of a single control, one of two
samples), and two continuous covariates of scales 1e-4 and 1e4. Hard calls.
  v1  three carriers, all controls, one of them site's only sample of its
      level;
  v2  three BB samples, all controls; the AB samples of both outcomes;
  v3  eight carriers (AB and BB), all controls;
  v4  an ordinary variant.
Whether a fit is separated is decided by a linear program over the design's
rows a_i = (2y - 1) x_i (scipy's linprog): maximise sum t_i over
a_i'b >= t_i, 0 <= t_i <= 1; the rows with t_i = 1 are those some direction
separates (S), the others (R) stay at 0 along every separating direction.
The genetic effect runs away where some b with a_i'b = 0 on R moves it (the
genetic column is then not determined by R). The likelihood's supremum is
the statsmodels fit on R alone (with the columns R determines), S at its
limit (log 1 = 0). The table gives, for each variant and model, whether the
genetic effect runs away, the likelihood-ratio p-value of the two suprema
(null and alternative: the null's rows are separated too, by the single
sample's level) and, where the effect stays finite, its estimate and
standard error at the supremum.

It also writes lim_cat.sample, the same samples with a categorical (D)
phenotype `cat` of three outcomes (A for the controls, B or C for the
cases; v2's carriers none in B), and expected_categorical.csv: whether a
separation of the multinomial model (rows x (e_y - e_j) for each sample's
outcome y and every other outcome j, the baseline's parameters 0) moves the
genetic parameters, for newml's additive test, and where it does, the
likelihood-ratio p-value of the two suprema on 2 degrees of freedom.
"""
import os
import warnings
import numpy as np
from scipy.optimize import linprog
from scipy.stats import chi2
import statsmodels
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "separation_limit")
os.makedirs(out_dir, exist_ok=True)

n = 160
cc = np.array([1 if (11 * i + 3) % 20 < 9 else 0 for i in range(n)])
controls = [i for i in range(n) if cc[i] == 0]
cases = [i for i in range(n) if cc[i] == 1]
site = np.array(["north" if (7 * i) % 3 else "south" for i in range(n)], dtype=object)
lonely = controls[5]
site[lonely] = "zz_one"
site[controls[40]] = "zz_two"
site[cases[40]] = "zz_two"
small = np.array([1e-4 * (1 + ((13 * i) % 29) / 7.0) for i in range(n)])
big = np.array([1e4 * (2 + ((17 * i) % 31) / 11.0) for i in range(n)])

g = {}
g["v1"] = np.zeros(n, dtype=int)
g["v1"][[controls[2], lonely, controls[9]]] = 1
g["v2"] = np.zeros(n, dtype=int)
g["v2"][controls[10:13]] = 2
g["v2"][[cases[3], cases[7], cases[11], controls[20], controls[25], cases[30]]] = 1
g["v3"] = np.zeros(n, dtype=int)
g["v3"][controls[30:36]] = 1
g["v3"][controls[36:38]] = 2
g["v4"] = np.array([(5 * i + i // 7) % 3 for i in range(n)])
g["v4"][[i for i in cases if i % 5 == 0]] = 2

levels = ["north", "south", "zz_one", "zz_two"]
covariates = [np.ones(n)] + [(site == level).astype(float) for level in levels[1:]] + [small, big]
X0 = np.column_stack(covariates)


def coded(genotype, model):
    if model == "add":
        return genotype.astype(float)
    if model == "dom":
        return (genotype >= 1).astype(float)
    return (genotype == 2).astype(float)


def separated_rows(X, y):
    a = X * np.where(y == 1, 1.0, -1.0)[:, None]
    # Columns to a largest value of 1: the program's solution is the same.
    a = a / np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    m, p = a.shape
    # Variables: b (p, free), t (m, in [0, 1]); -a b + t <= 0.
    c = np.concatenate([np.zeros(p), -np.ones(m)])
    A = np.hstack([-a, np.eye(m)])
    bounds = [(None, None)] * p + [(0, 1)] * m
    result = linprog(c, A_ub=A, b_ub=np.zeros(m), bounds=bounds, method="highs")
    assert result.status == 0
    return result.x[p:] > 0.5


def rank(M):
    if M.shape[1] == 0:
        return 0
    M = M / np.maximum(np.linalg.norm(M, axis=0), 1e-300)
    return np.linalg.matrix_rank(M, tol=1e-8)


def supremum(X, y, genetic):
    """The log-likelihood at the supremum, whether the genetic columns (the
    last `genetic`) run away, and their estimates and errors there."""
    S = separated_rows(X, y)
    R = ~S
    XR, yR = X[R], y[R]
    p = X.shape[1]
    runs = bool(S.any()) and genetic > 0 and rank(XR) - rank(XR[:, :p - genetic]) < genetic
    # The columns R determines: the genetic ones first, then the others.
    keep = []
    for j in list(range(p - genetic, p)) + list(range(p - genetic)):
        if rank(XR[:, keep + [j]]) == len(keep) + 1:
            keep.append(j)
    keep.sort()
    if len(yR) == 0 or np.all(yR == yR[0]):
        return 0.0, runs, None, None
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = sm.Logit(yR, XR[:, keep]).fit(disp=0, maxiter=200)
    beta = se = None
    if genetic > 0 and not runs:
        beta, se = fit.params[-1], fit.bse[-1]
    return fit.llf, runs, beta, se


ll0, _, _, _ = supremum(X0, cc, 0)
rows = []
for name in ["v1", "v2", "v3", "v4"]:
    for model in ["add", "dom", "rec"]:
        if not coded(g[name], model).any():
            # No genetic column to test (the program refuses the design).
            continue
        X1 = np.column_stack([X0, coded(g[name], model)])
        ll1, runs, beta, se = supremum(X1, cc, 1)
        p = chi2.sf(max(2 * (ll1 - ll0), 0.0), 1)
        rows.append((name, model, int(runs), p, float("nan") if beta is None else beta, float("nan") if se is None else se))

with open(os.path.join(out_dir, "lim.gen"), "w") as f:
    for v, name in enumerate(["v1", "v2", "v3", "v4"]):
        calls = " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(c)] for c in g[name])
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
for file_name, renaming in [("lim.sample", {}), ("lim_renamed.sample", {"zz_one": "aa_one", "zz_two": "aa_two"})]:
    with open(os.path.join(out_dir, file_name), "w") as f:
        f.write("ID_1 ID_2 missing site small big cc\n0 0 0 D C C B\n")
        for i in range(n):
            f.write("s%d s%d 0 %s %r %r %d\n" % (i, i, renaming.get(site[i], site[i]), float(small[i]), float(big[i]), cc[i]))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_separation_limit_reference.py (scipy linprog, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,model,separated,lrt_pvalue,beta,se\n")
    for r in rows:
        f.write("%s,%s,%d,%r,%r,%r\n" % (r[0], r[1], r[2], float(r[3]), float(r[4]), float(r[5])))
for r in rows:
    print(r)


# The categorical phenotype and its separations.
cat = np.array(["A"] * n, dtype=object)
v2_carriers = set(np.nonzero(g["v2"])[0])
for index, i in enumerate(cases):
    cat[i] = "C" if (i in v2_carriers or index % 2) else "B"
outcomes = ["A", "B", "C"]
y_cat = np.array([outcomes.index(c) for c in cat])


def multinomial_rows(X, y, K=3):
    """The multinomial model's rows x_i (e_y - e_j), one per sample i and
    other outcome j (outcome 0 without parameters), and their (i, j)."""
    m, p = X.shape
    pairs, stacked = [], []
    for i in range(m):
        for j in range(K):
            if j == y[i]:
                continue
            row = np.zeros(p * (K - 1))
            for o in range(1, K):
                sign = 1.0 if o == y[i] else (-1.0 if o == j else 0.0)
                row[(o - 1) * p:o * p] = sign * X[i]
            stacked.append(row)
            pairs.append((i, j))
    return np.array(stacked), pairs


def multinomial_runs(X, y, genetic):
    m, p = X.shape
    K = 3
    a, _ = multinomial_rows(X, y, K)
    # Rows already carry their signs: the same program with all outcomes 1.
    S = separated_rows(a, np.ones(len(a), dtype=int))
    R = ~S
    chosen = [o * p + q for o in range(K - 1) for q in range(p - genetic, p)]
    others = [c for c in range(p * (K - 1)) if c not in chosen]
    return bool(S.any()) and rank(a[R]) - rank(a[R][:, others]) < len(chosen)


def multinomial_supremum(X, y):
    """The supremum of the multinomial log-likelihood (outcome 0 without
    parameters): the rows x_i (e_y - e_j) that a direction separates (the
    linear program above) tend to their limit, outcome j losing all weight
    against y; the others keep their odds. The limit, the softmax of y among
    y and the outcomes it keeps, is maximised by BFGS, the columns scaled to
    a largest value of 1 (the supremum is the same)."""
    from scipy.optimize import minimize
    from scipy.special import logsumexp
    X = X / np.max(np.abs(X), axis=0)
    m, p = X.shape
    K = 3
    stacked, pairs = multinomial_rows(X, y, K)
    S = separated_rows(stacked, np.ones(len(stacked), dtype=int))
    kept = [[int(y[i])] for i in range(m)]
    for (i, j), s in zip(pairs, S):
        if not s:
            kept[i].append(j)

    def negative(b):
        B = np.zeros((p, K))
        B[:, 1:] = b.reshape(K - 1, p).T
        eta = X @ B
        return -sum(eta[i, y[i]] - logsumexp(eta[i, kept[i]]) for i in range(m))

    return -minimize(negative, np.zeros(p * (K - 1)), method="BFGS", options={"gtol": 1e-10}).fun


with open(os.path.join(out_dir, "lim_cat.sample"), "w") as f:
    f.write("ID_1 ID_2 missing site small big cat\n0 0 0 D C C D\n")
    for i in range(n):
        f.write("s%d s%d 0 %s %r %r %s\n" % (i, i, site[i], float(small[i]), float(big[i]), cat[i]))
with open(os.path.join(out_dir, "expected_categorical.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_separation_limit_reference.py (scipy linprog); do not edit.\n")
    f.write("rsid,separated,lrt_pvalue\n")
    null_supremum = multinomial_supremum(X0, y_cat)
    for name in ["v2", "v3", "v4"]:
        X1 = np.column_stack([X0, coded(g[name], "add")])
        runs = multinomial_runs(X1, y_cat, 1)
        # Where the genetic effects run away, the test of the two suprema
        # (the null's rows are separated too, by the single sample's level).
        pvalue = repr(float(chi2.sf(2.0 * (multinomial_supremum(X1, y_cat) - null_supremum), 2))) if runs else ""
        f.write("%s,%d,%s\n" % (name, int(runs), pvalue))
        print(name, "categorical", runs, pvalue)


# Strata.
sex = np.array([1 + (i % 2) for i in range(n)])
w1 = np.zeros(n, dtype=int)
for i in [i for i in range(n) if sex[i] == 2 and cc[i] == 1][:6]:
    w1[i] = 1
w2 = np.array([1 if (cc[i] == 1 and i % 3 == 0 and i < 60) or (cc[i] == 0 and i % 7 == 0) else 0 for i in range(n)])
with open(os.path.join(out_dir, "lim_strata.sample"), "w") as f:
    f.write("ID_1 ID_2 missing sex cc\n0 0 0 D B\n")
    for i in range(n):
        f.write("s%d s%d 0 %d %d\n" % (i, i, sex[i], cc[i]))
with open(os.path.join(out_dir, "lim_strata.gen"), "w") as f:
    for v, (name, genotype) in enumerate([("w1", w1), ("w2", w2)]):
        calls = " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(c)] for c in genotype)
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
intercepts = np.column_stack([(sex == 1).astype(float), (sex == 2).astype(float)])
ll0, _, _, _ = supremum(intercepts, cc, 0)
X1 = np.column_stack([intercepts, w1 * (sex == 1), w1 * (sex == 2)])
ll1, runs, _, _ = supremum(X1, cc, 2)
with open(os.path.join(out_dir, "expected_strata.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_separation_limit_reference.py (scipy linprog, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,separated,log_likelihood\n")
    f.write("w1,%d,%r\n" % (int(runs), float(ll1)))
print("w1 strata", runs, ll1, 2 * (ll1 - ll0))


# Uncertain genotypes: the mixture likelihood of ml, em and newml. m1's
# certain carriers are all controls and two further controls carry with some
# probability: each of their carrier rows is separated (on the controls' side
# as the effect runs to minus infinity), their AA rows are not. Along that
# direction each sample's likelihood rises, the two uncertain controls'
# toward their AA probability times the logistic probability of their
# outcome plus the rest. The supremum is found here independently of that
# argument: the mixture likelihood maximised over the intercept and the
# covariate with the genetic effect held at -40 (where the carriers' terms
# are within 1e-17 of their limits; scipy's BFGS from statsmodels' null
# fit), against the null fit of statsmodels. m2 is an ordinary variant of
# uncertain genotypes, as a check that nothing changes there.
from scipy.optimize import minimize

mix_probabilities = {}
pm = np.tile([1.0, 0.0, 0.0], (n, 1))
for i in controls[50:55]:
    pm[i] = [0.0, 1.0, 0.0]
pm[controls[60]] = [0.6, 0.4, 0.0]
pm[controls[61]] = [0.3, 0.5, 0.2]
mix_probabilities["m1"] = pm
pm2 = np.tile([1.0, 0.0, 0.0], (n, 1))
for i in range(n):
    if i % 4 == 0:
        pm2[i] = [0.2, 0.7, 0.1] if cc[i] else [0.5, 0.4, 0.1]
    elif i % 9 == 0:
        pm2[i] = [0.0, 0.1, 0.9]
mix_probabilities["m2"] = pm2
Z = np.column_stack([np.ones(n), small])
null_fit = sm.Logit(cc, Z).fit(disp=0, tol=1e-12, maxiter=200)


def mixture_loglik(theta, probabilities, fixed_beta=None):
    b = theta if fixed_beta is None else np.concatenate([theta, [fixed_beta]])
    total = 0.0
    for genotype in range(3):
        eta = Z @ b[:2] + genotype * b[2]
        outcome = np.where(cc == 1, 1.0 / (1.0 + np.exp(-eta)), 1.0 / (1.0 + np.exp(eta)))
        total = total + probabilities[:, genotype] * outcome
    return float(np.sum(np.log(total)))


mix_rows = []
for name in ["m1", "m2"]:
    probabilities = mix_probabilities[name]
    if name == "m1":
        fit = minimize(lambda t: -mixture_loglik(t, probabilities, -40.0), null_fit.params, method="BFGS", options={"gtol": 1e-10})
    else:
        fit = minimize(lambda t: -mixture_loglik(t, probabilities), np.concatenate([null_fit.params, [0.0]]), method="BFGS", options={"gtol": 1e-10})
    statistic = 2 * (-fit.fun - null_fit.llf)
    mix_rows.append((name, 1 if name == "m1" else 0, chi2.sf(max(statistic, 0.0), 1)))
with open(os.path.join(out_dir, "lim_mix.gen"), "w") as f:
    for v, name in enumerate(["m1", "m2"]):
        calls = " ".join("%r %r %r" % tuple(float(q) for q in row) for row in mix_probabilities[name])
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
with open(os.path.join(out_dir, "expected_mixture.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_separation_limit_reference.py (scipy BFGS, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,separated,lrt_pvalue\n")
    for r in mix_rows:
        f.write("%s,%d,%r\n" % (r[0], r[1], float(r[2])))
for r in mix_rows:
    print(r)



# w1's stratum of sex 1 has no carrier: its genetic column is 0 throughout
# and moves no likelihood, so the likelihood-ratio test of the suprema has
# one degree of freedom, not two.
with open(os.path.join(out_dir, "expected_strata_test.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_separation_limit_reference.py (scipy linprog, statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,degrees_of_freedom,lrt_pvalue\n")
    f.write("w1,1,%r\n" % float(chi2.sf(2 * (ll1 - ll0), 1)))
print("w1 strata test", chi2.sf(2 * (ll1 - ll0), 1), "with 2:", chi2.sf(2 * (ll1 - ll0), 2))
