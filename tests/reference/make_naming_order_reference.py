#!/usr/bin/python3
"""Data for tests/e2e/e2e_naming_order.cpp: newml's verdicts and p-values do
not depend on the names of a phenotype's categories or of a covariate's
levels, nor on the order of the samples.

Nine data sets of 400 samples (the fifth and the seventh other choices
of variants from the fourth's seed, the ninth from the eighth's) shaped as users' imputed data (covariates age,
bmi, inc, site of 4 levels, grp of 10 levels of which two are rare, sex; a
3-category phenotype lo/mid/hi), with a few variants each, written twice:
as made ("given": the categories sort hi, lo, mid, so hi is the baseline,
and grp's first level g01 is its reference), and with every category and
level renamed so that their sorted order reverses (a_lo, b_mid, c_hi; g10
becomes h01 and the reference) and the samples permuted alike in the
genotype and sample files ("renamed"). A rare grp level has no sample of
one category, so the covariates alone put the fits at a limit.

    /usr/bin/python3 tests/reference/make_naming_order_reference.py tests/e2e/data/naming_order

writes the files and prints (for the sets named in a second argument,
comma-separated, where one is given), per variant, the likelihood-ratio test of the
suprema (scipy's L-BFGS-B from several starts; a coefficient that runs
away is taken far past any tolerance): data set, rsid, degrees of freedom,
statistic, p-value; for the variants whose rarest homozygote's effects the
data barely inform (PROFILED), the profile that shows whether their
supremum is a limit or a finite maximum. Needs Debian's python3-numpy and
python3-scipy.
"""
import os
import sys

import numpy as np


def make(seed, n=400, variants=300):
    rng = np.random.default_rng(seed)
    age = np.round(rng.normal(50, 12, n), 1)
    bmi = np.round(rng.normal(27, 4, n), 1)
    inc = np.round(rng.lognormal(3.5, 0.6, n), 2)
    site = rng.choice(["A", "B", "C", "D"], size=n, p=[0.4, 0.3, 0.2, 0.1])
    levels = ["g%02d" % (k + 1) for k in range(10)]
    grp = rng.choice(levels[:8], size=n)
    rare = rng.choice(n, 9, replace=False)
    grp[rare[:6]] = "g09"
    grp[rare[6:]] = "g10"
    sex = rng.choice(["1", "2"], size=n)
    q = np.exp(rng.uniform(np.log(0.002), np.log(0.5), variants))
    q[0] = 0.3
    probabilities = []
    dosage0 = None
    for v in range(variants):
        calls = rng.binomial(2, q[v], n)
        p = np.eye(3)[calls]
        if v % 2 == 0:
            hwe = np.array([(1 - q[v]) ** 2, 2 * q[v] * (1 - q[v]), q[v] ** 2])
            w = rng.uniform(0.0, 0.6, n)[:, None]
            p = (1 - w) * p + w * hwe[None, :]
        p = np.round(p, 3)
        p[:, 0] = np.clip(1.0 - p[:, 1] - p[:, 2], 0.0, 1.0)
        if v % 10 == 5:
            p[rng.choice(n, 30, replace=False)] = np.nan
        if v == 0:
            dosage0 = p[:, 1] + 2 * p[:, 2]
        probabilities.append(p)
    site_effect = {"A": 0.0, "B": 0.3, "C": -0.2, "D": 0.5}
    rng.uniform(size=n)  # the binary phenotype's draws, kept for the sequence
    eta_mid = -0.3 + 0.01 * (age - 50) + np.array([site_effect[s] for s in site])
    eta_hi = -1.0 + 0.03 * (bmi - 27) - 0.2 * (sex == "2")
    e = np.stack([np.zeros(n), eta_mid, eta_hi], axis=1)
    e = np.exp(e - e.max(axis=1, keepdims=True))
    e /= e.sum(axis=1, keepdims=True)
    u = rng.uniform(size=n)
    category = np.where(u < e[:, 0], "lo", np.where(u < e[:, 0] + e[:, 1], "mid", "hi"))
    columns = dict(age=age, bmi=bmi, inc=inc, site=site, grp=grp, sex=sex, cat=category)
    return columns, probabilities


