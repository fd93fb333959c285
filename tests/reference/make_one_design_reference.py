#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of the samples and
columns a test uses when the covariates (or a conditioning variant) alone
separate some samples.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes under tests/e2e/data/one_design/ the genotypes and samples of all
300 samples (od.gen, od.sample), the same without the six samples of the
site level `rare` (od_r.*: the run that leaves them out by hand), without
the eight carriers of the conditioning variant `cv` (od_c.*) and
expected.csv. The tests never need Python.

300 samples, cc about 40% cases; covariates `age` (continuous), `site`
(north, south and `rare`: six samples, all controls, so the covariates
alone separate them), `z` (0 but in `rare`: constant over the samples
tested), `w1` and `w2` (equal but in `rare`: over the samples tested one
is a linear function of the other) and `batch` (three levels, for
-stratify_on).
  cv    eight carriers, all cases: as a conditioning variant it separates
        them, and is 0 over every sample left.
  rs0..rs39  hard calls and imputed probabilities, common and rare; rs5 has
        four carriers in `rare` and two elsewhere; rs7 and rs8 have the only
        BB carrier of their batch in `rare`; a few have missing genotypes.
Reference values (statsmodels' logistic fits on hard calls, the samples the
separation leaves): the additive test with -cov_names age site z (z dropped:
0 on every sample left), and the stratified general model of rs7 and rs8
(batch indicators for strata, the het column dropped where it equals add).
"""
import os
import warnings
import numpy as np
from scipy.stats import chi2
import statsmodels
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "one_design")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.RandomState(113)
n = 300
cc = (rng.uniform(size=n) < 0.4).astype(int)
controls = [i for i in range(n) if cc[i] == 0]
cases = [i for i in range(n) if cc[i] == 1]
site = np.array(["north" if rng.uniform() < 0.55 else "south" for i in range(n)], dtype=object)
rare = controls[5:11]
for i in rare:
    site[i] = "rare"
batch = np.array(["b%d" % (1 + i % 3) for i in range(n)], dtype=object)
age = np.round(rng.normal(50, 9, size=n), 1)
z = np.array([round(rng.uniform(0.5, 2.0), 3) if site[i] == "rare" else 0.0 for i in range(n)])
cv_carriers = cases[3:11]
# `w1` and `w2`, equal but in `rare`: over the samples tested one is a
# linear function of the other. Drawn apart so that the values above stay
# as they were.
w1 = np.round(np.random.RandomState(211).normal(0.0, 1.0, size=n), 3)
w2 = w1.copy()
w2[rare] = np.round(np.random.RandomState(212).uniform(-2.0, 2.0, size=len(rare)), 3)

AA, AB, BB = [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]
calls = np.array([AA, AB, BB])
probabilities = {}
cv = np.tile(AA, (n, 1))
cv[cv_carriers] = AB
probabilities["cv"] = cv
names = ["cv"]
for v in range(40):
    name = "rs%d" % v
    f = [0.3, 0.1, 0.03, 0.2][v % 4]
    g = rng.binomial(2, f, size=n)
    P = calls[g].copy()
    if v % 3 == 1:
        # Imputed: each call blurred.
        for i in range(n):
            e = rng.uniform(0, 0.3)
            P[i] = (1 - e) * P[i] + e * np.array([(1 - f) ** 2, 2 * f * (1 - f), f * f])
    if v == 5:
        P = np.tile(AA, (n, 1))
        P[rare[:4]] = AB
        P[[controls[40], cases[40]]] = AB
    if v in (7, 8):
        # The only BB of batch b(v-6) is a control of `rare`.
        target = "b%d" % (v - 6)
        g = rng.binomial(2, 0.3, size=n)
        g[(batch == target) & (g == 2)] = 1
        P = calls[g].copy()
        carrier = [i for i in rare if batch[i] == target][0]
        P[carrier] = BB
    if v % 7 == 3:
        P[rng.choice(n, 6, replace=False)] = [0.0, 0.0, 0.0]
    probabilities[name] = P
    names.append(name)


def write_set(suffix, left_out):
    kept = [i for i in range(n) if i not in left_out]
    with open(os.path.join(out_dir, "od%s.gen" % suffix), "w") as f:
        for v, name in enumerate(names):
            values = " ".join("%.6g %.6g %.6g" % tuple(float(q) for q in probabilities[name][i]) for i in kept)
            f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), values))
    with open(os.path.join(out_dir, "od%s.sample" % suffix), "w") as f:
        f.write("ID_1 ID_2 missing age site z w1 w2 batch cc\n0 0 0 C D C C C D B\n")
        for i in kept:
            f.write("s%d s%d 0 %r %s %r %r %r %s %d\n" % (i, i, float(age[i]), site[i], float(z[i]), float(w1[i]), float(w2[i]), batch[i], cc[i]))


write_set("", set())
write_set("_r", set(rare))
write_set("_c", set(cv_carriers))


def logit(y, X):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return sm.Logit(y, X).fit(disp=0, tol=1e-12, maxiter=500)


def independent(X):
    # The columns in order, each kept where it is no combination of those before.
    kept = []
    for j in range(X.shape[1]):
        trial = X[:, kept + [j]]
        if np.linalg.matrix_rank(trial, tol=1e-9 * max(1.0, np.abs(trial).max())) == len(kept) + 1:
            kept.append(j)
    return X[:, kept]


rows = []
tested = np.array([i for i in range(n) if i not in rare])
for name in names[1:]:
    P = probabilities[name]
    samples = np.array([i for i in tested if P[i].sum() > 0])
    y = cc[samples]
    # Standardised age as the program has it does not change the test.
    covariates = [np.ones(len(samples)), age[samples], (site[samples] == "south").astype(float), z[samples]]
    X = independent(np.column_stack(covariates))
    dosage = P[samples] @ np.array([0.0, 1.0, 2.0])
    # rs5 (2 carriers tested) is below the predictor count limit.
    if not np.all(np.isin(P[samples], [0.0, 1.0])) or name == "rs5":
        continue
    null = logit(y, X)
    alternative = logit(y, np.column_stack([X, dosage]))
    rows.append((name, "add_z", 1, chi2.sf(max(2 * (alternative.llf - null.llf), 0.0), 1)))
for name in ("rs7", "rs8"):
    P = probabilities[name]
    samples = np.array([i for i in tested if P[i].sum() > 0])
    y = cc[samples]
    g = P[samples] @ np.array([0.0, 1.0, 2.0])
    X = [np.ones(len(samples)), age[samples], (site[samples] == "south").astype(float)]
    X += [(batch[samples] == b).astype(float) for b in ("b2", "b3")]
    X = np.column_stack(X)
    genetic = []
    for b in ("b1", "b2", "b3"):
        inside = (batch[samples] == b).astype(float)
        genetic += [inside * g, inside * (g == 1)]
    G = independent(np.column_stack([X] + genetic))
    df = G.shape[1] - X.shape[1]
    null = logit(y, X)
    alternative = logit(y, G)
    rows.append((name, "gen_strata", df, chi2.sf(max(2 * (alternative.llf - null.llf), 0.0), df)))

with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_one_design_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,test,df,lrt_pvalue\n")
    for r in rows:
        f.write("%s,%s,%d,%r\n" % (r[0], r[1], r[2], float(r[3])))
for r in rows:
    print(r)
