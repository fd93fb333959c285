#!/usr/bin/python3
"""The samples the covariates alone separate, by scipy's linear program, on
designs whose columns come in other orders and scales: the table the unit
test of the set-up program checks (core/tests/data/covariate_order*.txt)
and the end-to-end fixture tests/e2e/data/covariate_order/.

Run once with Debian's python3 (python3-numpy, python3-scipy) from the
repository's root:

    /usr/bin/python3 tests/reference/make_covariate_order_reference.py

The design (240 samples, made with a fixed seed): an intercept; x1 of scale
1e-4; x2, a copy of x1 plus noise of 1e-3 of its size; x3 of scale 1e4; x4,
3 but for six samples whose deviation's sign is their outcome (separated
along x4 - 3); x5 = 2e4 x1 - 3e-4 x3 + 0.5, a linear combination of the
intercept, x1 and x3; indicators of a covariate of six levels (two large
ones; levels of one control, two cases, three of both outcomes and four
controls), the last level the baseline; indicators of one of three levels
(a level of two controls). covariate_order.txt has a sample a line: the
outcome and the 14 columns, to 17 digits.

Each case of covariate_order_expected.txt builds a design from those
columns: a list of terms, each a column's index times a power of ten, or Z
(a column of zeros). Its separated rows come from scipy alone: the rows
(times the outcome's sign) in an orthonormal basis of the columns' span
(SVD of the columns scaled to unit length, singular values below 1e-9 of
the largest dropped), then one program, maximise sum t_i over
a_i'b >= t_i, 0 <= t_i <= 1 (the directions form a cone: one b puts every
separable row above 0).
"""
import os
import numpy as np
from scipy.optimize import linprog

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, "..", "..")
rng = np.random.default_rng(113)
n = 240
x1 = 1e-4 * rng.normal(size=n)
x2 = x1 + 1e-3 * 1e-4 * rng.normal(size=n)
x3 = 1e4 * rng.normal(size=n)
eta = -0.4 + 0.5 * x1 / 1e-4 - 0.3 * x3 / 1e4
y = (rng.uniform(size=n) < 1 / (1 + np.exp(-eta))).astype(int)
order = rng.permutation(n)
# x4: six samples off 3, each on its outcome's side.
odd = order[:6]
x4 = np.full(n, 3.0)
x4[odd] = 3.0 + np.where(y[odd] == 1, 1.0, -1.0) * rng.uniform(0.5, 2.0, size=6)
x5 = 2e4 * x1 - 3e-4 * x3 + 0.5
# Six levels: 0 and 1 large, 2 one control, 3 two cases, 4 three of both
# outcomes, 5 four controls; three levels: 2 two controls.
level6 = np.where(rng.uniform(size=n) < 0.5, 0, 1)
level3 = np.where(rng.uniform(size=n) < 0.5, 0, 1)
cases = [i for i in order[6:] if y[i] == 1]
controls = [i for i in order[6:] if y[i] == 0]
level6[controls[0]] = 2
level6[cases[0]] = level6[cases[1]] = 3
level6[cases[2]] = level6[cases[3]] = level6[controls[1]] = 4
for i in controls[2:6]:
    level6[i] = 5
level3[controls[6]] = level3[controls[7]] = 2
# The last level is the baseline.
columns = [np.ones(n), x1, x2, x3, x4, x5]
columns += [(level6 == l).astype(float) for l in range(5)]
columns += [(level3 == l).astype(float) for l in range(2)]
x = np.column_stack(columns)

