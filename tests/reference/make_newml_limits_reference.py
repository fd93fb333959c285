#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of newml's fits at no
maximum: strata whose few possible carriers are uncertain, and small designs
whose steps crawl along a complete separation.

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/newml_limits/, the files below and expected.csv, which the
tests read. The tests never need Python.

strata.gen, strata.sample: 740 samples in five sites of 300, 200, 120, 80
and 40 samples (D column site, labels 1_01 ... 5_04), status (B) without
any genetic effect, five variants of imputed genotypes. In the four larger
sites every variant is an ordinary imputed one (frequency 0.25). In the
small site:
  rs1  every sample a possible carrier with a probability of 0.001 to 0.006:
       the likelihood rises by about 1e-5 in all, toward a limit, and a fit
       stops anywhere on it;
  rs2  three certain carriers, all controls, beside such possible carriers:
       a limit too;
  rs3  carrier probabilities up to 0.6 such that at no genetic effect (the
       null estimates, the fit's start) the likelihood curves up along the
       site's effect, yet a maximum lies inside (|beta| < 2.5, its limits
       0.05 or more below it);
  rs4  a maximum near beta -4, a few 1e-5 above the limit: the fit at the
       default tolerance stops short of it, below the limit;
  rs5  an ordinary variant.
shuffled.gen, shuffled.sample: the same samples in another order, the sites
labelled z9, y8, x7, w6, a0 (the small site first in the labels' order).

crawl_<k>.gen, crawl_<k>.sample: small designs (20 to 60 samples, a
covariate x1, status y) whose cases and controls a combination of the
genotype and x1 separates completely or nearly; their fits gain more than
the tolerance at each step up to the iteration limit.

flat.bgen, flat.sample: the data set bench/newml_limit_cost.py makes with
seed 101 (1,500 samples; covariates age, bmi, inc, site, grp of ten levels,
two of them rare, and sex; status bin), its variant rs235 alone (named rs1
here), a rare imputed variant of about 7 expected carriers. Tested with the
six covariates and -interaction age grp (11 genetic effects), its fit climbs
past the limit it was found running to and comes to rest where the
likelihood is flat along the genetic effects (information of 1e-12, effects
in the thousands): no maximum there, fits from other starts (trust-region
Newton steps) run off to effects of 5,000 to 10,000 and reach higher
values still, and the limit along a direction that parts each group's
possible carriers at an age of its own higher than those: its reference is
that limit's test.

parted_edge.bgen, parted_edge.sample: the data set bench/newml_limit_cost.py
makes with its own seed, its variant rs149 alone (named rs1 here), rare and
imputed, tested with the recessive model (-frequentist 3), the six
covariates and -interaction age grp (10 genetic effects: grp's level g10,
3 controls, is left out as the covariates alone separate it). The
likelihood has no finite maximum: the limit along a direction that parts
the possible homozygous carriers by their group and age lies 3.9 above the
value the fit climbs to, and it is not concave (a climb by Newton's steps
over the directions it curves down along can stall on it far below its
top); its reference is that limit's test, and (parted_edge_reached) the
test of the highest value scipy's fits reach from far out along it, 0.07
above the limit's maximum: the supremum lies at or above both.

flat_categories.bgen, flat_categories.sample: the data set
bench/newml_limit_cost.py makes with its own seed (the same 1,500 samples'
kind of covariates, a phenotype cat of three categories hi, lo and mid),
its variant rs21 alone (named rs1 here), a rare imputed variant of about 7 expected
carriers. Tested with the six covariates and -interaction age (an additive
effect and its product with age for each category but the baseline, hi),
the likelihood has a maximum inside (effects below 4, scipy's fits from
starts near 0) and rises above it by 2 toward effects in the thousands
(fits from starts of effects near 10), where it is flat to rounding: no
maximum.

plateau_recessive.bgen, plateau_recessive.sample: the same data set's
variant rs55 alone (named rs1 here), a rare imputed variant. Tested with the
six covariates, -interaction age and the recessive model, a fit comes to rest
on a plateau where a genetic direction is flat against the parameters'
metric, and the likelihood rises from it, along that direction, to a stretch
still as flat (effects in the hundreds to thousands, standard errors near
1e5): no maximum.

climb_categories.bgen, climb_categories.sample: the data set
bench/newml_limit_cost.py makes with its own seed, its variant rs103 alone
(named rs1 here), a rare imputed variant; climb_categories_renamed.sample
is the same with the category hi named zhi. Tested with the six covariates,
the general model and -interaction age (eight genetic effects), the
likelihood rises toward a limit: scipy's fits from many starts run off to
effects in the hundreds, and the highest value they reach is its
reference.

level_limit.bgen, level_limit.sample and level_maximum.bgen,
level_maximum.sample: the default bench set's variants rs37 and rs169 (each
named rs1 here), rare and imputed, tested with the general model, the six
covariates and -interaction age (four genetic effects). level_limit's fits
run off where the additive effect and the heterozygote's cancel, as do their
products with age: only the possible BB carriers' rows move, each to its
outcome's side or the other's by its age. No maximum; its reference is the
largest of those limits over where the carriers are parted (each maximised
over every parameter), which the likelihood out along its direction reaches.
level_maximum's likelihood has a maximum far out (effects near 6) that nearly
every start's fit reaches, curving down along every direction there; its
references are that maximum's test, additive effect and standard error.

parted_categories.bgen, parted_recessive_categories.bgen and their .sample
and _renamed.sample (hi named zhi): the same data set's variants rs89 and
rs7 alone (named rs1 here), rare and imputed. Tested with the six
covariates and -interaction age, the additive model for the first and the
recessive for the second, the likelihood rises highest toward a limit where
one category's effect (mid's; hi's against the others together) runs off
against all the others', the possible carriers parted by their age: those
on one side give it the whole of their row, those on the other none of it,
the others sharing it as their odds say. Its maximum over every parameter,
for each parting by an age in a window around the best (those beside it
lie lower), the best its reference.

