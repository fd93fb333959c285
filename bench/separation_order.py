#!/usr/bin/python3
"""Whether the order of the covariates changes which rows are reported at a
separation (perfect_separation, no_finite_maximum) and which keep an
estimate, under every method, on designs whose covariates make the
decision delicate.

Makes three data sets of 1,500 samples, 14 covariates and 20 variants of hard
calls: continuous covariates of scales 1e-4 to 1e4, one a copy of another
plus noise of 1e-3 of its size, one constant but for 40 samples; discrete
covariates of 2 to 17 levels, each with levels of 1 to 5 samples (many of
one outcome only, separated by their indicator alone). The variants are
common ones, rare ones whose carriers sit in a rare level, recessive columns
equal to a rare level's column, variants whose carriers are all of one
outcome, variants without BB and variants carried only where the nearly
constant covariate is not constant.

Runs the given build under -frequentist 1 2 3 4 5, each method of
threshold, expected, ml, em and newml, with the covariates in their listed
order, reversed and shuffled, and prints per data set and method how many
rows (variant and model) differ between the orders: whether a p-value is
reported, the comment, and the p-value to 1e-4 relative. Then, for a sample
of rows, decides independently with scipy whether the separation moves a
genetic parameter (linprog over the design's rows: the separated rows, then
the largest genetic entry, beyond what no row sees, of a direction of the
cone that is 0 on the other rows) and counts the rows whose comment says
otherwise.

Run with Debian's python3 (numpy, scipy):

    /usr/bin/python3 bench/separation_order.py build/core/taliven [work-dir]
"""
import collections
import csv
import os
import subprocess
import sys

import numpy as np
from scipy.optimize import linprog

N = 1500
CONTINUOUS = ["c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"]
DISCRETE = [("k2", 2), ("k3", 3), ("k5", 5), ("k9", 9), ("k13", 13), ("k17", 17)]
METHODS = ["threshold", "expected", "ml", "em", "newml"]
MODELS = ["add", "dom", "rec", "gen", "het"]


def discrete_column(rng, levels):
    """Level names of a discrete covariate: the first levels large, the rest
    of 1 to 5 samples each."""
    rare = max(1, levels - 2) if levels > 2 else 1
    large = levels - rare
    values = np.array(["L0"] * N, dtype=object)
    order = rng.permutation(N)
    at = 0
    for level in range(large, levels):
        size = int(rng.integers(1, 6))
        values[order[at:at + size]] = "L%d" % level
        at += size
    for i in order[at:]:
        values[i] = "L%d" % int(rng.integers(0, large))
    return values


def make_data(directory, seed):
    rng = np.random.default_rng(seed)
    c = {}
    c["c1"] = 1e-4 * rng.normal(size=N)
    c["c2"] = c["c1"] + 1e-3 * 1e-4 * rng.normal(size=N)
    c["c3"] = np.full(N, 3.0)
    odd = rng.choice(N, 40, replace=False)
    c["c3"][odd] = 3.0 + rng.normal(size=40)
    c["c4"] = 1e4 * rng.normal(size=N)
    c["c5"] = 1e2 * rng.uniform(size=N)
    c["c6"] = 1e-2 * rng.normal(size=N)
    c["c7"] = 1e3 * rng.gamma(2.0, size=N)
    c["c8"] = rng.normal(size=N) + 0.5 * c["c4"] / 1e4
    k = {name: discrete_column(rng, levels) for name, levels in DISCRETE}
    eta = -0.6 + 0.4 * c["c4"] / 1e4 + 0.3 * (c["c5"] / 50 - 1) + 0.2 * c["c8"]
    status = (rng.uniform(size=N) < 1 / (1 + np.exp(-eta))).astype(int)
    cases = np.nonzero(status == 1)[0]
    controls = np.nonzero(status == 0)[0]
    rare_levels = [(name, level) for name, _ in DISCRETE for level in sorted(set(k[name]))
                   if 1 <= np.sum(k[name] == level) <= 5]

    def level_samples(index):
        name, level = rare_levels[index % len(rare_levels)]
        return np.nonzero(k[name] == level)[0]

    variants = []

    def add(genotype):
        variants.append(np.asarray(genotype, dtype=int))

    # Common variants.
    for q in [0.3, 0.1, 0.05]:
        add(rng.binomial(2, q, N))
    # Carriers in a rare level (and a few elsewhere).
    for index in range(4):
        g = np.zeros(N, dtype=int)
        g[level_samples(3 * index + 1)] = 1
        if index % 2:
            g[rng.choice(N, 3, replace=False)] = 1
        add(g)
    # A recessive column equal to a rare level's column.
    for index in range(3):
        g = rng.binomial(1, 0.2, N)
        g[g == 2] = 1
        g[level_samples(5 * index + 2)] = 2
        add(g)
    # Carriers all controls, or all cases.
    for group, count in [(controls, 6), (cases, 5), (controls, 15)]:
        g = np.zeros(N, dtype=int)
        g[rng.choice(group, count, replace=False)] = 1 + (count % 2)
        add(g)
    # Without BB, beside rare levels.
    for index in range(3):
        g = rng.binomial(1, 0.15 + 0.1 * index, N)
        add(g)
    # Carried only where c3 is not constant.
    for count in [5, 20]:
        g = np.zeros(N, dtype=int)
        g[odd[:count]] = rng.integers(1, 3, count)
        add(g)
    # BB all controls beside carriers of both outcomes.
    g = rng.binomial(1, 0.2, N)
    g[rng.choice(controls, 4, replace=False)] = 2
    add(g)
    # Rare variant with carriers of both outcomes.
    g = np.zeros(N, dtype=int)
    g[rng.choice(cases, 3, replace=False)] = 1
    g[rng.choice(controls, 2, replace=False)] = 1
    add(g)
    assert len(variants) == 20
    with open(os.path.join(directory, "order.sample"), "w") as f:
        names = CONTINUOUS + [name for name, _ in DISCRETE]
        f.write("ID_1 ID_2 missing %s cc\n" % " ".join(names))
        f.write("0 0 0 %s B\n" % " ".join(["C"] * len(CONTINUOUS) + ["D"] * len(DISCRETE)))
        for i in range(N):
            fields = ["s%d" % i, "s%d" % i, "0"]
            fields += ["%r" % float(c[name][i]) for name in CONTINUOUS]
            fields += [k[name][i] for name, _ in DISCRETE]
            fields.append(str(status[i]))
            f.write(" ".join(fields) + "\n")
    with open(os.path.join(directory, "order.gen"), "w") as f:
        for v, g in enumerate(variants):
            calls = " ".join({0: "1 0 0", 1: "0 1 0", 2: "0 0 1"}[int(x)] for x in g)
            f.write("SNP%d rs%d %d A G %s\n" % (v + 1, v, 1000 * (v + 1), calls))
    return c, k, status, variants


