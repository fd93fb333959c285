#!/usr/bin/env bash
# Writes the data sets the peer comparison runs on, in the shapes users have,
# with plink2 (Debian package plink2) as the tool that made them:
#   imputed.bgen     10,000 samples x 10,000 variants, BGEN 1.2, 8 bits, zlib;
#                    half the genotypes uncertain (dosages), 1% missing;
#                    a binary phenotype and three covariates
#   samples100k.bgen 100,000 samples x 500 variants (calls, 1% missing)
#   samples500k.bgen 500,000 samples x 50 variants (calls, 1% missing)
#   imputed100k.bgen 100,000 samples x 500 variants, imputed as imputed.bgen
#                    (dosages, 1% missing, 8 bits), with the same kind of
#                    phenotype and three covariates
#   calls.vcf        2,000 samples x 20,000 variants, VCF 4.2 of GT calls,
#                    and calls.vcf.gz, the same compressed with bgzip
# Each data set gets a sample file in this program's format (*.taliven.sample:
# the peer writes 0 as every sample's first identifier, which this program
# refuses as duplicates) and the peer's own files beside it. A data set
# already there is kept.
#   bench/peer/make-data.sh [directory]   (default: /tmp/taliven-peer-data)
set -euo pipefail
dir=${1:-/tmp/taliven-peer-data}
mkdir -p "$dir"
cd "$dir"
command -v plink2 >/dev/null || { echo "plink2 is not installed (apt-get install plink2)" >&2; exit 2; }

# The peer's .sample (ID_1 ID_2 missing sex PHENO1) in this program's form:
# the second identifier as the first, the columns kept, and three covariates
# drawn once (seeded) when asked for.
taliven_sample() {
  local with_covariates=$1
  awk -v cov="$with_covariates" '
    NR == 1 { printf "ID_1 ID_2 missing sex PHENO1%s\n", cov ? " c1 c2 c3" : ""; next }
    NR == 2 { printf "0 0 0 D B%s\n", cov ? " C C C" : ""; next }
    {
      line = $2 " " $2 " " $3 " " $4 " " $5
      if( cov ) { srand( NR ); line = line sprintf( " %.4f %.4f %d", 2 * rand() - 1, 10 * rand(), int( 3 * rand() ) ) }
      print line
    }'
}

for n in imputed:10000:10000:1 imputed100k:100000:500:4; do
  IFS=: read -r name samples variants seed <<< "$n"
  if [ ! -s "$name.bgen" ]; then
    plink2 --dummy "$samples" "$variants" 0.01 dosage-freq=0.5 --seed "$seed" --threads 1 --export bgen-1.2 bits=8 --out "$name" >/dev/null
    taliven_sample 1 < "$name.sample" > "$name.taliven.sample"
    # The same covariates for the peer.
    awk 'NR > 2 { print 0, $2, $6, $7, $8 }' "$name.taliven.sample" | sed '1i #FID IID c1 c2 c3' > "$name.cov"
  fi
done
for n in 100k:100000:500 500k:500000:50; do
  IFS=: read -r name samples variants <<< "$n"
  if [ ! -s "samples$name.bgen" ]; then
    plink2 --dummy "$samples" "$variants" 0.01 --seed 2 --threads 1 --export bgen-1.2 bits=8 --out "samples$name" >/dev/null
    taliven_sample 0 < "samples$name.sample" > "samples$name.taliven.sample"
  fi
done
if [ ! -s calls.vcf.gz ]; then
  plink2 --dummy 2000 20000 0.01 acgt --seed 3 --threads 1 --export vcf-4.2 --out calls >/dev/null
  # VCF samples are matched to the sample file by position.
  { echo "ID_1 ID_2 missing PHENO1"; echo "0 0 0 B"; grep -m1 '^#CHROM' calls.vcf | cut -f10- | tr '\t' '\n' | awk '{ print $1, $1, 0, NR % 2 }'; } > calls.taliven.sample
  bgzip -k -f calls.vcf
fi
ls -l "$dir"
