#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of the samples a
newml test of a categorical phenotype uses where the covariates (or a
conditioning variant) alone decide some samples' category.

Run once with Debian's python3 (python3-scipy, python3-statsmodels); it
writes under tests/e2e/data/categorical_design/ the genotypes and samples of
all 300 samples (cd.gen, cd.sample), the same without the five samples of
the site level `rare` (cd_r.*: the run that leaves them out by hand), without
those and the eight carriers of the conditioning variant `cv` (cd_c.*), and
expected.csv. The tests never need Python.

300 samples, `cat` of three categories (a, b, c; a the baseline, b and c
depending on age); covariates `age` (continuous), `site` (north, south,
`rare`: five samples, all of category b, whose category the covariates
alone decide; `trio`: four samples of categories b, b, a, c), `lot` (l1, l2
and l3: six samples, of categories a and b only, so that l3's effect on c
runs to its limit, but each of them still informs the odds of a against
b) and `batch` (b1, b2, for -stratify_on).
  cv    eight carriers, all of category c: as a conditioning variant it
        decides their category, and is 0 over every sample left.
  rs0..rs29  hard calls and imputed probabilities, common and rare; rs5
        has the samples of `trio` of categories a and c missing, so that
        the two left (both b) are decided by the covariates there; a few
        others have missing genotypes.
Reference values (statsmodels' MNLogit on hard calls, the samples the
separation leaves, -cov_names age site): the additive likelihood-ratio test
(2 degrees of freedom) and the additive effects on b and c.
"""
import os
import warnings
import numpy as np
from scipy.stats import chi2
import statsmodels
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "categorical_design")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.RandomState(2026)
n = 300
age = np.round(rng.normal(50, 9, size=n), 1)
eta = np.column_stack([np.zeros(n), -0.2 + 0.03 * (age - 50), -0.7 - 0.02 * (age - 50)])
p = np.exp(eta)
p /= p.sum(1, keepdims=True)
labels = np.array(["a", "b", "c"])
y = np.array([rng.choice(3, p=q) for q in p])
site = np.array(["north" if rng.uniform() < 0.55 else "south" for i in range(n)], dtype=object)
of = {k: [i for i in range(n) if y[i] == k] for k in range(3)}
rare = of[1][5:10]
trio = [of[1][12], of[1][13], of[0][12], of[2][12]]
for i in rare:
    site[i] = "rare"
for i in trio:
    site[i] = "trio"
lot = np.array(["l1" if rng.uniform() < 0.5 else "l2" for i in range(n)], dtype=object)
for i in of[0][20:23] + of[1][20:23]:
    lot[i] = "l3"
batch = np.array(["b%d" % (1 + i % 2) for i in range(n)], dtype=object)
cv_carriers = of[2][3:11]

AA, AB, BB = [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]
calls = np.array([AA, AB, BB])
probabilities = {}
cv = np.tile(AA, (n, 1))
cv[cv_carriers] = AB
probabilities["cv"] = cv
names = ["cv"]
for v in range(30):
    name = "rs%d" % v
    f = [0.3, 0.1, 0.05, 0.2, 0.25][v % 5]
    g = rng.binomial(2, f, size=n)
    P = calls[g].copy()
    if v % 3 == 1:
        # Imputed: each call blurred.
        for i in range(n):
            e = rng.uniform(0, 0.3)
            P[i] = (1 - e) * P[i] + e * np.array([(1 - f) ** 2, 2 * f * (1 - f), f * f])
    if v == 5:
        P[[trio[2], trio[3]]] = [0.0, 0.0, 0.0]
    elif v % 7 == 3:
        P[rng.choice(n, 6, replace=False)] = [0.0, 0.0, 0.0]
    probabilities[name] = P
    names.append(name)


def write_set(suffix, left_out):
    kept = [i for i in range(n) if i not in left_out]
    with open(os.path.join(out_dir, "cd%s.gen" % suffix), "w") as f:
        for v, name in enumerate(names):
            values = " ".join("%.6g %.6g %.6g" % tuple(float(q) for q in probabilities[name][i]) for i in kept)
            f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), values))
    with open(os.path.join(out_dir, "cd%s.sample" % suffix), "w") as f:
        f.write("ID_1 ID_2 missing age site lot batch cat\n0 0 0 C D D D D\n")
        for i in kept:
            f.write("s%d s%d 0 %r %s %s %s %s\n" % (i, i, float(age[i]), site[i], lot[i], batch[i], labels[y[i]]))


write_set("", set())
write_set("_r", set(rare))
write_set("_c", set(rare) | set(cv_carriers))


def mnlogit(y, X):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return sm.MNLogit(y, X).fit(method="newton", disp=0, tol=1e-12, maxiter=500)


rows = []
tested = [i for i in range(n) if i not in rare]
for name in names[1:]:
    P = probabilities[name]
    if not np.all(np.isin(P, [0.0, 1.0])):
        continue
    samples = [i for i in tested if P[i].sum() > 0]
    if name == "rs5":
        # The two of `trio` left are both b: decided by the covariates.
        samples = [i for i in samples if i not in trio]
    samples = np.array(samples)
    levels = [s for s in ("north", "south", "trio") if s in set(site[samples])][1:]
    X = np.column_stack([np.ones(len(samples)), age[samples]] + [(site[samples] == s).astype(float) for s in levels])
    dosage = P[samples] @ np.array([0.0, 1.0, 2.0])
    null = mnlogit(y[samples], X)
    alternative = mnlogit(y[samples], np.column_stack([X, dosage]))
    statistic = max(2 * (alternative.llf - null.llf), 0.0)
    beta = np.asarray(alternative.params)[-1]
    rows.append((name, len(samples), chi2.sf(statistic, 2), beta[0], beta[1]))

with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_categorical_design_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,samples,lrt_pvalue,beta_add_b,beta_add_c\n")
    for r in rows:
        f.write("%s,%d,%r,%r,%r\n" % (r[0], r[1], float(r[2]), float(r[3]), float(r[4])))
for r in rows:
    print(r)