def write(path, columns, probabilities, chosen, order, rename):
    n = len(columns["age"])
    with open(path + ".sample", "w") as f:
        f.write("ID_1 ID_2 missing age bmi inc site grp sex cat\n0 0 0 C C C D D D D\n")
        for i in order:
            def name(c):
                return rename.get(c, {}).get(columns[c][i], columns[c][i])
            f.write("s%d s%d 0 %r %r %r %s %s %s %s\n" % (
                i + 1, i + 1, float(columns["age"][i]), float(columns["bmi"][i]), float(columns["inc"][i]),
                name("site"), name("grp"), name("sex"), name("cat")))
    with open(path + ".gen", "w") as f:
        for v in chosen:
            p = probabilities[v][order]
            values = " ".join("%.3f %.3f %.3f" % tuple(row) for row in p)
            f.write("1 rs%d rs%d %d A G %s\n" % (v + 1, v + 1, 10000 + 100 * v, values))
        assert n == len(order)


def main(directory):
    os.makedirs(directory, exist_ok=True)
    # seed: the variants kept (0-based)
    sets = {"one": (1, [44, 64, 72, 100, 221]), "two": (2, [0, 2, 90, 228]), "three": (3, [60]), "four": (5, [14, 24]), "five": (5, [74, 100, 234, 270]),
            "six": (4, [56, 156, 204]), "seven": (5, [166]), "eight": (6, [136]), "nine": (6, [4])}
    for name, (seed, chosen) in sets.items():
        columns, probabilities = make(seed)
        n = len(columns["age"])
        grp = sorted(set(columns["grp"]))
        site = sorted(set(columns["site"]))
        rename = {
            "cat": {"lo": "a_lo", "mid": "b_mid", "hi": "c_hi"},
            "grp": {g: "h%02d" % (len(grp) - k) for k, g in enumerate(grp)},
            "site": {s: "z%d" % (len(site) - k) for k, s in enumerate(site)},
        }
        write(os.path.join(directory, name + "_given"), columns, probabilities, chosen, np.arange(n), {})
        write(os.path.join(directory, name + "_renamed"), columns, probabilities, chosen, np.random.default_rng(7).permutation(n), rename)




def design(sample_path, gen_path):
    """The rows of the likelihood: covariates (continuous, then each level
    but the first of site, grp, sex as an indicator), the outcome index and,
    per variant, the genotype probabilities."""
    with open(sample_path) as f:
        lines = f.read().split("\n")[2:]
    rows = [l.split() for l in lines if l.strip()]
    age, bmi, inc = (np.array([float(r[k]) for r in rows]) for k in (3, 4, 5))
    columns = [np.ones(len(rows)), (age - age.mean()) / age.std(), (bmi - bmi.mean()) / bmi.std(), (inc - inc.mean()) / inc.std()]
    for k in (6, 7, 8):
        values = [r[k] for r in rows]
        for level in sorted(set(values))[1:]:
            columns.append(np.array([1.0 if v == level else 0.0 for v in values]))
    names = sorted(set(r[9] for r in rows))
    outcome = np.array([names.index(r[9]) for r in rows])
    variants = {}
    with open(gen_path) as f:
        for line in f:
            fields = line.split()
            variants[fields[2]] = np.array([float(x) for x in fields[6:]]).reshape(-1, 3)
    return np.stack(columns, axis=1), outcome, len(names), variants