The references. Without covariates the stratified likelihood (a baseline and
a genetic effect per site, each sample's likelihood the sum over its
genotypes of the genotype's probability times the logistic probability of
its status) is the product of the sites' own, so each site is fitted apart
with scipy: the maximum (BFGS from several starts), the limits as the
effect runs to either infinity (the baseline maximised, the effect at
+-60), and the null (the baseline alone). A variant is at a limit where some
site's limit reaches its maximum; otherwise the likelihood-ratio test on 5
degrees of freedom, and the small site's effect and its standard error (the
inverse of the site's observed information). For the crawling designs, the
separated rows are found by a linear program (the largest number of rows
some direction puts above 0) and the test is that of the suprema: the
logistic fit on the rows left against the null fit (statsmodels), on 1
degree of freedom.
"""
import csv
import os
import warnings

import numpy as np
import scipy
import scipy.optimize
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

warnings.simplefilter("ignore")
here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "newml_limits")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261218)
sizes = [300, 200, 120, 80, 40]
labels = ["1_01", "2_02", "3_03", "4_04", "5_04"]
relabels = ["z9", "y8", "x7", "w6", "a0"]
site = np.concatenate([[k] * n for k, n in enumerate(sizes)])
N = len(site)
small = site == 4
prevalence = np.array([0.3, 0.5, 0.2, 0.4, 0.5])
status = (rng.uniform(size=N) < prevalence[site]).astype(float)
n_small = int(small.sum())


def site_log_likelihood(a, b, P, y):
    eta = a + b * np.arange(3)[None, :]
    log_outcome = np.where(y[:, None] == 1, sp.log_expit(eta), sp.log_expit(-eta))
    return float(np.sum(np.log(np.sum(P * np.exp(log_outcome), axis=1))))


def site_fits(P, y):
    """The site's maximum (value, a, b), its limits' highest value and its
    null value."""
    f = lambda t: -site_log_likelihood(t[0], t[1], P, y)
    best = None
    for b0 in (-8.0, -5.0, -3.0, 0.0, 3.0, 5.0, 8.0):
        r = scipy.optimize.minimize(f, [0.0, b0], method="BFGS", options={"gtol": 1e-11})
        if best is None or r.fun < best.fun:
            best = r
    limit = max(-scipy.optimize.minimize(lambda a: -site_log_likelihood(a[0], b, P, y), [0.0], method="BFGS", options={"gtol": 1e-11}).fun
                for b in (-60.0, 60.0))
    null = -scipy.optimize.minimize(lambda a: -site_log_likelihood(a[0], 0.0, P, y), [0.0], method="BFGS", options={"gtol": 1e-11}).fun
    return -best.fun, best.x, limit, null


def hessian(f, x, h=1e-3):
    n = len(x)
    H = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            e = np.zeros(n)
            e[i] = h
            d = np.zeros(n)
            d[j] = h
            H[i, j] = (f(x + e + d) - f(x + e - d) - f(x - e + d) + f(x - e - d)) / (4 * h * h)
    return H


def heterozygous(q):
    return np.column_stack([1 - q, q, np.zeros_like(q)])


def search(accept, draw, seed):
    r = np.random.default_rng(seed)
    while True:
        P = draw(r)
        if accept(P):
            return P


def saddle_inside(drawn):
    P, y = drawn
    f = lambda t: site_log_likelihood(t[0], t[1], P, y)
    a0 = scipy.optimize.minimize(lambda a: -f([a[0], 0.0]), [0.0]).x[0]
    if np.max(np.linalg.eigvalsh(hessian(f, np.array([a0, 0.0])))) <= 1e-6:
        return False
    value, x, limit, _ = site_fits(P, y)
    return abs(x[1]) < 2.5 and value > limit + 0.05


def draw_saddle(r):
    # The small site's status too: its null status is drawn here.
    y = (r.uniform(size=n_small) < 0.5).astype(float)
    q = r.uniform(0, 1, n_small) ** r.uniform(1, 6) * r.uniform(0.05, 0.6)
    bb = q * r.uniform(0, 0.3, n_small)
    return np.column_stack([1 - q, q - bb, bb]), y


saddle, status[small] = search(saddle_inside, draw_saddle, 3)
y_small = status[small]


def flat_inside(P):
    value, x, limit, _ = site_fits(P, y_small)
    return 3 < abs(x[1]) < 8 and 2e-6 < value - limit < 5e-5


def draw_flat(r):
    q = r.uniform(0.001, 0.006, n_small)
    k = r.integers(1, 3)
    q[r.choice(n_small, k, replace=False)] = r.uniform(0.1, 0.3, k)
    return heterozygous(q)


controls = np.flatnonzero(y_small == 0)[:3]
certain = rng.uniform(0.001, 0.006, n_small)
certain[controls] = 0.999
small_site = {
    "rs1": heterozygous(rng.uniform(0.001, 0.006, n_small)),
    "rs2": heterozygous(certain),
    "rs3": saddle,
    "rs4": search(flat_inside, draw_flat, 5),
    "rs5": None,
}


def imputed(r, n, f=0.25):
    g = r.binomial(2, f, n)
    certainty = 1 - 0.5 * r.beta(0.4, 3, n)
    prior = np.array([(1 - f) ** 2, 2 * f * (1 - f), f * f])
    P = (1 - certainty)[:, None] * prior[None, :]
    P[np.arange(n), g] += certainty
    return P


probabilities = {}
for rsid, P_small in small_site.items():
    P = imputed(rng, N)
    if P_small is not None:
        P[small] = P_small
    P = np.round(P, 6)
    P[:, 0] = 1 - P[:, 1] - P[:, 2]
    probabilities[rsid] = P

order = {"strata": np.arange(N), "shuffled": np.random.default_rng(99).permutation(N)}
for name, names in (("strata", labels), ("shuffled", relabels)):
    with open(os.path.join(out_dir, name + ".sample"), "w") as f:
        f.write("ID_1 ID_2 missing site status\n0 0 0 D B\n")
        for i in order[name]:
            f.write("s%d s%d 0 %s %d\n" % (i, i, names[site[i]], status[i]))
    with open(os.path.join(out_dir, name + ".gen"), "w") as f:
        for v, (rsid, P) in enumerate(probabilities.items()):
            fields = ["SNP%d" % (v + 1), rsid, str(1000 + v), "A", "G"]
            for i in order[name]:
                fields += ["%.6f" % x for x in P[i]]
            f.write(" ".join(fields) + "\n")

rows_out = []
for rsid, P in probabilities.items():
    at_limit = False
    statistic = 0.0
    beta = se = float("nan")
    for s in range(len(sizes)):
        rows = site == s
        value, x, limit, null = site_fits(P[rows], status[rows])
        at_limit = at_limit or limit >= value - 1e-9
        statistic += 2.0 * (value - null)
        if s == 4:
            H = hessian(lambda t: site_log_likelihood(t[0], t[1], P[rows], status[rows]), x)
            beta = x[1]
            se = np.sqrt(np.linalg.inv(-H)[1, 1])
    row = {"fixture": "strata", "rsid": rsid, "at_limit": int(at_limit), "df": 5}
    row["lrt_pvalue"] = "" if at_limit else repr(float(chi2.sf(statistic, 5)))
    row["beta"] = "" if at_limit else repr(float(beta))
    row["se"] = "" if at_limit else repr(float(se))
    rows_out.append(row)


# ---------------------------------------------------------------- crawling
def separated_rows(X, y):
    a = X * np.where(y == 1, 1.0, -1.0)[:, None]
    m, p = a.shape
    program = scipy.optimize.linprog(
        np.concatenate([np.zeros(p), -np.ones(m)]),
        A_ub=np.hstack([-a, np.eye(m)]), b_ub=np.zeros(m),
        bounds=[(None, None)] * p + [(0, 1)] * m, method="highs")
    return program.x[p:] > 0.5


def supremum(X, y):
    S = separated_rows(X, y)
    left = ~S
    if not left.any():
        return 0.0
    return sm.Logit(y[left], X[left]).fit(method="bfgs", gtol=1e-12, maxiter=5000, disp=0).llf


for k, seed in enumerate((2, 5, 7)):
    r = np.random.default_rng(seed)
    n = int(r.integers(20, 60))
    x1 = np.round(r.normal(size=n), 4)
    g = r.binomial(2, r.uniform(0.1, 0.5), n)
    eta = 3 * g + x1 * r.uniform(-1, 1)
    y = (eta > np.median(eta)).astype(int)
    name = "crawl_%d" % (k + 1)
    with open(os.path.join(out_dir, name + ".sample"), "w") as f:
        f.write("ID_1 ID_2 missing x1 y\n0 0 0 C B\n")
        for i in range(n):
            f.write("s%d s%d 0 %.4f %d\n" % (i, i, x1[i], y[i]))
    with open(os.path.join(out_dir, name + ".gen"), "w") as f:
        f.write("SNP1 rs1 1000 A G " + " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[v] for v in g) + "\n")
    x1_scaled = (x1 - x1.mean()) / x1.std(ddof=1)
    X0 = np.column_stack([np.ones(n), x1_scaled])
    X1 = np.column_stack([np.ones(n), g - g.mean(), x1_scaled])
    statistic = 2.0 * (supremum(X1, y) - supremum(X0, y))
    rows_out.append({"fixture": name, "rsid": "rs1", "at_limit": 1, "df": 1, "lrt_pvalue": repr(float(chi2.sf(statistic, 1))), "beta": "", "se": ""})

# ---------------------------------------------------------------- flat
def bench_variant(seed, rsid):
    """The sample file and the genotype probabilities (samples x 3) of one
    variant of the data set bench/newml_limit_cost.py makes with `seed`."""
    import struct
    import sys
    import tempfile
    import zlib
    sys.path.insert(0, os.path.join(here, "..", "..", "bench"))
    import newml_limit_cost
    with tempfile.TemporaryDirectory() as folder:
        newml_limit_cost.make_data(folder, seed=seed)
        sample = open(os.path.join(folder, "data.sample")).read()
        with open(os.path.join(folder, "data.bgen"), "rb") as f:
            offset, _, count, n = struct.unpack("<IIII", f.read(16))
            f.seek(offset + 4)
            for v in range(count):
                names = []
                for _ in range(3):
                    (length,) = struct.unpack("<H", f.read(2))
                    names.append(f.read(length).decode())
                f.read(6)
                for _ in range(2):
                    (length,) = struct.unpack("<I", f.read(4))
                    f.read(length)
                size, _ = struct.unpack("<II", f.read(8))
                block = zlib.decompress(f.read(size - 4))
                if names[1] == rsid:
                    # A missing sample's probabilities are stored as 0, 0:
                    # read as they are, it would be a certain BB.
                    missing = np.frombuffer(block[8:8 + n], np.uint8) & 0x80
                    if missing.any():
                        raise ValueError("%s has %d missing samples: the fixtures take only variants without" % (rsid, int(np.count_nonzero(missing))))
                    values = np.frombuffer(block[10 + n:], "<u2").reshape(n, 2) / 65535.0
                    return sample, np.column_stack([values, np.clip(1.0 - values.sum(axis=1), 0.0, 1.0)]), newml_limit_cost


def bench_covariates(sample):
    """The bench set's covariates as the program codes them (age, bmi and
    inc standardised; site, grp and sex against their first levels), with
    a leading column of ones, and grp's indicators; and the sample file's
    column `name`."""
    lines = [l.split() for l in sample.splitlines()]
    head, rows = lines[0], lines[2:]
    column = lambda name: [r[head.index(name)] for r in rows]
    C = [np.ones(len(rows))]
    for name in ("age", "bmi", "inc"):
        a = np.array(column(name), float)
        C.append((a - a.mean()) / a.std())
    dummies = {}
    for name in ("site", "grp", "sex"):
        v = np.array(column(name))
        dummies[name] = [(v == level).astype(float) for level in sorted(set(v))[1:]]
        C += dummies[name]
    return np.column_stack(C), dummies, column


def bench_fixture(name, seed, rsid):
    """Writes one variant of a bench data set as the fixture `name` and
    returns its covariates as bench_covariates gives them, and its genotype
    probabilities (samples x 3)."""
    sample, P, newml_limit_cost = bench_variant(seed, rsid)
    with open(os.path.join(out_dir, name + ".sample"), "w") as f:
        f.write(sample)
    newml_limit_cost.write_bgen(os.path.join(out_dir, name + ".bgen"), [P])
    return bench_covariates(sample) + (P,)


def flat_fixture():
    C, dummies, column, P = bench_fixture("flat", 101, "rs235")
    y = np.array(column("bin"), float)
    age = C[:, 1]
    # The additive effect, its products with age and with grp's levels.
    T = np.column_stack([np.ones(len(y)), age] + dummies["grp"])
    G = np.stack([g * T for g in range(3)])
    kc, K = C.shape[1], T.shape[1]

    def value_and_gradient(t):
        eta = (C @ t[:kc])[None, :] + G @ t[kc:]
        log_outcome = np.where(y[None, :] == 1, sp.log_expit(eta), sp.log_expit(-eta))
        with np.errstate(divide="ignore"):
            w = np.log(P.T) + log_outcome
        m = sp.logsumexp(w, axis=0)
        weights = np.exp(w - m[None, :])
        r = weights * (y[None, :] - sp.expit(eta))
        return m.sum(), np.concatenate([C.T @ r.sum(axis=0), np.einsum("gn,gnk->k", r, G)])

    negative = lambda t: tuple(-x for x in value_and_gradient(t))

    def curvature(t, h=1e-5):
        H = np.array([(value_and_gradient(t + h * e)[1] - value_and_gradient(t - h * e)[1]) / (2 * h) for e in np.eye(len(t))])
        return -(H + H.T) / 2

    def negative_null(a):
        value, gradient = negative(np.concatenate([a, np.zeros(K)]))
        return value, gradient[:kc]

    null = scipy.optimize.minimize(negative_null, np.zeros(kc), jac=True, method="BFGS", options={"gtol": 1e-10})
    null_value = -value_and_gradient(np.concatenate([null.x, np.zeros(K)]))[0]
    best = None
    r = np.random.default_rng(7)
    for k in range(12):
        start = np.concatenate([null.x, r.normal(0, [0.5, 1, 3, 10][k % 4], K)])
        fit = scipy.optimize.minimize(negative, start, jac=True, hess=curvature, method="trust-exact", options={"gtol": 1e-9, "maxiter": 3000})
        if best is None or fit.fun < best.fun:
            best = fit
    # The highest value reached is at effects in the thousands: a lower
    # bound of the supremum, so its test bounds the limit's p-value from
    # above.
    assert np.abs(best.x[kc:]).max() > 1000
    # Higher still: the limit along a direction of the genetic effects
    # (the additive effect, its products with age and grp's levels) that
    # parts the possible carriers, in each group of grp at an age of its
    # own, in a way none of the starts' fits ran off along. Each possible
    # carrier's genotype rows on its outcome's side of it tend to their
    # whole probability, those on the other to nothing, those on it (its
    # 0) keep their value; the limit is maximised over every parameter,
    # and the likelihood itself, out along the direction from there,
    # reaches it: a value the likelihood approaches, so the supremum.
    direction = np.array([-319.541333, 247.987226, -322.0, 566.0, -83.0, -104.0, 199.0, 596.0, 417.0, 443.0, 14.0])
    along = G @ direction
    side = np.where(np.abs(along) < 1e-6, 0.0, np.sign(along) * np.where(y == 1, 1.0, -1.0)[None, :])

    def limit_value_and_gradient(t):
        eta = (C @ t[:kc])[None, :] + G @ t[kc:]
        log_outcome = np.where(y[None, :] == 1, sp.log_expit(eta), sp.log_expit(-eta))
        with np.errstate(divide="ignore"):
            w = np.log(P.T * (side == 0)) + log_outcome
            reached = np.log((P.T * (side > 0)).sum(axis=0))
        m = sp.logsumexp(np.vstack([w, reached[None, :]]), axis=0)
        weights = np.exp(w - m[None, :])
        r = weights * (y[None, :] - sp.expit(eta))
        return m.sum(), np.concatenate([C.T @ r.sum(axis=0), np.einsum("gn,gnk->k", r, G)])

    limit = scipy.optimize.minimize(lambda t: tuple(-x for x in limit_value_and_gradient(t)), np.concatenate([null.x, np.zeros(K)]),
                                    jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
    out_there = value_and_gradient(limit.x + np.concatenate([np.zeros(kc), 1000.0 * direction]))[0]
    assert abs(out_there + limit.fun) < 1e-8 and -limit.fun > -best.fun + 1e-3
    statistic = 2.0 * (-limit.fun + null_value)
    return {"fixture": "flat", "rsid": "rs1", "at_limit": 1, "df": K, "lrt_pvalue": repr(float(chi2.sf(statistic, K))), "beta": "", "se": ""}


rows_out.append(flat_fixture())


def categories_likelihood(C, G, P, y):
    """The log-likelihood of a phenotype of three categories (y, 0 the
    baseline) and its gradient, as a function of t: each outcome's
    covariates' effects (on the columns of C), then each one's genetic ones
    (on G's, genotypes x samples x effects), the genotypes weighted by P
    (samples x genotypes)."""
    kc, K = C.shape[1], G.shape[2]
    Y = np.eye(3)[y][:, 1:]

    def value_and_gradient(t):
        a, b = t[:2 * kc].reshape(2, kc), t[2 * kc:].reshape(2, K)
        eta = np.zeros((3, len(y), 3))
        eta[:, :, 1:] = (C @ a.T)[None, :, :] + G @ b.T
        probability = sp.softmax(eta, axis=2)
        log_outcome = np.take_along_axis(sp.log_softmax(eta, axis=2), np.broadcast_to(y[None, :, None], (3, len(y), 1)), axis=2)[:, :, 0]
        with np.errstate(divide="ignore"):
            w = np.log(P.T) + log_outcome
        m = sp.logsumexp(w, axis=0)
        weights = np.exp(w - m[None, :])
        r = weights[:, :, None] * (Y[None, :, :] - probability[:, :, 1:])
        return m.sum(), np.concatenate([(C.T @ r.sum(axis=0)).T.ravel(), np.einsum("gnk,gnj->kj", r, G).ravel()])

    return value_and_gradient


def categories_null(value_and_gradient, kc, K):
    """The fit of categories_likelihood's value_and_gradient with every
    genetic effect at 0: its covariates' effects and its log-likelihood."""
    def negative_null(a):
        value, gradient = value_and_gradient(np.concatenate([a, np.zeros(2 * K)]))
        return -value, -gradient[:2 * kc]

    null = scipy.optimize.minimize(negative_null, np.zeros(2 * kc), jac=True, method="BFGS", options={"gtol": 1e-10})
    return null.x, -value_and_gradient(np.concatenate([null.x, np.zeros(2 * K)]))[0]


def flat_categories_fixture():
    C, dummies, column, P = bench_fixture("flat_categories", 20261217, "rs21")
    names = sorted(set(column("cat")))
    y = np.array([names.index(c) for c in column("cat")])
    age = C[:, 1]
    # The additive effect and its product with age, per category but the
    # first (the baseline).
    T = np.column_stack([np.ones(len(y)), age])
    G = np.stack([g * T for g in range(3)])
    kc, K = C.shape[1], T.shape[1]
    value_and_gradient = categories_likelihood(C, G, P, y)

    negative = lambda t: tuple(-x for x in value_and_gradient(t))

    def curvature(t, h=1e-5):
        H = np.array([(value_and_gradient(t + h * e)[1] - value_and_gradient(t - h * e)[1]) / (2 * h) for e in np.eye(len(t))])
        return -(H + H.T) / 2

    null_x, null_value = categories_null(value_and_gradient, kc, K)
    fits = []
    r = np.random.default_rng(7)
    for k in range(16):
        start = np.concatenate([null_x, r.normal(0, [1, 10, 100, 1000][k % 4], 2 * K)])
        fits.append(scipy.optimize.minimize(negative, start, jac=True, hess=curvature, method="trust-exact", options={"gtol": 1e-9, "maxiter": 3000}))
    best = min(fits, key=lambda fit: fit.fun)
    inside = min((fit for fit in fits if np.abs(fit.x[2 * kc:]).max() < 10), key=lambda fit: fit.fun)
    # A maximum with effects below 10 lies inside, but the highest value
    # reached is at effects in the thousands, where the likelihood is flat
    # to rounding: a lower bound of the supremum, whose test bounds the
    # limit's p-value from above.
    assert np.abs(best.x[2 * kc:]).max() > 1000 and -best.fun > -inside.fun + 1.0
    statistic = 2.0 * (-best.fun + null_value)
    return {"fixture": "flat_categories", "rsid": "rs1", "at_limit": 1, "df": 2 * K, "lrt_pvalue": repr(float(chi2.sf(statistic, 2 * K))), "beta": "", "se": ""}


rows_out.append(flat_categories_fixture())

# The recessive effects of plateau_recessive's variant (of three categories,
# with its products with age) rise from where a fit comes to rest to a
# stretch still flat against the parameters' metric: no maximum. It has no
# reference row; its test asks that no estimate be reported.
bench_fixture("plateau_recessive", 20261217, "rs55")


def parted_edge_fixture():
    C, dummies, column, P = bench_fixture("parted_edge", 20261217, "rs149")
    # grp's level g10 has 3 samples, all controls: the covariates alone
    # separate them, and the program's tests leave them out.
    keep = np.array(column("grp")) != "g10"
    y = np.array(column("bin"), float)[keep]
    C, P = C[keep], P[keep]
    C = C[:, np.abs(C).max(axis=0) > 0]
    # age, bmi and inc standardised as the program does, over the samples
    # it keeps: the direction below parts the rows in those units.
    C[:, 1:4] = (C[:, 1:4] - C[:, 1:4].mean(axis=0)) / C[:, 1:4].std(axis=0, ddof=1)
    grp = [d[keep] for d in dummies["grp"] if d[keep].any()]
    # The recessive effect, its products with age and with grp's levels.
    T = np.column_stack([np.ones(len(y)), C[:, 1]] + grp)
    G = np.stack([g * T for g in (0.0, 0.0, 1.0)])
    kc, K = C.shape[1], T.shape[1]
    s = np.where(y == 1, 1.0, -1.0)

    def value_and_gradient(t, side=None):
        """The log-likelihood and its gradient; with `side` (genotypes x
        samples), that of its limit along a direction parting the rows so:
        +1 at its outcome's probability 1, -1 at 0, 0 as at t."""
        eta = (C @ t[:kc])[None, :] + G @ t[kc:]
        log_outcome = np.where(y[None, :] == 1, sp.log_expit(eta), sp.log_expit(-eta))
        free = P.T if side is None else P.T * (side == 0)
        with np.errstate(divide="ignore"):
            w = np.log(free) + log_outcome
            reached = np.log((P.T * (side > 0)).sum(axis=0)) if side is not None else np.full(len(y), -np.inf)
        m = sp.logsumexp(np.vstack([w, reached[None, :]]), axis=0)
        weights = np.exp(w - m[None, :])
        r = weights * (y[None, :] - sp.expit(eta))
        return m.sum(), np.concatenate([C.T @ r.sum(axis=0), np.einsum("gn,gnk->k", r, G)])

    null = scipy.optimize.minimize(lambda a: tuple(-x[:kc] if i else -x for i, x in enumerate(value_and_gradient(np.concatenate([a, np.zeros(K)])))),
                                   np.zeros(kc), jac=True, method="BFGS", options={"gtol": 1e-10})
    null_value = -null.fun
    fit = scipy.optimize.minimize(lambda t: tuple(-x for x in value_and_gradient(t)), np.concatenate([null.x, np.zeros(K)]),
                                  jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
    # The limit along a direction of the genetic effects that parts the
    # possible homozygous carriers by their group and age: those on their
    # outcome's side tend to their whole probability, those on the other
    # to nothing. Its maximum over every parameter lies well above the
    # value the fit climbs to, and the likelihood, out along the direction
    # from there, reaches it: the supremum. (The limit is not concave: a
    # climb by Newton's steps over the directions it curves down along
    # stalls on it far below its top.)
    direction = -np.array([0.078705840586880849, -0.054242269290263517, -0.067223846220027791, -0.12071370836475588, -0.10836487666006235,
                           0.014173461317250695, -0.11721241008802923, 0.032727805265367726, -0.10969200667425827, 0.04558220498652174])
    along = G @ direction
    side = np.where(np.abs(along) <= 1e-9 * np.abs(along).max(), 0.0, np.sign(along) * s[None, :])
    limit = scipy.optimize.minimize(lambda t: tuple(-x for x in value_and_gradient(t, side)), np.concatenate([null.x, np.zeros(K)]),
                                    jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
    # (Rows a few 1e-5 from the direction's 0 are parted too.)
    out_there = value_and_gradient(limit.x + np.concatenate([np.zeros(kc), 1e7 * direction]))[0]
    assert abs(out_there + limit.fun) < 1e-8 and -limit.fun > -fit.fun + 1.0
    statistic = 2.0 * (-limit.fun - null_value)
    # That limit is not the supremum: the likelihood itself, climbed from
    # far out along the direction (its effects in the thousands), reaches
    # higher still, the rows near the direction's 0 turning to their sides
    # as the effects turn. The highest value so reached bounds from below
    # what the supremum's test can be: a row's p-value lies between the
    # two.
    reached = max(-scipy.optimize.minimize(lambda t: tuple(-x for x in value_and_gradient(t)), limit.x + np.concatenate([np.zeros(kc), c * direction]),
                                           jac=True, method="BFGS", options={"gtol": 1e-11, "maxiter": 50000}).fun for c in (1000.0, 3000.0, 10000.0))
    assert reached > -limit.fun + 0.01
    return [{"fixture": "parted_edge", "rsid": "rs1", "at_limit": 1, "df": K, "lrt_pvalue": repr(float(chi2.sf(statistic, K))), "beta": "", "se": ""},
            {"fixture": "parted_edge_reached", "rsid": "rs1", "at_limit": 1, "df": K, "lrt_pvalue": repr(float(chi2.sf(2.0 * (reached - null_value), K))), "beta": "", "se": ""}]


rows_out.extend(parted_edge_fixture())


def climb_categories_fixture():
    C, dummies, column, P = bench_fixture("climb_categories", 20261217, "rs103")
    # The same samples with the category hi named zhi: the baseline and the
    # categories' order change, the likelihood does not.
    with open(os.path.join(out_dir, "climb_categories.sample")) as f:
        lines = f.read().splitlines()
    with open(os.path.join(out_dir, "climb_categories_renamed.sample"), "w") as f:
        f.write("\n".join(lines[:2] + [" ".join(l.split()[:-1] + ["zhi" if l.split()[-1] == "hi" else l.split()[-1]]) for l in lines[2:]]) + "\n")
    names = sorted(set(column("cat")))
    y = np.array([names.index(c) for c in column("cat")])
    age = C[:, 1]
    # The general model (the additive effect and the heterozygote's) and
    # their products with age, per category but the first.
    codes = [np.array([0.0, 1.0, 2.0]), np.array([0.0, 1.0, 0.0])]
    T = np.column_stack([np.ones(len(y)), age])
    G = np.stack([np.column_stack([code[g] * T[:, j] for j in range(2) for code in codes]) for g in range(3)])
    kc, K = C.shape[1], G.shape[2]
    value_and_gradient = categories_likelihood(C, G, P, y)

    negative = lambda t: tuple(-x for x in value_and_gradient(t))

    null_x, null_value = categories_null(value_and_gradient, kc, K)
    fits = []
    r = np.random.default_rng(7)
    for k in range(24):
        start = np.concatenate([null_x, r.normal(0, [1, 3, 10][k % 3], 2 * K)])
        fits.append(scipy.optimize.minimize(negative, start, jac=True, method="BFGS", options={"gtol": 1e-10, "maxiter": 20000}))
    best = min(fits, key=lambda fit: fit.fun)
    # The highest value the fits reach is at effects in the hundreds, the
    # likelihood rising on toward a limit: a lower bound of the supremum,
    # whose test bounds the limit's p-value from above.
    assert np.abs(best.x[2 * kc:]).max() > 500
    statistic = 2.0 * (-best.fun + null_value)
    return {"fixture": "climb_categories", "rsid": "rs1", "at_limit": 1, "df": 2 * K, "lrt_pvalue": repr(float(chi2.sf(statistic, 2 * K))), "beta": "", "se": ""}


rows_out.append(climb_categories_fixture())

def genotype_level_fixtures():
    """level_limit (rs37) and level_maximum (rs169) of the default bench set,
    each tested with the general model, the six covariates and
    -interaction age (the additive effect, the heterozygote's and their
    products with age)."""
    rows = []
    for name, rsid in (("level_limit", "rs37"), ("level_maximum", "rs169")):
        C, dummies, column, P = bench_fixture(name, 20261217, rsid)
        y = np.array(column("bin"), float)
        # A covariate level whose samples are all of one outcome (grp's
        # g10, three controls) is at its limit at the supremum: its
        # samples' likelihood is 1 there whatever their genotypes' rows do,
        # and they and its column are left out.
        separated = [j for j in range(1, C.shape[1]) if set(np.unique(C[:, j])) <= {0.0, 1.0} and len(set(y[C[:, j] == 1])) == 1]
        keep = ~np.any(C[:, separated] == 1, axis=1)
        C, y, P = np.delete(C[keep], separated, axis=1), y[keep], P[keep]
        age = C[:, 1]
        codes = [np.array([0.0, 1.0, 2.0]), np.array([0.0, 1.0, 0.0])]
        T = np.column_stack([np.ones(len(y)), age])
        G = np.stack([np.column_stack([code[g] * T[:, j] for j in range(2) for code in codes]) for g in range(3)])
        kc, K = C.shape[1], G.shape[2]

        def value_and_gradient(t, side=None):
            eta = (C @ t[:kc])[None, :] + G @ t[kc:]
            log_outcome = np.where(y[None, :] == 1, sp.log_expit(eta), sp.log_expit(-eta))
            with np.errstate(divide="ignore"):
                if side is None:
                    w = np.log(P.T) + log_outcome
                else:
                    # The limit: rows on their outcome's side at their
                    # whole probability, those on the other at nothing.
                    w = np.vstack([np.log(P.T * (side == 0)) + log_outcome, np.log((P.T * (side > 0)).sum(axis=0))[None, :]])
            m = sp.logsumexp(w, axis=0)
            weights = np.exp(w[:3] - m[None, :])
            r = weights * (y[None, :] - sp.expit(eta))
            return m.sum(), np.concatenate([C.T @ r.sum(axis=0), np.einsum("gn,gnk->k", r, G)])

        negative = lambda t, side=None: tuple(-x for x in value_and_gradient(t, side))

        def negative_null(a):
            value, gradient = negative(np.concatenate([a, np.zeros(K)]))
            return value, gradient[:kc]

        null = scipy.optimize.minimize(negative_null, np.zeros(kc), jac=True, method="BFGS", options={"gtol": 1e-10})
        null_value = -null.fun
        r = np.random.default_rng(1)
        fits = [scipy.optimize.minimize(negative, np.concatenate([null.x, r.normal(0, scale, K)]), jac=True, method="BFGS",
                                        options={"gtol": 1e-9, "maxiter": 20000}) for scale in (0.5, 1, 2, 4, 8) for _ in range(3)]
        best = min(fits, key=lambda fit: fit.fun)
        if name == "level_maximum":
            # A maximum inside, if far out: nearly every start's fit
            # reaches it (none higher), and the likelihood curves down
            # along every direction there.
            assert sum(abs(fit.fun - best.fun) < 1e-6 for fit in fits) >= 12 and 4 < np.abs(best.x[kc:]).max() < 10
            H = np.array([(value_and_gradient(best.x + 1e-5 * e)[1] - value_and_gradient(best.x - 1e-5 * e)[1]) / 2e-5 for e in np.eye(kc + K)])
            information = -(H + H.T) / 2
            assert np.linalg.eigvalsh(information[kc:, kc:] - information[kc:, :kc] @ np.linalg.solve(information[:kc, :kc], information[:kc, kc:])).min() > 1e-6
            se = np.sqrt(np.diag(np.linalg.inv(information)))[kc]
            statistic = 2.0 * (-best.fun - null_value)
            rows.append({"fixture": name, "rsid": "rs1", "at_limit": 0, "df": K, "lrt_pvalue": repr(float(chi2.sf(statistic, K))),
                         "beta": repr(float(best.x[kc])), "se": repr(float(se))})
            continue
        # The fits run off to effects in the thousands where the rarest
        # homozygote's rows alone move (the additive effect and the
        # heterozygote's cancel, as do their products with age): along
        # (-c, c, 1, -1) each possible BB carrier's row runs to its
        # outcome's side or the other's by the sign of its age less c, the
        # others stay. The supremum is the largest of those limits over
        # where the BB carriers are parted by age (each way, at or
        # between their ages), each
        # maximised over every parameter; the likelihood out along the
        # direction from there reaches it.
        assert np.abs(best.x[kc:]).max() > 500
        carriers = np.sort(age[P[:, 2] > 0])
        # (A cut at a carrier's age leaves its row where it is, free.)
        cuts = np.concatenate([[carriers[0] - 1], (carriers[1:] + carriers[:-1]) / 2, carriers, [carriers[-1] + 1]])
        supremum, reached = -np.inf, None
        for cut in cuts:
            for way in (1.0, -1.0):
                direction = way * np.array([-cut, cut, 1.0, -1.0])
                along = G @ direction
                side = np.where(np.abs(along) < 1e-9, 0.0, np.sign(along) * np.where(y == 1, 1.0, -1.0)[None, :])
                limit = scipy.optimize.minimize(lambda t: negative(t, side), best.x, jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
                if -limit.fun > supremum:
                    supremum, reached = -limit.fun, (limit.x, direction)
        out_there = value_and_gradient(reached[0] + np.concatenate([np.zeros(kc), 1e4 * reached[1] / np.abs(reached[1]).max()]))[0]
        assert abs(out_there - supremum) < 1e-7 and supremum > -best.fun - 1e-6
        statistic = 2.0 * (supremum - null_value)
        rows.append({"fixture": name, "rsid": "rs1", "at_limit": 1, "df": K, "lrt_pvalue": repr(float(chi2.sf(statistic, K))), "beta": "", "se": ""})
    return rows


rows_out.extend(genotype_level_fixtures())


def renamed_sample(name):
    """Writes name_renamed.sample: the fixture's samples with the category
    hi named zhi (the baseline and the categories' order change, the
    likelihood does not)."""
    with open(os.path.join(out_dir, name + ".sample")) as f:
        lines = f.read().splitlines()
    with open(os.path.join(out_dir, name + "_renamed.sample"), "w") as f:
        f.write("\n".join(lines[:2] + [" ".join(l.split()[:-1] + ["zhi" if l.split()[-1] == "hi" else l.split()[-1]]) for l in lines[2:]]) + "\n")


def parting_limit(C, G, P, y, k, side):
    """The log-likelihood of categories_likelihood's limit where category k's
    effect runs off against every other's (for the baseline, the others'
    together against it) along a direction that parts the rows so (side:
    genotypes x samples): +1 gives k the whole of the row, -1 none of it
    (the others sharing it as their odds say), 0 as at t; and its
    gradient."""
    kc, K = C.shape[1], G.shape[2]
    Y = np.eye(3)[y]
    own = (y == k)[None, :]

    def value_and_gradient(t):
        a, b = t[:2 * kc].reshape(2, kc), t[2 * kc:].reshape(2, K)
        eta = np.zeros((3, len(y), 3))
        eta[:, :, 1:] = (C @ a.T)[None, :, :] + G @ b.T
        # Without k where k has none of the row.
        without = np.where(np.arange(3)[None, None, :] == k, -np.inf, eta)
        shares = np.where((side < 0)[:, :, None], sp.softmax(without, axis=2), sp.softmax(eta, axis=2))
        logs = np.where((side < 0)[:, :, None], sp.log_softmax(without, axis=2), sp.log_softmax(eta, axis=2))
        log_outcome = np.take_along_axis(logs, np.broadcast_to(y[None, :, None], (3, len(y), 1)), axis=2)[:, :, 0]
        log_outcome = np.where(side > 0, np.where(own, 0.0, -np.inf), np.where((side < 0) & own, -np.inf, log_outcome))
        with np.errstate(divide="ignore"):
            w = np.log(P.T) + log_outcome
        m = sp.logsumexp(w, axis=0)
        weights = np.where(np.isfinite(w), np.exp(w - m[None, :]), 0.0) * (side <= 0)
        r = weights[:, :, None] * (Y[None, :, :] - shares)
        r = r[:, :, 1:]
        return m.sum(), np.concatenate([(C.T @ r.sum(axis=0)).T.ravel(), np.einsum("gnk,gnj->kj", r, G).ravel()])

    return value_and_gradient


def parted_categories_fixtures():
    """Rare variants of three categories under -interaction age whose
    likelihood rises highest toward a limit where one category's effect runs
    off against all the others', the possible carriers parted by their age:
    the program's fits run off along other directions (or stop at a maximum
    inside, below that limit), and which way they run follows the
    categories' names. Each limit is maximised for every parting of the
    carriers by an age in `window` (those beside it lie lower), the best
    its reference."""
    rows = []
    cases = [
        # fixture, variant, model, genotype code, category running off and
        # the way (+1: it has the carriers younger than the age), window.
        ("parted_categories", "rs89", "1", [0.0, 1.0, 2.0], 2, 1, (0.15, 0.35)),
        ("parted_recessive_categories", "rs7", "3", [0.0, 0.0, 1.0], 0, 1, (0.15, 0.35)),
    ]
    for name, rsid, model, code, k, way, window in cases:
        C, dummies, column, P = bench_fixture(name, 20261217, rsid)
        renamed_sample(name)
        names = sorted(set(column("cat")))
        y = np.array([names.index(c) for c in column("cat")])
        age = C[:, 1]
        T = np.column_stack([np.ones(len(y)), age])
        G = np.stack([code[g] * T for g in range(3)])
        kc, K = C.shape[1], T.shape[1]
        null_x, null_value = categories_null(categories_likelihood(C, G, P, y), kc, K)
        start = np.concatenate([null_x, np.zeros(2 * K)])
        carriers = np.unique(age[(P[:, 1:] * np.array(code[1:])[None, :]).sum(axis=1) > 0])
        cuts = (carriers[:-1] + carriers[1:]) / 2
        best = -np.inf
        for cut in cuts[(cuts > window[0]) & (cuts < window[1])]:
            side = np.sign(way * (cut * G[:, :, 0] - G[:, :, 1]))
            value_and_gradient = parting_limit(C, G, P, y, k, side)
            fit = scipy.optimize.minimize(lambda t: tuple(-x for x in value_and_gradient(t)), start, jac=True, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
            best = max(best, -fit.fun)
        # (categories_null gives the null fit's negative log-likelihood.)
        statistic = 2.0 * (best + null_value)
        rows.append({"fixture": name, "rsid": "rs1", "at_limit": 1, "df": 2 * K, "lrt_pvalue": repr(float(chi2.sf(statistic, 2 * K))), "beta": "", "se": ""})
    return rows


rows_out.extend(parted_categories_fixtures())

with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    f.write("# Generated by tests/reference/make_newml_limits_reference.py (numpy %s, scipy %s, statsmodels %s); do not edit.\n"
            % (np.__version__, scipy.__version__, statsmodels.__version__))
    writer = csv.DictWriter(f, fieldnames=["fixture", "rsid", "at_limit", "df", "lrt_pvalue", "beta", "se"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows_out)
