#!/usr/bin/python3
"""A merged file beside the per-chromosome files it merges, and GEN files
for a set split across endings, as bcftools writes them, for the
end-to-end tests of a "#" path that would read a variant twice or part of
a set. Made from the calls_<c>.vcf beside this script (make_files.py).

Run once with bcftools on the PATH, from any directory; it writes beside
itself:

  merged/chr1.dose.vcf.gz, merged/chr2.dose.vcf.gz
                          bcftools view -Oz of calls_1.vcf, calls_2.vcf
  merged/chrALL.dose.vcf.gz
                          bcftools concat -Oz of those two
  merged/chr1.gen, merged/chr2.gen, merged/chrALL.gen
                          bcftools convert --gensample --3N6 of the three:
                          a chromosome column first, so each line names its
                          chromosome
  split/chr<c>.gen        bcftools convert --gensample of calls_1, calls_2,
                          calls_10 and calls_X: five identifying columns (no
                          chromosome), the chromosome from the file name

The end-to-end tests read these files and never need bcftools.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*arguments):
    subprocess.run(arguments, check=True, cwd=HERE)


def main():
    os.makedirs(os.path.join(HERE, "merged"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "split"), exist_ok=True)
    for chromosome in ("1", "2"):
        run("bcftools", "view", "--no-version", "-Oz", "-o", "merged/chr%s.dose.vcf.gz" % chromosome, "calls_%s.vcf" % chromosome)
    run("bcftools", "concat", "--no-version", "-Oz", "-o", "merged/chrALL.dose.vcf.gz",
        "merged/chr1.dose.vcf.gz", "merged/chr2.dose.vcf.gz")
    for name in ("1", "2", "ALL"):
        stem = "merged/chr%s" % name
        run("bcftools", "convert", "--3N6", "--gensample", stem + ".gen," + stem + ".sample", stem + ".dose.vcf.gz")
        os.remove(os.path.join(HERE, stem + ".sample"))
    for chromosome in ("1", "2", "10", "X"):
        stem = "split/chr%s" % chromosome
        run("bcftools", "convert", "--gensample", stem + ".gen," + stem + ".sample", "calls_%s.vcf" % chromosome)
        os.remove(os.path.join(HERE, stem + ".sample"))


if __name__ == "__main__":
    main()