def supremum(x, outcome, K, genotype_columns, probabilities, starts=6, held=None, more_starts=(), argmax=False):
    """The supremum of the mixture log-likelihood over the coefficients
    (maximised by L-BFGS-B from several starts, where a coefficient runs
    away its limit is approached to far below any tolerance); with `held`,
    the last genetic column's parameters held at those values; from
    `more_starts` too; with `argmax`, the point reached as well."""
    from scipy.optimize import minimize
    n, C = x.shape
    G = genotype_columns.shape[0]
    P = C + G
    # Each sample's rows at its three genotypes.
    rows = np.stack([np.hstack([x, np.repeat(genotype_columns[:, g][None, :], n, axis=0)]) for g in range(3)], axis=1)

    def negative(beta):
        B = np.hstack([np.zeros((P, 1)), beta.reshape(P, K - 1)])
        if held is not None:
            B[-1, 1:] = held
        eta = rows @ B
        eta -= eta.max(axis=2, keepdims=True)
        pi = np.exp(eta)
        pi /= pi.sum(axis=2, keepdims=True)
        own = pi[np.arange(n), :, outcome]
        terms = probabilities * own
        L = terms.sum(axis=1)
        w = terms / L[:, None]
        indicator = np.zeros((n, 3, K))
        indicator[np.arange(n), :, outcome] = 1.0
        residual = w[:, :, None] * (indicator - pi)
        gradient = np.einsum("igp,igk->pk", rows, residual)[:, 1:]
        if held is not None:
            gradient[-1, :] = 0.0
        return -np.log(L).sum(), -gradient.ravel()

    rng = np.random.default_rng(1)
    best = None
    for s in range(starts + len(more_starts)):
        if s >= starts:
            start = more_starts[s - starts]
        else:
            start = np.zeros(P * (K - 1)) if s == 0 else rng.normal(0, 0.5, P * (K - 1))
        fit = minimize(negative, start, jac=True, method="L-BFGS-B", options={"maxiter": 20000, "maxfun": 40000, "ftol": 1e-15, "gtol": 1e-10})
        if best is None or fit.fun < best.fun:
            best = fit
    if argmax:
        x = best.x.reshape(P, K - 1).copy()
        if held is not None:
            x[-1, :] = held
        return -best.fun, x.ravel()
    return -best.fun


def references(directory, names=("one", "two", "three", "four", "five", "six", "seven", "eight", "nine")):
    from scipy.stats import chi2
    for name in names:
        x, outcome, K, variants = design(os.path.join(directory, name + "_given.sample"), os.path.join(directory, name + "_given.gen"))
        null = supremum(x, outcome, K, np.zeros((0, 3)), np.ones((len(outcome), 3)) / 3.0)
        for rsid, p in variants.items():
            # The gen model: indicators of AB and BB, a genotype that no
            # sample has left out (its column would be 0 for every row).
            genotype_columns = np.array([[0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])[[g for g in range(2) if p[:, g + 1].max() > 0]]
            alternative = supremum(x, outcome, K, genotype_columns, p)
            if (name, rsid) in PROFILED:
                # Nearly flat far out: the starts above can stop short of
                # the supremum, which the profile's points then pass.
                alternative = profile(x, outcome, K, p, alternative)
            df = genotype_columns.shape[0] * (K - 1)
            statistic = 2 * (alternative - null)
            print("%s,%s,%d,%.10g,%.6g" % (name, rsid, df, statistic, chi2.sf(statistic, df)))


# Imputed variants whose rarest homozygote (a total probability below 1,
# no sample's above 0.3) has effects the data barely inform, beside the
# covariates' limit: where the supremum lies is shown by the profile.
PROFILED = {("one", "rs73"), ("two", "rs91"), ("two", "rs229"), ("three", "rs61"), ("four", "rs15"), ("four", "rs25"),
            ("five", "rs75"), ("five", "rs101"), ("five", "rs235"), ("five", "rs271")}


def profile(x, outcome, K, probabilities, best):
    """The log-likelihood maximised with the BB genotype's effects (against
    the first category in sorted order) held at each of a few points far
    out, and the supremum searched again from each of those points as well
    as from the starts that found `best`: the profile equals it (to 1e-7)
    along a way to infinity where the supremum is a limit, and lies below
    it everywhere where it is a finite maximum. Returns the supremum."""
    genotype_columns = np.array([[0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])
    n, C = x.shape
    P = C + 2
    # The BB column's parameters come last.
    held = [(a, b) for a in (-40.0, 0.0, 40.0) for b in (-40.0, 0.0, 40.0) if (a, b) != (0.0, 0.0)] + [(-20.0, -20.0), (-15.0, -15.0)]
    points = []
    values = []
    for a, b in held:
        value, point = supremum(x, outcome, K, genotype_columns, probabilities, starts=2, held=np.array([a, b]), argmax=True)
        values.append(value)
        points.append(point)
    best = max(best, supremum(x, outcome, K, genotype_columns, probabilities, starts=0, more_starts=points))
    for (a, b), value in zip(held, values):
        print("  BB held at %g, %g: %.9f (supremum %.9f)" % (a, b, value, best))
    return best


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data", "naming_order")
    main(target)
    references(target, *([sys.argv[2].split(",")] if len(sys.argv) > 2 else []))