cases_table = [
    ("listed", "0 1 2 3 4 5 6 7 8 9 10 11 12"),
    ("reversed", "12 11 10 9 8 7 6 5 4 3 2 1 0"),
    ("shuffled", "0 9 5 2 12 7 3 11 1 6 10 4 8"),
    ("shuffled, intercept last", "9 5 2 12 7 3 11 1 6 10 4 8 0"),
    ("scaled", "0 1e4 2e4 3e-4 4e2 5e-3 6e6 7e-6 8 9e3 10e-2 11e8 12e-8"),
    ("shuffled and scaled", "5e-3 12e-8 0e2 3e-4 9e3 1e4 7e-6 11e8 2e4 4e2 10e-2 6e6 8"),
    ("without the combination", "0 1 2 3 4 6 7 8 9 10 11 12"),
    ("without the near copy", "0 2 3 4 5 6 7 8 9 10 11 12"),
    ("a column of zeros and a copy", "0 1 Z 2 3 4 5 6 7 8 9 10 11 12 3e-6"),
    ("the combination first", "5 4 3 2 1 0 6 7 8 9 10 11 12"),
]


def build(spec):
    out = []
    for term in spec.split():
        if term == "Z":
            out.append(np.zeros(n))
            continue
        if "e" in term:
            index, power = term.split("e")
            out.append(x[:, int(index)] * 10.0 ** int(power))
        else:
            out.append(x[:, int(term)].copy())
    return np.column_stack(out)


def separated(design):
    lengths = np.linalg.norm(design, axis=0)
    scaled = design[:, lengths > 0] / lengths[lengths > 0]
    u, s, _ = np.linalg.svd(scaled, full_matrices=False)
    basis = u[:, : int(np.sum(s > 1e-9 * s[0]))]
    a = basis * np.where(y == 1, 1.0, -1.0)[:, None]
    m, p = a.shape
    result = linprog(np.concatenate([np.zeros(p), -np.ones(m)]), A_ub=np.hstack([-a, np.eye(m)]), b_ub=np.zeros(m),
                     bounds=[(None, None)] * p + [(0.0, 1.0)] * m, method="highs")
    assert result.status == 0, result.message
    t = result.x[p:]
    assert all(v > 1 - 1e-6 or v < 1e-6 for v in t)
    return [i for i in range(m) if t[i] > 0.5]


data_dir = os.path.join(root, "core", "tests", "data")
with open(os.path.join(data_dir, "covariate_order.txt"), "w") as f:
    for i in range(n):
        f.write("%d %s\n" % (y[i], " ".join("%.17g" % v for v in x[i])))
with open(os.path.join(data_dir, "covariate_order_expected.txt"), "w") as f:
    f.write("# case | columns | separated rows (scipy)\n")
    for name, spec in cases_table:
        rows = separated(build(spec))
        print(name, len(rows), rows)
        f.write("%s | %s | %s\n" % (name, spec, " ".join(str(r) for r in rows)))

# The end-to-end fixture: the samples with x1 .. x5 and the two levels as
# covariates, and three variants of hard calls; order_b without the
# separated samples.
sep = separated(x)
e2e = os.path.join(root, "tests", "e2e", "data", "covariate_order")
os.makedirs(e2e, exist_ok=True)
g = [rng.binomial(2, q, n) for q in (0.3, 0.1, 0.03)]
codes = ["1 0 0", "0 1 0", "0 0 1"]
for name, kept in (("order", range(n)), ("order_b", [i for i in range(n) if i not in sep])):
    with open(os.path.join(e2e, name + ".sample"), "w") as f:
        f.write("ID_1 ID_2 missing x1 x2 x3 x4 x5 k6 k3 status\n0 0 0 C C C C C D D B\n")
        for i in kept:
            f.write("s%d s%d 0 %.17g %.17g %.17g %.17g %.17g L%d M%d %d\n" % (i, i, x1[i], x2[i], x3[i], x4[i], x5[i], level6[i], level3[i], y[i]))
    with open(os.path.join(e2e, name + ".gen"), "w") as f:
        for v, genotype in enumerate(g):
            f.write("01 rs%d %d A G %s\n" % (v, 1000 + 100 * v, " ".join(codes[genotype[i]] for i in kept)))
print("whole design:", len(sep), "separated")
