#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of genetic columns
held under -interaction (-method newml): a column the carried genotypes make
a combination of the baseline and the columns before it is held at 0, and so
are its products with the interaction covariates.

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/held_products/, the genotypes (held.gen), the samples
(held.sample) and expected.csv, which the tests read. The tests never need
Python.

300 samples of three sites (A 120, B 100, C 80), age (C), grp (D: x, y),
cc (B) and cat (D: three categories). Hard calls:
  nobb   no sample BB: under gen the heterozygote column is the additive
         one, and its product with a covariate the additive one's;
  dom    every sample of site C a carrier: under dom its column there is
         site C's baseline (a non-genetic direction, as is its product with
         age, site C's own age slope); under gen its two columns there are
         one;
  plain  an ordinary variant.
On hard calls the mixture likelihood is that of the regression of the calls:
statsmodels fits

  null:         outcome ~ baseline [+ site baselines] + covariates
  alternative:  the same + the genetic columns the rows move (per site when
                stratified) + those columns' products with each interaction
                covariate

(Logit for cc, MNLogit for cat) and scipy gives the likelihood-ratio p-value
on as many degrees of freedom as the alternative has parameters more.
"""
import os
import warnings

import numpy as np
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "held_products")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261218)
sizes = {"A": 120, "B": 100, "C": 80}
site = np.concatenate([[s] * n for s, n in sizes.items()]).astype(object)
N = len(site)
age = np.round(rng.normal(50.0, 10.0, N), 1)
grp = rng.choice(["x", "y"], size=N).astype(object)
g = {}
g["nobb"] = rng.binomial(1, 0.3, N)
g["dom"] = np.where(site == "C", rng.integers(1, 3, N), rng.binomial(2, 0.4, N))
g["plain"] = rng.binomial(2, 0.35, N)
names = ["nobb", "dom", "plain"]
# Outcomes with a modest genetic effect and an interaction with age, so
# that the tests have p-values away from 0 and 1.
z = (age - 50.0) / 10.0
eta = -0.3 + 0.4 * (site == "B") - 0.2 * (site == "C") + 0.3 * z + 0.35 * g["nobb"] * z + 0.3 * (g["dom"] >= 1)
cc = (rng.uniform(size=N) < sp.expit(eta)).astype(int)
e1 = -0.2 + 0.3 * z + 0.5 * g["nobb"] - 0.4 * g["nobb"] * z
e2 = -0.5 - 0.2 * z + 0.3 * (site == "B") + 0.3 * g["nobb"] * z
prob = sp.softmax(np.column_stack([np.zeros(N), e1, e2]), axis=1)
cat = np.array([rng.choice(["hi", "lo", "mid"], p=row) for row in prob]).astype(object)


def coded(genotype, model):
    if model == "dom":
        return [(genotype >= 1).astype(float)]
    # gen: the additive and the heterozygote columns.
    return [genotype.astype(float), (genotype == 1).astype(float)]


def movable(columns, base, rows):
    """The genetic columns the rows move, one at a time: each kept where it
    is not a combination of the base and those kept."""
    kept = []
    for c in columns:
        X = np.column_stack(base + kept + [c])[rows]
        if np.linalg.matrix_rank(X / np.maximum(np.linalg.norm(X, axis=0), 1e-300), tol=1e-9) == X.shape[1]:
            kept.append(c)
    return kept


def loglik(y, X, categorical):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if categorical:
            return sm.MNLogit(y, X).fit(disp=0, method="newton", tol=1e-12, maxiter=200).llf
        return sm.Logit(y, X).fit(disp=0, method="newton", tol=1e-12, maxiter=200).llf


rows = []
cases = [
    # variant, model, phenotype, stratified, interaction covariates, the
    # terms whose estimates are held (NA: each beta column whose term, as
    # the output names it, begins so), the comment
    ("nobb", "gen", "cc", False, ["age"], "het", "no_sample_has_genotype_BB"),
    ("nobb", "gen", "cc", False, ["age", "grp"], "het", "no_sample_has_genotype_BB"),
    ("nobb", "gen", "cat", False, ["age"], "het", "no_sample_has_genotype_BB"),
    ("nobb", "gen", "cc", True, ["age"], "het/", ";".join("no_sample_has_genotype_BB_in_stratum_site=" + s for s in "ABC")),
    ("dom", "dom", "cc", True, ["age"], "dom/site=C", "no_sample_has_genotype_AA_in_stratum_site=C"),
    ("dom", "dom", "cc", True, ["age", "grp"], "dom/site=C", "no_sample_has_genotype_AA_in_stratum_site=C"),
    ("dom", "gen", "cc", True, ["age"], "het/site=C", "no_sample_has_genotype_AA_in_stratum_site=C"),
    ("plain", "gen", "cc", False, ["age"], "", "NA"),
    ("plain", "gen", "cat", False, ["age"], "", "NA"),
]
everyone = np.ones(N, dtype=bool)
for name, model, pheno, stratified, interactions, held, comment in cases:
    genotype = g[name]
    strata = ["A", "B", "C"] if stratified else [None]
    # The design's covariates are age and grp throughout (grp is a
    # covariate whether or not it is an interaction covariate).
    covariates = {"age": [age], "grp": [(grp == "y").astype(float)]}
    base = [np.ones(N)]
    if stratified:
        base += [(site == s).astype(float) for s in strata[1:]]
    base += covariates["age"] + covariates["grp"]
    kept = []
    for s in strata:
        in_s = everyone if s is None else (site == s)
        # The columns the stratum's rows move, against the stratum's own
        # baseline.
        mine = movable([c * in_s for c in coded(genotype, model)], [in_s.astype(float)], in_s)
        kept += mine
    products = [c * v for w in interactions for v in covariates[w] for c in kept]
    categorical = pheno == "cat"
    y = np.array([["hi", "lo", "mid"].index(v) for v in cat]) if categorical else cc
    ll0 = loglik(y, np.column_stack(base), categorical)
    ll1 = loglik(y, np.column_stack(base + kept + products), categorical)
    df = (len(kept) + len(products)) * (2 if categorical else 1)
    p = chi2.sf(max(2 * (ll1 - ll0), 0.0), df)
    rows.append((name, model, pheno, "stratified" if stratified else "plain", "+".join(interactions), held, comment, df, p))

with open(os.path.join(out_dir, "held.sample"), "w") as f:
    f.write("ID_1 ID_2 missing site age grp cc cat\n0 0 0 D C D B D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %r %s %d %s\n" % (i, i, site[i], float(age[i]), grp[i], cc[i], cat[i]))
with open(os.path.join(out_dir, "held.gen"), "w") as f:
    for v, name in enumerate(names):
        calls = " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(c)] for c in g[name])
        f.write("SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), calls))
with open(os.path.join(out_dir, "expected.csv"), "w") as f:
    f.write("# Generated by tests/reference/make_held_products_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
    f.write("rsid,model,pheno,design,interaction,held,comment,degrees_of_freedom,lrt_pvalue\n")
    for r in rows:
        f.write("%s,%s,%s,%s,%s,%s,%s,%d,%r\n" % (r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], float(r[8])))
for r in rows:
    print(r)