def run(binary, directory, method, covariates, tag):
    """The rows of one run, by rsid; newml fits one model per run, so it
    runs once per model and its rows are joined."""
    joined = {}
    for models in ([[m] for m in range(1, 6)] if method == "newml" else [range(1, 6)]):
        name = "%s_%s_%s" % (method, tag, "".join(str(m) for m in models))
        out = os.path.join(directory, "out_%s.csv" % name)
        subprocess.run([binary, "-data", "order.gen", "order.sample", "-pheno", "cc", "-method", method,
                        "-frequentist"] + [str(m) for m in models] + ["-cov_names"] + covariates
                       + ["-o", out, "-log", "log_%s.txt" % name],
                       cwd=directory, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            lines = [line for line in f if not line.startswith("#")]
        for r in csv.DictReader(lines, delimiter=" " if "," not in lines[0] else ","):
            if r["rsid"] in joined:
                comment = joined[r["rsid"]].get("comment", "NA")
                r["comment"] = ";".join(part for part in [comment, r.get("comment", "NA")] if part != "NA") or "NA"
                r = dict(joined[r["rsid"]], **r)
            joined[r["rsid"]] = r
    return joined


def row_of(result, rsid, model):
    """What a row says for one model: its p-value (NA or a number) and the
    parts of the comment about that model."""
    r = result[rsid]
    value = r.get("frequentist_%s_lrt_pvalue" % model, r.get("frequentist_%s_pvalue" % model, "NA"))
    comment = ";".join(sorted(part for part in r.get("comment", "NA").split(";") if part.startswith("frequentist_%s:" % model)))
    return value, comment


def same(a, b):
    if a[1] != b[1] or (a[0] == "NA") != (b[0] == "NA"):
        return False
    if a[0] == "NA":
        return True
    x, y = float(a[0]), float(b[0])
    return abs(x - y) <= 1e-4 * max(abs(x), abs(y), 1e-300)


def design(c, k, genotype, model):
    columns = [np.ones(N)]
    for name in CONTINUOUS:
        v = c[name]
        columns.append((v - v.mean()) / (v.std() if v.std() > 0 else 1.0))
    for name, _ in DISCRETE:
        levels = sorted(set(k[name]))
        for level in levels[1:]:
            columns.append((k[name] == level).astype(float))
    if model == "add":
        genetic = [genotype.astype(float)]
    elif model == "dom":
        genetic = [(genotype >= 1).astype(float)]
    elif model == "rec":
        genetic = [(genotype == 2).astype(float)]
    elif model == "het":
        genetic = [(genotype == 1).astype(float)]
    else:
        genetic = [(genotype == 1).astype(float), (genotype == 2).astype(float)]
    X = np.column_stack(columns + genetic)
    return X, len(genetic)


def separated_rows(a):
    a = a / np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    m, p = a.shape
    c = np.concatenate([np.zeros(p), -np.ones(m)])
    A = np.hstack([-a, np.eye(m)])
    bounds = [(None, None)] * p + [(0, 1)] * m
    result = linprog(c, A_ub=A, b_ub=np.zeros(m), bounds=bounds, method="highs")
    assert result.status == 0
    return result.x[p:] > 0.5


def genetic_moves(X, y, g):
    """Whether a direction of the cone moves the genetic parameters by more
    than the directions no row sees: the largest entry, over the part of the
    genetic coordinates that the design's null space leaves free, of a
    direction b with a_i'b = 0 on the rows left and a_i'b >= 0 on the
    separated ones (|b| <= 1, columns scaled to a largest value of 1)."""
    a = X * np.where(y == 1, 1.0, -1.0)[:, None]
    scale = np.maximum(np.max(np.abs(a), axis=0), 1e-300)
    a = a / scale
    S = separated_rows(a)
    if not S.any():
        return False, 0
    p = a.shape[1]
    # The directions no row sees, and the genetic coordinates they leave.
    _, s, vt = np.linalg.svd(a, full_matrices=True)
    rank = int(np.sum(s > 1e-9 * s[0]))
    null = vt[rank:].T
    frozen = null[p - g:, :]
    if frozen.shape[1]:
        u, fs, _ = np.linalg.svd(frozen, full_matrices=True)
        free = u[:, int(np.sum(fs > 1e-9)):]
    else:
        free = np.eye(g)
    if free.shape[1] == 0:
        return False, int(S.sum())
    for q in range(free.shape[1]):
        for sign in [1.0, -1.0]:
            objective = np.zeros(p)
            objective[p - g:] = -sign * free[:, q]
            result = linprog(objective, A_ub=-a[S], b_ub=np.zeros(int(S.sum())), A_eq=a[~S], b_eq=np.zeros(int((~S).sum())),
                             bounds=[(-1, 1)] * p, method="highs")
            if result.status == 0 and -result.fun > 1e-6:
                return True, int(S.sum())
    return False, int(S.sum())


def main():
    binary = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/separation_order"
    rng = np.random.default_rng(7)
    total_flips = 0
    total_wrong = 0
    total_checked = 0
    for number, seed in enumerate([101, 202, 303]):
        directory = os.path.join(work, "set%d" % (number + 1))
        os.makedirs(directory, exist_ok=True)
        c, k, status, variants = make_data(directory, seed)
        listed = CONTINUOUS + [name for name, _ in DISCRETE]
        orders = {"list": listed, "reverse": listed[::-1], "shuffle": list(rng.permutation(listed))}
        results = {}
        for method in METHODS:
            for tag, covariates in orders.items():
                results[(method, tag)] = run(binary, directory, method, covariates, tag)
        for method in METHODS:
            flips = 0
            for v in range(len(variants)):
                for model in MODELS:
                    rows = [row_of(results[(method, tag)], "rs%d" % v, model) for tag in orders]
                    if not all(same(rows[0], other) for other in rows[1:]):
                        flips += 1
                        print("  set%d %s rs%d %s: %s" % (number + 1, method, v, model, rows))
            total_flips += flips
            print("set%d %s: %d of %d rows differ between orders" % (number + 1, method, flips, len(variants) * len(MODELS)))
        # The truth of a sample of rows, against threshold's and newml's comments.
        wrong = 0
        checked = 0
        for v in range(len(variants)):
            for model in MODELS:
                if (v + MODELS.index(model)) % 2:
                    continue
                X, g = design(c, k, variants[v], model)
                keep = np.abs(X).sum(axis=0) > 0
                keep[-g:] = True
                moves, separated = genetic_moves(X[:, keep], status, g)
                checked += 1
                for method in METHODS:
                    value, comment = row_of(results[(method, "list")], "rs%d" % v, model)
                    if value == "NA" and "perfect_separation" not in comment:
                        # Not fitted for another reason (a design column
                        # all 0 or a copy of another, too few carriers).
                        continue
                    said = "perfect_separation" in comment
                    if said != moves:
                        wrong += 1
                        print("  set%d %s rs%d %s: scipy %s (%d rows separated), program %s %s" % (
                            number + 1, method, v, model, "moves" if moves else "finite", separated, value, comment))
        total_wrong += wrong
        total_checked += checked
        print("set%d: %d rows decided by scipy, %d method rows disagree" % (number + 1, checked, wrong))
    print("total: %d flips; %d of %d checked rows x %d methods disagree with scipy" % (total_flips, total_wrong, total_checked, len(METHODS)))


if __name__ == "__main__":
    main()
