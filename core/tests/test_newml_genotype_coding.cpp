/*
 * These tests check how rows of genotype probabilities are turned into regression codings, and how
 * minor predictor counts are computed from the result. A coding is a pair of matrices: a
 * probability for each sample at each level, and a table giving the predictor values of each
 * level. One group of tests compares these pairs with hand-written tables, for diploid samples and
 * for sex chromosomes with per-sample ploidy, and checks that rows with too little total
 * probability are zeroed. The other group passes probabilities and levels on to the minor count
 * function, checking its folding, its sample ranges and the bit-for-bit agreement of its two
 * summing modes.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "ruzerev/Chromosome.hpp"

namespace {
	using core::NewMLSinglePhenotypeTest ;
	// Column-major, so a sample's row is spread over the columns while each column is contiguous;
	// the alignment cases in the last test depend on this.
	typedef Eigen::MatrixXd Matrix ;
	typedef Eigen::VectorXd Vector ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	// Takes the column count from the first row, so rows must have equal lengths: a longer one
	// would write out of bounds and a shorter one would leave entries uninitialised. An empty list
	// gives a 0 x 0 matrix, which has lost its column count.
	Matrix rows( std::vector< std::vector< double > > const& values ) {
		Matrix result( Eigen::Index( values.size() ), values.empty() ? 0 : Eigen::Index( values[0].size() ) ) ;
		for( std::size_t r = 0; r < values.size(); ++r ) {
			for( std::size_t c = 0; c < values[r].size(); ++c ) {
				result( Eigen::Index( r ), Eigen::Index( c ) ) = values[r][c] ;
			}
		}
		return result ;
	}

	// The expected result for one model. The probabilities have a row per sample and a column per
	// level; the levels have a row per level and a column per predictor. Their product is the mean
	// predictor: for "add", 0.2, 0.3, 0.5 against 0, 1, 2 gives 0.3 + 1.0 = 1.3.
	struct Coding {
		std::string model ;
		Matrix probabilities ;
		Matrix levels ;
	} ;

	TEST( NewMLGenotypeCoding, DiploidTables ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		Matrix const genotypes = rows( { { 0.2, 0.3, 0.5 }, { 1, 0, 0 } } ) ;
		// Two-level models merge genotype columns. From 0.2, 0.3, 0.5, "dom" gives 0.3 + 0.5 = 0.8
		// at level 1, "rec" gives 0.2 + 0.3 = 0.5 at level 0, and "het" gives 0.2 + 0.5 = 0.7 at
		// level 0. The other models keep three columns and differ only in their levels.
		std::vector< Coding > const cases = {
			{ "add", rows( { { 0.2, 0.3, 0.5 }, { 1, 0, 0 } } ), rows( { { 0 }, { 1 }, { 2 } } ) },
			{ "dom", rows( { { 0.2, 0.8 }, { 1, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "rec", rows( { { 0.5, 0.5 }, { 1, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "het", rows( { { 0.7, 0.3 }, { 1, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "gen", rows( { { 0.2, 0.3, 0.5 }, { 1, 0, 0 } } ), rows( { { 0, 0 }, { 1, 1 }, { 2, 0 } } ) },
			{ "het+hom", rows( { { 0.2, 0.3, 0.5 }, { 1, 0, 0 } } ), rows( { { 0, 0 }, { 1, 0 }, { 0, 1 } } ) },
		} ;
		for( Coding const& c: cases ) {
			Matrix probabilities, levels ;
			test.get_diploid_dosage( genotypes, c.model, &probabilities, &levels ) ;
			// Merged columns are sums that may round, hence a relative tolerance here; the levels
			// are small whole numbers and are compared exactly.
			EXPECT_TRUE( probabilities.isApprox( c.probabilities, 1e-15 ) ) << c.model << "\n" << probabilities ;
			EXPECT_EQ( levels, c.levels ) << c.model ;
			// Through get_dosage: autosomes (and an unset chromosome) are
			// diploid whatever the ploidy says.
			for( ruzerev::Chromosome const& chromosome: { ruzerev::Chromosome( "1" ), ruzerev::Chromosome() } ) {
				Matrix p2, l2 ;
				// The ploidy of 1 is deliberate: if it were used, the first row would be read as
				// haploid and the results would differ. Both rows sum to 1, so the threshold
				// leaves them alone and exact equality can be asked for.
				test.get_dosage( genotypes, c.model, chromosome, Vector::Constant( 2, 1.0 ), &p2, &l2 ) ;
				EXPECT_EQ( p2, probabilities ) << c.model ;
				EXPECT_EQ( l2, levels ) << c.model ;
			}
		}
		// Any other name leaves the outputs as they were.
		Matrix probabilities = Matrix::Constant( 1, 1, 7 ), levels = Matrix::Constant( 1, 1, 8 ) ;
		test.get_diploid_dosage( genotypes, "xyz", &probabilities, &levels ) ;
		EXPECT_EQ( probabilities, Matrix::Constant( 1, 1, 7 ) ) ;
		EXPECT_EQ( levels, Matrix::Constant( 1, 1, 8 ) ) ;
	}

	// On a sex chromosome the ploidy decides how each row is read: 2 uses the three columns as AA,
	// AB, BB; 1 uses columns 0 and 1 as A and B; 0 and -1 give a row of zeros whatever the input
	// holds.
	TEST( NewMLGenotypeCoding, PloidyAwareTablesOnSexChromosomes ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		// A diploid female, a haploid male (A 0.3, B 0.7), no copy, unknown.
		Matrix const genotypes = rows( { { 0.2, 0.3, 0.5 }, { 0.3, 0.7, 0 }, { 0.1, 0.2, 0.7 }, { 0.5, 0.5, 0 } } ) ;
		Vector ploidy( 4 ) ;
		ploidy << 2, 1, 0, -1 ;
		// In "add" the haploid B probability moves to the last column, and the levels are halved
		// to 0, 0.5, 1, so that a B male and a BB female both score 1. The two-predictor models
		// instead add two haploid levels after the three diploid ones, so each sample has weight
		// in only one of the two blocks.
		std::vector< Coding > const cases = {
			{ "add", rows( { { 0.2, 0.3, 0.5 }, { 0.3, 0, 0.7 }, { 0, 0, 0 }, { 0, 0, 0 } } ), rows( { { 0 }, { 0.5 }, { 1 } } ) },
			{ "dom", rows( { { 0.2, 0.8 }, { 0.3, 0.7 }, { 0, 0 }, { 0, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "rec", rows( { { 0.5, 0.5 }, { 0.3, 0.7 }, { 0, 0 }, { 0, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "het", rows( { { 0.7, 0.3 }, { 0.3, 0.7 }, { 0, 0 }, { 0, 0 } } ), rows( { { 0 }, { 1 } } ) },
			{ "gen", rows( { { 0.2, 0.3, 0.5, 0, 0 }, { 0, 0, 0, 0.3, 0.7 }, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } } ),
				rows( { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 0, 0 }, { 1, 0 } } ) },
			{ "het+hom", rows( { { 0.2, 0.3, 0.5, 0, 0 }, { 0, 0, 0, 0.3, 0.7 }, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } } ),
				rows( { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 0, 0 }, { 0, 1 } } ) },
		} ;
		// These spellings of the two sex chromosomes, numbers and lower case included, must give
		// identical codings.
		for( std::string const name: { "X", "Y", "0X", "0Y", "chrX", "23", "x", "chrY", "24" } ) {
			ruzerev::Chromosome const chromosome( name ) ;
			for( Coding const& c: cases ) {
				Matrix probabilities, levels ;
				test.get_dosage( genotypes, c.model, chromosome, ploidy, &probabilities, &levels ) ;
				EXPECT_TRUE( probabilities.isApprox( c.probabilities, 1e-15 ) ) << name << " " << c.model << "\n" << probabilities ;
				EXPECT_EQ( levels, c.levels ) << name << " " << c.model ;
			}
		}
	}

	// A row is zeroed only if its total is strictly below the threshold. A NaN total compares
	// false, so such a row is kept.
	TEST( NewMLGenotypeCoding, RowsBelowTheThresholdLoseTheirWeight ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		Matrix const genotypes = rows( {
			{ 0.04, 0.03, 0.02 },   // 0.09: zeroed
			{ 0.1, 0, 0 },          // exactly the threshold: kept
			{ NaN, 0, 0 },          // not a number: left alone
			{ 0, 0, 0 },            // missing
			{ 0.3, 0.3, 0.4 },
		} ) ;
		for( std::string const model: { "add", "dom", "het+hom" } ) {
			Matrix coded, levels, probabilities ;
			// The coding before any threshold serves as the reference for the kept rows. The
			// levels are simply overwritten by the next call.
			test.get_diploid_dosage( genotypes, model, &coded, &levels ) ;
			test.get_dosage( genotypes, model, ruzerev::Chromosome( "3" ), Vector::Constant( 5, 2 ), &probabilities, &levels ) ;
			EXPECT_TRUE( probabilities.row( 0 ).isZero( 0 ) ) << model ;
			EXPECT_EQ( probabilities.row( 1 ), coded.row( 1 ) ) << model ;
			// NaN never equals itself, so this row can't be compared with the reference by
			// EXPECT_EQ.
			EXPECT_TRUE( std::isnan( probabilities( 2, 0 ) ) ) << model ;
			EXPECT_TRUE( probabilities.row( 3 ).isZero( 0 ) ) << model ;
			EXPECT_EQ( probabilities.row( 4 ), coded.row( 4 ) ) << model ;
		}
		// On a sex chromosome too: a haploid row of 0.05 + 0.04 is zeroed.
		Matrix probabilities, levels ;
		Vector ploidy( 2 ) ;
		ploidy << 1, 1 ;
		test.get_dosage( rows( { { 0.05, 0.04, 0 }, { 0.05, 0.05, 0 } } ), "dom", ruzerev::Chromosome( "X" ), ploidy, &probabilities, &levels ) ;
		EXPECT_TRUE( probabilities.row( 0 ).isZero( 0 ) ) ;
		EXPECT_EQ( probabilities.row( 1 ), rows( { { 0.05, 0.05 } } ) ) ;
	}

	TEST( NewMLGenotypeCoding, ThreeLevelCodingKeepsOrDropsEachRowAsTheThresholdSays ) {
		// The three-level models copy the genotypes, two rows at a time where
		// they can: every length and every place of a dropped row in a pair
		// gives the rows the general coding (then the threshold) gives.
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		// Seven kinds of row, chosen so that keeping, dropping, NaN and signed zero each occur.
		// The negative zero row totals 0 and is dropped, so it must come out as positive zeros.
		std::vector< std::vector< double > > const kinds = {
			{ 0.2, 0.3, 0.5 },
			{ 0.04, 0.03, 0.02 },   // 0.09: dropped
			{ 0.05, 0.03, 0.02 },   // 0.1 as written
			{ NaN, 0, 0 },
			{ -0.0, 0, 0 },
			{ 0, 0, 0.1 },
			{ 0.6, 0.4, 0 },
		} ;
		for( int N: { 0, 1, 2, 3, 4, 7, 10, 15 } ) {
			for( std::size_t offset = 0; offset < kinds.size(); ++offset ) {
				std::vector< std::vector< double > > values ;
				for( int i = 0; i < N; ++i ) {
					// Squares modulo 7 run 0, 1, 4, 2, 2, 4, 1, 0, which puts both unlike and like
					// rows side by side. The offset then brings each kind to each position.
					values.push_back( kinds[ ( offset + std::size_t( i * i ) ) % kinds.size() ] ) ;
				}
				// With no rows the helper would return 0 x 0, but the genotypes must still have
				// three columns.
				Matrix const genotypes = values.empty() ? Matrix( 0, 3 ) : rows( values ) ;
				for( std::string const model: { "add", "gen", "het+hom" } ) {
					SCOPED_TRACE( model + ", " + std::to_string( N ) + " rows from kind " + std::to_string( offset ) ) ;
					Matrix expected, expected_levels ;
					test.get_diploid_dosage( genotypes, model, &expected, &expected_levels ) ;
					for( Eigen::Index i = 0; i < N; ++i ) {
						// Added from left to right, since rounding can tip a total such as 0.05 +
						// 0.03 + 0.02 to either side of the threshold, and the order then decides
						// whether the row is kept.
						double const total = ( ( 0.0 + expected( i, 0 ) ) + expected( i, 1 ) ) + expected( i, 2 ) ;
						if( total < test.get_probability_threshold() ) {
							expected.row( i ).setZero() ;
						}
					}
					Matrix probabilities, levels ;
					test.get_dosage( genotypes, model, ruzerev::Chromosome( "2" ), Vector::Constant( N, 2 ), &probabilities, &levels ) ;
					ASSERT_EQ( probabilities.rows(), expected.rows() ) ;
					ASSERT_EQ( probabilities.cols(), expected.cols() ) ;
					for( Eigen::Index i = 0; i < N; ++i ) {
						for( Eigen::Index l = 0; l < 3; ++l ) {
							double const got = probabilities( i, l ), want = expected( i, l ) ;
							// Plain == would reject matching NaNs and accept -0.0 for 0.0, so NaN
							// and the sign bit are tested separately.
							EXPECT_TRUE( ( std::isnan( got ) && std::isnan( want ) ) || ( got == want && std::signbit( got ) == std::signbit( want ) ) )
								<< "row " << i << ", level " << l << ": " << got << " against " << want ;
						}
					}
					EXPECT_EQ( levels, expected_levels ) ;
				}
			}
		}
	}

	// n samples of each of the given genotypes, hard-called.
	Matrix called( std::vector< std::pair< int, int > > const& counts ) {
		// Each pair is a genotype column (0, 1 or 2) and a number of samples: { 2, 30 }, { 1, 70 }
		// gives 30 BB rows followed by 70 AB rows.
		std::vector< std::vector< double > > result ;
		for( auto const& c: counts ) {
			for( int k = 0; k < c.second; ++k ) {
				std::vector< double > row( 3, 0.0 ) ;
				row[ std::size_t( c.first ) ] = 1.0 ;
				result.push_back( row ) ;
			}
		}
		return rows( result ) ;
	}

	// Two folding rules are at work. An additive predictor counts alleles and folds at the total:
	// 180 becomes 200 - 180 = 20 for 100 samples. A 0/1 predictor folds at half the total: 70
	// becomes 100 - 70 = 30. In "gen" the first predictor follows the additive rule and the second
	// the half rule.
	TEST( NewMLGenotypeCoding, MinorPredictorCountsFoldToTheMinorSide ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		struct Case {
			char const* name ;
			std::string model ;
			Matrix genotypes ;
			std::vector< double > expected ;
		} ;
		std::vector< Case > const cases = {
			// 30 BB + 70 AB: 130 B alleles of 200, so 70.
			{ "add, major B", "add", called( { { 2, 30 }, { 1, 70 } } ), { 70 } },
			{ "add, minor B", "add", called( { { 0, 30 }, { 2, 20 }, { 1, 50 } } ), { 90 } },
			{ "add, exactly half", "add", called( { { 0, 50 }, { 2, 50 } } ), { 100 } },
			{ "dom, 60 carriers", "dom", called( { { 0, 40 }, { 1, 30 }, { 2, 30 } } ), { 40 } },
			{ "rec, 20 homozygotes", "rec", called( { { 0, 40 }, { 1, 40 }, { 2, 20 } } ), { 20 } },
			{ "het, 70 heterozygotes", "het", called( { { 0, 20 }, { 1, 70 }, { 2, 10 } } ), { 30 } },
			{ "gen: additive rule, then half rule", "gen", called( { { 0, 20 }, { 1, 70 }, { 2, 10 } } ), { 90, 30 } },
			{ "gen, major B", "gen", called( { { 1, 20 }, { 2, 80 } } ), { 20, 20 } },
			{ "het+hom: both half rules", "het+hom", called( { { 0, 10 }, { 1, 30 }, { 2, 60 } } ), { 30, 40 } },
		} ;
		for( Case const& c: cases ) {
			Matrix probabilities, levels ;
			Eigen::Index const N = c.genotypes.rows() ;
			test.get_dosage( c.genotypes, c.model, ruzerev::Chromosome( "1" ), Vector::Constant( N, 2 ), &probabilities, &levels ) ;
			Vector const counts = test.compute_minor_predictor_counts( probabilities, levels, { ridar::SampleRange( 0, int( N ) ) }, c.model ) ;
			ASSERT_EQ( counts.size(), Eigen::Index( c.expected.size() ) ) << c.name ;
			for( std::size_t k = 0; k < c.expected.size(); ++k ) {
				EXPECT_NEAR( counts( Eigen::Index( k ) ), c.expected[k], 1e-12 ) << c.name << ", predictor " << k ;
			}
		}
	}

	// Ranges are half-open, so SampleRange( 1, 2 ) holds sample 1 alone. For samples 0 to 2 the
	// count is 2 + 2 + 1 = 5 out of 2 * 3 = 6 alleles, which folds to 1. With no samples the count
	// is 0.
	TEST( NewMLGenotypeCoding, MinorCountsUseOnlyTheIncludedSamples ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		// Samples 0-1 BB, 2 AB, 3 zeroed by the threshold, 4-5 AA.
		Matrix const genotypes = rows( { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 1, 0 }, { 0.05, 0.01, 0 }, { 1, 0, 0 }, { 1, 0, 0 } } ) ;
		Matrix probabilities, levels ;
		test.get_dosage( genotypes, "add", ruzerev::Chromosome( "1" ), Vector::Constant( 6, 2 ), &probabilities, &levels ) ;
		struct Case { char const* name ; ridar::SampleRanges ranges ; double expected ; } ;
		std::vector< Case > const cases = {
			{ "no ranges", {}, 0 },
			{ "no-sample list", { ridar::SampleRange( 0, 0 ) }, 0 },
			{ "all (total 5: the zeroed row weighs nothing)", { ridar::SampleRange( 0, 6 ) }, 5 },
			{ "BB and AB only (total 3, count 5 > 3)", { ridar::SampleRange( 0, 3 ) }, 1 },
			{ "two pieces", { ridar::SampleRange( 1, 2 ), ridar::SampleRange( 4, 6 ) }, 2 },
		} ;
		for( Case const& c: cases ) {
			Vector const counts = test.compute_minor_predictor_counts( probabilities, levels, c.ranges, "add" ) ;
			EXPECT_NEAR( counts( 0 ), c.expected, 1e-12 ) << c.name ;
		}
	}

	// The call to the count function passes no chromosome or ploidy, so the levels 0, 0.5, 1 are
	// the argument that sets this case apart from the autosomal one. With 6 B males of 10 the
	// count is 6, which folds to 10 - 6 = 4.
	TEST( NewMLGenotypeCoding, SexChromosomeAdditiveCountFoldsAtHalfTheSamples ) {
		// Males carry one allele: the B-allele fraction is at most 1 per sample,
		// so the minor count folds at total / 2. A variant fixed for B has
		// minor count 0 (not its major count, 10).
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		struct Case { char const* name ; int b_males ; int a_males ; double expected ; } ;
		std::vector< Case > const cases = {
			{ "fixed for B", 10, 0, 0 },
			{ "6 B of 10", 6, 4, 4 },
			{ "4 B of 10", 4, 6, 4 },
			{ "5 B of 10", 5, 5, 5 },
		} ;
		for( Case const& c: cases ) {
			int const N = c.b_males + c.a_males ;
			Matrix genotypes = Matrix::Zero( N, 3 ) ;
			for( int i = 0; i < N; ++i ) {
				genotypes( i, i < c.b_males ? 1 : 0 ) = 1.0 ; // haploid: A in column 0, B in column 1
			}
			Matrix probabilities, levels ;
			test.get_dosage( genotypes, "add", ruzerev::Chromosome( "X" ), Vector::Constant( N, 1 ), &probabilities, &levels ) ;
			Vector const counts = test.compute_minor_predictor_counts( probabilities, levels, { ridar::SampleRange( 0, N ) }, "add" ) ;
			EXPECT_NEAR( counts( 0 ), c.expected, 1e-12 ) << c.name ;
		}
		// With diploid females among them the fraction still folds at total / 2:
		// 4 BB females and 6 B males are all B.
		Matrix genotypes = Matrix::Zero( 10, 3 ) ;
		Vector ploidy( 10 ) ;
		for( int i = 0; i < 10; ++i ) {
			// Females have BB in column 2 and males have B in column 1. Each scores 1, so the
			// count equals the total of 10 and folds to 0.
			genotypes( i, i < 4 ? 2 : 1 ) = 1.0 ;
			ploidy( i ) = i < 4 ? 2 : 1 ;
		}
		Matrix probabilities, levels ;
		test.get_dosage( genotypes, "add", ruzerev::Chromosome( "X" ), ploidy, &probabilities, &levels ) ;
		EXPECT_NEAR( test.compute_minor_predictor_counts( probabilities, levels, { ridar::SampleRange( 0, 10 ) }, "add" )( 0 ), 0.0, 1e-12 ) ;
	}

	TEST( NewMLGenotypeCoding, FusedMinorCountSumsMatchThePlainSumsBitForBit ) {
		// The one-pass sums must add in exactly the order of the plain
		// expressions: lengths around the packet and block sizes, ranges
		// starting at both alignments, matrices with an odd number of rows (so
		// that columns differ in alignment), rows zeroed by the threshold,
		// and data on both sides of the fold, where the total itself shows.
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		// The name only labels failures. Both modes are called with "add" for each of these
		// tables, so it is the levels matrix that varies.
		struct Model { char const* name ; Matrix levels ; } ;
		std::vector< Model > const models = {
			{ "add", rows( { { 0 }, { 1 }, { 2 } } ) },
			{ "add, sex chromosome", rows( { { 0 }, { 0.5 }, { 1 } } ) },
			{ "gen", rows( { { 0, 0 }, { 1, 1 }, { 2, 0 } } ) },
			{ "het+hom", rows( { { 0, 0 }, { 1, 0 }, { 0, 1 } } ) },
			{ "dom", rows( { { 0 }, { 1 } } ) },
		} ;
		struct Layout { char const* name ; int rows ; ridar::SampleRanges ranges ; } ;
		std::vector< Layout > layouts = {
			{ "empty range", 6, { ridar::SampleRange( 2, 2 ) } },
			{ "one row", 5, { ridar::SampleRange( 3, 4 ) } },
		} ;
		for( int n: { 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 17, 101, 1000, 1003 } ) {
			for( int begin: { 0, 1, 2, 3 } ) {
				// The extra row flips the parity of the row count. With an odd count, successive
				// columns of doubles start at alternating 16-byte alignments.
				for( int extra: { 0, 1 } ) {
					layouts.push_back( { "range", begin + n + extra, { ridar::SampleRange( begin, begin + n ) } } ) ;
				}
			}
		}
		layouts.push_back( { "three pieces", 301, { ridar::SampleRange( 0, 1 ), ridar::SampleRange( 5, 104 ), ridar::SampleRange( 151, 300 ) } } ) ;
		layouts.push_back( { "no ranges", 10, {} } ) ;
		// Many ranges of assorted lengths (empty, one row, odd, even), so
		// that ranges taken together differ in length and one finishes a
		// column, or all of them, while the other has rows left.
		for( int shift: { 0, 1 } ) {
			ridar::SampleRanges ranges ;
			int at = shift ;
			for( int n: { 7, 0, 40, 1, 2, 33, 3, 1, 120, 5, 64, 0, 17, 18, 1, 9, 250 } ) {
				ranges.push_back( ridar::SampleRange( at, at + n ) ) ;
				// Leaves a gap of 1 to 3 rows after each range, so neighbours never touch: from 0,
				// a range of 7 ends at 7 and the next starts at 9.
				at += n + 1 + ( n % 3 ) ;
			}
			layouts.push_back( { "many pieces", at + 2, ranges } ) ;
			// The list has 17 ranges; without the last there are 16, so both an odd and an even
			// number are covered.
			ranges.pop_back() ;
			layouts.push_back( { "many pieces, an even number", at + 2, ranges } ) ;
		}
		// A fixed seed keeps a failing case repeatable.
		std::mt19937 rng( 20261214 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		int compared = 0 ;
		for( Model const& model: models ) {
			Eigen::Index const L = model.levels.rows() ;
			for( Layout const& layout: layouts ) {
				for( double skew: { 0.1, 0.9 } ) {
					Matrix probabilities( layout.rows, L ) ;
					for( Eigen::Index i = 0; i < probabilities.rows(); ++i ) {
						if( uniform( rng ) < 0.1 ) {
							probabilities.row( i ).setZero() ; // below the threshold
							continue ;
						}
						// Mostly at the first or the last level, by the skew.
						double const u = uniform( rng ) ;
						double const v = uniform( rng ) * ( 1.0 - u ) ;
						// Since u is larger than v on average, a skew of 0.1 puts most weight on
						// the first level and 0.9 on the last, which leads to counts on both sides
						// of the fold. The two columns draw separately, so a row need not sum to
						// 1; that doesn't matter, because both modes receive the same matrix.
						probabilities( i, 0 ) = ( uniform( rng ) < skew ) ? v : u ;
						probabilities( i, L - 1 ) = ( uniform( rng ) < skew ) ? u : v ;
						if( L == 3 ) {
							probabilities( i, 1 ) = 1.0 - u - v ;
						}
					}
					// The last argument selects the mode: false for the plain expressions, true
					// for the one-pass sums.
					Vector const plain = test.compute_minor_predictor_counts( probabilities, model.levels, layout.ranges, "add", false ) ;
					Vector const fused = test.compute_minor_predictor_counts( probabilities, model.levels, layout.ranges, "add", true ) ;
					// Sizes must agree before the comparison below, which reads as many bytes from
					// both vectors.
					ASSERT_EQ( fused.size(), plain.size() ) ;
					// Comparing bytes shows a difference in the last bit or in the sign of a zero,
					// which a tolerance or == could hide.
					EXPECT_EQ( std::memcmp( fused.data(), plain.data(), std::size_t( plain.size() ) * sizeof( double ) ), 0 )
						<< model.name << ", " << layout.name << " (" << layout.rows << " rows"
						<< ( layout.ranges.empty() ? std::string() : ", from " + std::to_string( layout.ranges[0].begin() ) + " to " + std::to_string( layout.ranges[0].end() ) )
						<< "), skew " << skew << ": " << fused.transpose() << " against " << plain.transpose() ;
					++compared ;
				}
			}
		}
		// Guards against the loops silently covering little: 5 models, 120 layouts and 2 skews
		// make 1200 comparisons.
		EXPECT_GT( compared, 500 ) ;
	}
}
