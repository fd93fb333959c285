#!/usr/bin/python3
"""Reference value of the separation programs' test on a design whose basis
inverse rounds (core/tests/data/separating_cone/rounding_rows.txt).

The rows are 203 of the 1,500 rows of a design of bench/separation_order.py's
third data set, without the genetic columns: the intercept, eight continuous
covariates of scales 1e-4 to 1e4 (one a copy of another plus noise of 1e-3 of
its size, one constant but for 40 samples) and the indicators of six discrete
covariates with levels of 1 to 5 samples, each row times its outcome's sign
(+1 case, -1 control) as the program hands them to the programs, to all their
digits; columns all 0 over those rows dropped. Their first line is the rows'
and columns' count.

Run once with Debian's python3 (numpy, scipy); it writes the number of rows
some direction separates (a'b >= 0 on every row, > 0 on these: scipy's
linprog maximising the rows put above 0, each at most 1, as
bench/separation_order.py decides them) to
rounding_expected.txt beside the rows. The test never needs Python.
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "bench"))
from separation_order import separated_rows  # noqa: E402

data = os.path.join(here, "..", "..", "core", "tests", "data", "separating_cone")

a = np.loadtxt(os.path.join(data, "rounding_rows.txt"), skiprows=1)
separated = int(np.sum(separated_rows(a)))
with open(os.path.join(data, "rounding_expected.txt"), "w") as f:
    f.write("%d\n" % separated)
print(separated)
