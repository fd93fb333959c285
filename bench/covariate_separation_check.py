#!/usr/bin/python3
"""Whether a separation among the covariates alone changes the genetic tests:
runs a build on 2,000 imputed samples with a site level of two samples that
are both controls (and a level of three whose one case has no genotype at
some variants), and on the same files without those samples, under every
frequentist method at -tolerance 0.001 and 1e-8, and compares the test
columns of the two -odb results with bench/compare-results (the counts
differ by the samples left out, and are not compared).

Variants: 300, rare and common, half hard calls and half imputed, a tenth
with missing genotypes; the first of them have every certain carrier a
control and one case a carrier with a small probability (a likelihood
without a finite maximum under ml, em and newml).

Run with Debian's python3 (numpy):

    /usr/bin/python3 bench/covariate_separation_check.py build/core/taliven [work-dir]
"""
import os
import sqlite3
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def make_data(directory, seed=20261217, n=2000, variants=300):
    rng = np.random.default_rng(seed)
    status = (rng.uniform(size=n) < 0.35).astype(int)
    site = rng.choice(["A", "B", "C"], size=n)
    controls = np.nonzero(status == 0)[0]
    cases = np.nonzero(status == 1)[0]
    pair = [int(controls[10]), int(controls[500])]
    trio = [int(controls[20]), int(controls[700]), int(cases[30])]
    site[pair] = "pair"
    site[trio] = "trio"
    age = np.round(rng.normal(50, 10, n), 2)
    genotypes = []
    for v in range(variants):
        q = rng.choice([0.005, 0.02, 0.1, 0.3])
        calls = rng.binomial(2, q, n)
        p = np.eye(3)[calls]
        if v < 10:
            # Every certain carrier a control, one case a carrier with a
            # small probability; one of the pair a carrier.
            calls = np.zeros(n, dtype=int)
            calls[controls[100 + 5 * v:106 + 5 * v]] = 1
            calls[pair[v % 2]] = 1
            p = np.eye(3)[calls]
            p[cases[200 + v]] = [0.7, 0.3, 0.0]
        elif v % 2 == 1:
            hwe = np.array([(1 - q) ** 2, 2 * q * (1 - q), q * q])
            w = rng.uniform(0.0, 0.6, n)[:, None]
            p = (1 - w) * p + w * hwe[None, :]
        if v % 10 == 3:
            p[rng.choice(n, 20, replace=False)] = np.nan
            p[trio[2]] = np.nan
        genotypes.append(np.round(p, 3))
    names = {"all": set(), "without": set(pair), "without_trio": set(pair) | set(trio)}
    for name, left_out in names.items():
        kept = [i for i in range(n) if i not in left_out]
        with open(os.path.join(directory, name + ".sample"), "w") as f:
            f.write("ID_1 ID_2 missing site age status\n0 0 0 D C B\n")
            for i in kept:
                f.write("s%d s%d 0 %s %r %d\n" % (i, i, site[i], float(age[i]), status[i]))
        with open(os.path.join(directory, name + ".gen"), "w") as f:
            for v, p in enumerate(genotypes):
                fields = ["SNP%d" % (v + 1), "rs%d" % (v + 1), str(1000 + v), "A", "G"]
                fields.extend("nan" if np.isnan(x) else "%g" % x for x in p[kept].ravel())
                f.write(" ".join(fields) + "\n")
    return [v for v in range(variants) if v % 10 == 3]


def test_tables(db):
    """Tables of the one analysis' test columns (with the variant and its
    position): `tested` of the variants whose trio case has a genotype,
    `tested_trio` of the others."""
    connection = sqlite3.connect(db)
    source = [r[0] for r in connection.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%variant_id INT NOT NULL%'")][0]
    columns = [r[1] for r in connection.execute("PRAGMA table_info(\"%s\")" % source)]
    kept = [c for c in columns if c in ("analysis_id", "variant_id", "chromosome", "position", "comment", "null_ll")
            or (c.startswith("frequentist_") and not c.endswith(("_iterations", "_fit_time")))]
    selected = ", ".join('"%s"' % c for c in kept)
    for table, test in (("tested", "!="), ("tested_trio", "=")):
        connection.execute("DROP TABLE IF EXISTS %s" % table)
        connection.execute("CREATE TABLE %s AS SELECT %s FROM \"%s\" WHERE (position - 1000) %% 10 %s 3 ORDER BY rowid"
                           % (table, selected, source, test))
    connection.commit()
    counts = [connection.execute("SELECT COUNT(*) FROM %s" % t).fetchone()[0] for t in ("tested", "tested_trio")]
    connection.close()
    return counts


def main():
    program = os.path.abspath(sys.argv[1])
    directory = sys.argv[2] if len(sys.argv) > 2 else "covariate_separation_check"
    os.makedirs(directory, exist_ok=True)
    trio_variants = make_data(directory)
    failures = 0
    for method in ("threshold", "expected", "ml", "em", "score", "newml"):
        for tolerance in ("0.001", "1e-8"):
            databases = {}
            for name in ("all", "without", "without_trio"):
                db = os.path.join(directory, "%s_%s_%s.db" % (method, tolerance, name))
                if os.path.exists(db):
                    os.remove(db)
                subprocess.run([program, "-data", os.path.join(directory, name + ".gen"), os.path.join(directory, name + ".sample"),
                                "-pheno", "status", "-cov_names", "site", "age", "-frequentist", "1", "-method", method,
                                "-tolerance", tolerance, "-odb", db, "-log", db + ".log"],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                counts = test_tables(db)
                databases[name] = db
            # The variants where the trio's case has no genotype are
            # compared with the run without the trio; the others with the
            # run without the pair.
            for reference, table, rows in (("without", "tested", counts[0]), ("without_trio", "tested_trio", counts[1])):
                completed = subprocess.run([os.path.join(HERE, "compare-results"), "-q",
                                            databases[reference] + ":" + table, databases["all"] + ":" + table],
                                           capture_output=True, text=True)
                status = "equal" if completed.returncode == 0 else "DIFFER"
                failures += completed.returncode != 0
                print("%-9s %-6s against %-12s %3d rows: %s" % (method, tolerance, reference, rows, status))
                if completed.returncode != 0:
                    print(completed.stdout + completed.stderr)
    print("variants whose trio case has no genotype:", len(trio_variants))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
