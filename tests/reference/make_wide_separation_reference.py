#!/usr/bin/python3
"""Reference counts for the separating cone on wide designs
(core/tests/test_separating_cone.cpp, WideDesigns): an intercept, a genotype,
a covariate and the indicators of a many-level factor, rows built by the
same integer formulas as the test. Each row's separability is decided on its
own by scipy's linear programming (maximise a_i'b over a_j'b >= 0 for every
row, a_i'b <= 1: the value is 1 where some direction separates row i), and
whether a separating direction moves the genotype by the ranks (numpy's
singular values) of the genotype's column less the others', over the rows
not separated and over all rows.

    /usr/bin/python3 tests/reference/make_wide_separation_reference.py
"""
import numpy as np
from scipy.optimize import linprog


def design(levels, rows, carriers_controls):
    x, y = [], []
    for i in range(rows):
        level = i % levels
        c = (i * 13) % 17
        g = 2.0 if c == 0 else (1.0 if c in (1, 2) else 0.0)
        z = ((i * 37) % 101) / 50.0 - 1.0
        outcome = 1 if ((i * 2654435761) // 128) % 5 < 2 else 0
        if carriers_controls and g > 0:
            outcome = 0
        if level == levels - 1:
            outcome = 1
        row = [1.0, g, z] + [1.0 if level == k else 0.0 for k in range(1, levels)]
        x.append(row)
        y.append(outcome)
    return np.array(x), np.array(y)


def rank_less_others(x, chosen):
    others = x[:, [j for j in range(x.shape[1]) if j not in chosen]]
    def rank(m):
        if m.size == 0:
            return 0
        s = np.linalg.svd(m / np.maximum(np.linalg.norm(m, axis=0), 1e-300), compute_uv=False)
        return int(np.sum(s > 1e-9 * max(s[0], 1.0)))
    return rank(x) - rank(others)


def main():
    for levels, rows in ((10, 403), (50, 403), (60, 611)):
        for carriers_controls in (False, True):
            x, y = design(levels, rows, carriers_controls)
            a = x * np.where(y == 1, 1.0, -1.0)[:, None]
            separated = []
            for i in range(rows):
                result = linprog(-a[i], A_ub=np.vstack([-a, a[i][None, :]]), b_ub=np.concatenate([np.zeros(rows), [1.0]]),
                                 bounds=[(None, None)] * a.shape[1], method="highs")
                assert result.status == 0
                separated.append(-result.fun > 0.5)
            separated = np.array(separated)
            rest = x[~separated]
            moves = bool(separated.any()) and rank_less_others(rest, [1]) < rank_less_others(x, [1])
            print("{ %d, %d, %s, %d, %s }," % (levels, rows, "true" if carriers_controls else "false",
                                               int(separated.sum()), "true" if moves else "false"))


if __name__ == "__main__":
    main()
