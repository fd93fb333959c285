// Genotype counts and information measures of one named set of samples.

#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "core/PerSampleSetComputation.hpp"
#include "newml/GenotypeCountComputation.hpp"
#include "newml/InfoMeasureComputation.hpp"
#include "ridar/SampleRange.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "NearOrNaN.hpp"

namespace {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	typedef Eigen::MatrixXd Matrix ;
	typedef Eigen::VectorXd Vector ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	Matrix rows( std::vector< std::vector< double > > const& values ) {
		Matrix result( Eigen::Index( values.size() ), 3 ) ;
		for( std::size_t i = 0; i < values.size(); ++i ) {
			for( int g = 0; g < 3; ++g ) {
				result( Eigen::Index( i ), g ) = values[i][ std::size_t( g ) ] ;
			}
		}
		return result ;
	}

	Vector ploidies( std::vector< double > const& values ) {
		return Eigen::Map< Vector const >( values.data(), Eigen::Index( values.size() ) ) ;
	}

	// Runs a computation; the values reported by column name, and the names
	// in the order reported.
	struct Reported {
		std::map< std::string, double > values ;
		std::vector< std::string > order ;
	} ;

	Reported run(
		core::PerVariantComputation& computation,
		Matrix const& genotypes,
		Vector const& ploidy,
		SampleRanges const& included
	) {
		Reported result ;
		computation(
			ruzerev::VariantIdentifyingData(), genotypes, ploidy, included,
			[&result]( std::string const& name, ruzerev::VariantEntry const& value ) {
				EXPECT_TRUE( value.is_double() ) << name ;
				result.values[ name ] = value.as< double >() ;
				result.order.push_back( name ) ;
			}
		) ;
		return result ;
	}

	std::vector< std::string > declared( core::PerVariantComputation const& computation ) {
		std::vector< std::string > result ;
		computation.list_variables( [&result]( std::string const& name ) { result.push_back( name ) ; } ) ;
		return result ;
	}

	void expect_value( Reported const& r, std::string const& name, double expected, double tolerance = 1e-12 ) {
		auto const where = r.values.find( name ) ;
		ASSERT_NE( where, r.values.end() ) << name << " not reported" ;
		testing_support::expect_near_or_nan( where->second, expected, tolerance, name ) ;
	}

	// The values of several columns, each as expect_value checks one.
	void expect_values( Reported const& r, std::vector< std::pair< std::string, double > > const& expected ) {
		for( auto const& column: expected ) {
			expect_value( r, column.first, column.second ) ;
		}
	}

	TEST( GenotypeCounts, ColumnsDeclaredAndSummary ) {
		core::GenotypeCountComputation counts( "all", { SampleRange( 0, 4 ) } ) ;
		EXPECT_EQ( declared( counts ), ( std::vector< std::string >{
			"all_A", "all_B", "all_AA", "all_AB", "all_BB", "all_incorrectly_coded", "all_missing_ploidy", "all_NULL", "all_total", "all_maf"
		} ) ) ;
		EXPECT_EQ( counts.get_summary( " --> " ), " --> GenotypeCountComputation( all )" ) ;
	}

	TEST( GenotypeCounts, ExpectedCountsOfDiploidSamples ) {
		Matrix const G = rows( { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0.5, 0.3, 0.1 } } ) ;
		Vector const ploidy = ploidies( { 2, 2, 2, 2 } ) ;
		core::GenotypeCountComputation counts( "all", { SampleRange( 0, 4 ) } ) ;
		{
			Reported const r = run( counts, G, ploidy, { SampleRange( 0, 4 ) } ) ;
			expect_values( r, {
				{ "all_AA", 1.5 },
				{ "all_AB", 1.3 },
				{ "all_BB", 1.1 },
				{ "all_NULL", 0.1 },
				{ "all_total", 4 },
				{ "all_A", 0 },
				{ "all_B", 0 },
			} ) ;
			// f = (1.3 + 2.2) / (2 x 3.9)
			expect_value( r, "all_maf", 3.5 / 7.8 ) ;
			EXPECT_NEAR( r.values.at( "all_maf" ), 0.448718, 5e-7 ) ;
			// Only mass in the wrong place makes the two conditional columns.
			EXPECT_EQ( r.order, ( std::vector< std::string >{
				"all_total", "all_A", "all_B", "all_AA", "all_AB", "all_BB", "all_NULL", "all_maf"
			} ) ) ;
		}
		{
			// The last sample not included: it counts 1 towards _NULL.
			Reported const r = run( counts, G, ploidy, { SampleRange( 0, 3 ) } ) ;
			expect_values( r, {
				{ "all_NULL", 1.0 },
				{ "all_total", 4 },
				{ "all_AA", 1.0 },
				{ "all_maf", 0.5 },
			} ) ;
		}
	}

	TEST( GenotypeCounts, PloidyDecidesWhereMassIsCounted ) {
		// A male on X (ploidy 1) holds A in column 0 and B in column 1; a
		// female on Y (0) only adds to _NULL; unknown ploidy (-1) is mass
		// without a place.
		Matrix const G = rows( {
			{ 0, 1, 0 },       // male, B
			{ 0.25, 0.5, 0.25 }, // female
			{ 0.1, 0.2, 0.7 }, // male with mass in column 2
			{ 0.3, 0.3, 0.3 }, // ploidy 0
			{ 0.2, 0.3, 0.4 }, // ploidy unknown
		} ) ;
		Vector const ploidy = ploidies( { 1, 2, 1, 0, -1 } ) ;
		core::GenotypeCountComputation counts( "set", { SampleRange( 0, 5 ) } ) ;
		Reported const r = run( counts, G, ploidy, { SampleRange( 0, 5 ) } ) ;
		expect_values( r, {
			{ "set_A", 0.1 },
			{ "set_B", 1.2 },
			{ "set_AA", 0.25 },
			{ "set_AB", 0.5 },
			{ "set_BB", 0.25 },
			{ "set_incorrectly_coded", 0.7 },
			{ "set_missing_ploidy", 0.9 },
			{ "set_NULL", 0.1 + 0.1 },
		} ) ;
		// f = (1.2 + 0.5 + 0.5) / (0.1 + 1.2 + 2 x 1) = 2.2 / 3.3: folded.
		expect_value( r, "set_maf", 1.0 - 2.2 / 3.3 ) ;
	}

	TEST( GenotypeCounts, MinorAlleleFrequencyFoldsAndCanBeMissing ) {
		core::GenotypeCountComputation counts( "x", { SampleRange( 0, 2 ) } ) ;
		struct Case { Matrix G ; std::vector< double > ploidy ; SampleRanges included ; double maf ; } ;
		std::vector< Case > const cases = {
			{ rows( { { 0, 1, 0 }, { 0, 1, 0 } } ), { 2, 2 }, { SampleRange( 0, 2 ) }, 0.5 },
			{ rows( { { 0, 0.4, 0.6 }, { 0, 0.4, 0.6 } } ), { 2, 2 }, { SampleRange( 0, 2 ) }, 0.2 },
			// No called allele: 0/0.
			{ rows( { { 0, 1, 0 }, { 0, 1, 0 } } ), { 2, 2 }, {}, NaN },
			{ rows( { { 0, 1, 0 }, { 0, 1, 0 } } ), { -1, -1 }, { SampleRange( 0, 2 ) }, NaN },
		} ;
		for( Case const& c: cases ) {
			Reported const r = run( counts, c.G, ploidies( c.ploidy ), c.included ) ;
			expect_value( r, "x_maf", c.maf ) ;
		}
		// With no included sample every count is 0 and _NULL is the set's size.
		Reported const r = run( counts, rows( { { 0, 1, 0 }, { 0, 1, 0 } } ), ploidies( { 2, 2 } ), {} ) ;
		expect_value( r, "x_AB", 0 ) ;
		expect_value( r, "x_NULL", 2 ) ;
	}

	TEST( GenotypeCounts, NullIsEachSamplesOwnMissingMass ) {
		// A row summing to more than 1 is taken divided by its sum: it
		// misses nothing and cancels no other sample's missing mass, and the
		// columns add up to the set's size. The same through the sums of
		// diploid samples and through the sums by ploidy (a haploid sample
		// outside the set's included samples sends the computation there
		// only when it is in the set: sample 4).
		struct Case {
			char const* name ;
			Matrix G ;
			SampleRanges included ;
			double AA, AB, BB, null ;
		} ;
		double const third = 1.0 / 3 ;
		std::vector< Case > const cases = {
			{ "two rows of 1.01 beside a sample without genotype", rows( { { 0.01, 0.5, 0.5 }, { 0.01, 0.5, 0.5 }, { 0, 0, 0 }, { 1, 0, 0 } } ),
				{ SampleRange( 0, 4 ) }, 1 + 0.02 / 1.01, 1 / 1.01, 1 / 1.01, 1 },
			{ "rows of 1.01 beside a sample not included", rows( { { 0.01, 0.5, 0.5 }, { 0.01, 0.5, 0.5 }, { 0, 1, 0 }, { 1, 0, 0 } } ),
				{ SampleRange( 0, 2 ), SampleRange( 3, 4 ) }, 1 + 0.02 / 1.01, 1 / 1.01, 1 / 1.01, 1 },
			{ "a row of 1.02 beside one of 0.98", rows( { { 0.02, 0, 1 }, { 0.98, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ),
				{ SampleRange( 0, 4 ) }, 0.02 / 1.02 + 0.98, 1, 1 + 1 / 1.02, 0.02 },
			{ "rows of thirds", rows( { { third, third, third }, { 0.333, 0.333, 0.333 }, { 0.334, 0.333, 0.334 }, { 0, 0, 1 } } ),
				{ SampleRange( 0, 4 ) }, third + 0.333 + 0.334 / 1.001, third + 0.333 + 0.333 / 1.001, 1 + third + 0.333 + 0.334 / 1.001, 0.001 },
			{ "no sample included", rows( { { 0.01, 0.5, 0.5 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } } ), {}, 0, 0, 0, 4 },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			for( double const fifth: { 2.0, 1.0 } ) {
				SCOPED_TRACE( fifth == 2.0 ? "all diploid" : "by ploidy" ) ;
				Matrix G( 5, 3 ) ;
				G << c.G, Matrix::Zero( 1, 3 ) ;
				G( 4, 1 ) = 1 ;
				SampleRanges included = c.included ;
				included.push_back( SampleRange( 4, 5 ) ) ;
				core::GenotypeCountComputation counts( "set", { SampleRange( 0, fifth == 2.0 ? 4 : 5 ) } ) ;
				Reported const r = run( counts, G, ploidies( { 2, 2, 2, 2, fifth } ), included ) ;
				expect_values( r, { { "set_AA", c.AA }, { "set_AB", c.AB }, { "set_BB", c.BB }, { "set_NULL", c.null } } ) ;
				double const total = r.values.at( "set_AA" ) + r.values.at( "set_AB" ) + r.values.at( "set_BB" ) + r.values.at( "set_NULL" ) ;
				EXPECT_NEAR( total + r.values.at( "set_A" ) + r.values.at( "set_B" ), r.values.at( "set_total" ), 1e-12 ) ;
				EXPECT_GE( r.values.at( "set_NULL" ), 0.0 ) ;
			}
		}
	}

	TEST( GenotypeCounts, OnlyTheSetsSamplesCount ) {
		// The set holds samples 1-2 and 4; samples 0-3 are included.
		Matrix const G = rows( { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0.5, 0.5 }, { 1, 0, 0 }, { 0, 0, 1 } } ) ;
		core::GenotypeCountComputation counts( "cohort_2", { SampleRange( 1, 3 ), SampleRange( 4, 5 ) } ) ;
		Reported const r = run( counts, G, ploidies( { 2, 2, 2, 2, 2 } ), { SampleRange( 0, 4 ) } ) ;
		expect_values( r, {
			{ "cohort_2_total", 3 },
			{ "cohort_2_AA", 0 },
			{ "cohort_2_AB", 1.5 },
			{ "cohort_2_BB", 0.5 },
			{ "cohort_2_NULL", 1 },
		} ) ;
	}

	TEST( InfoMeasures, ColumnsDeclaredAndSummary ) {
		core::InfoMeasureComputation info( "cases", { SampleRange( 0, 4 ) } ) ;
		EXPECT_EQ( declared( info ), ( std::vector< std::string >{ "cases_info", "cases_impute_info" } ) ) ;
		EXPECT_EQ( info.get_summary( "" ), "InfoMeasureComputation( cases )" ) ;
	}

	TEST( InfoMeasures, TableOfCases ) {
		struct Case {
			char const* name ;
			Matrix G ;
			std::vector< double > ploidy ;
			SampleRanges included ;
			double info ;
			double impute_info ;
		} ;
		// Two uncertain diploid samples: f = f2 = (0.9 + 1.0) / 4; per sample
		// (0.3, 0.5, 0.2): mean 0.9, variance 1.3 - 0.81 = 0.49, and
		// (0.4, 0.2, 0.4): mean 1.0, variance 1.8 - 1 = 0.8.
		double const f = ( 0.9 + 1.0 ) / 4 ;
		double const uncertain = 1 - ( 0.49 + 0.8 ) / ( 2 * f * ( 1 - f ) ) / 2 ;
		std::vector< Case > const cases = {
			{ "certain genotypes", rows( { { 0, 1, 0 }, { 1, 0, 0 } } ), { 2, 2 }, { SampleRange( 0, 2 ) }, 1.0, 1.0 },
			{ "one sample of (0.25, 0.5, 0.25)", rows( { { 0.25, 0.5, 0.25 } } ), { 2 }, { SampleRange( 0, 1 ) }, 0.0, 0.0 },
			{ "two uncertain samples", rows( { { 0.3, 0.5, 0.2 }, { 0.4, 0.2, 0.4 } } ), { 2, 2 }, { SampleRange( 0, 2 ) }, uncertain, uncertain },
			// No called genotype is no information, not certain genotypes.
			{ "no included sample", rows( { { 0.3, 0.5, 0.2 } } ), { 2 }, {}, NaN, NaN },
			{ "all homozygous AA", rows( { { 1, 0, 0 }, { 1, 0, 0 } } ), { 2, 2 }, { SampleRange( 0, 2 ) }, NaN, NaN },
			// No haploid or diploid sample: f is 0/0, so _info is NaN while
			// _impute_info counts every sample as diploid.
			{ "ploidy unknown", rows( { { 0, 1, 0 }, { 1, 0, 0 } } ), { -1, -1 }, { SampleRange( 0, 2 ) }, NaN, 1.0 },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			core::InfoMeasureComputation info( "all", { SampleRange( 0, int( c.G.rows() ) ) } ) ;
			Reported const r = run( info, c.G, ploidies( c.ploidy ), c.included ) ;
			expect_value( r, "all_info", c.info ) ;
			expect_value( r, "all_impute_info", c.impute_info ) ;
			EXPECT_EQ( r.order, ( std::vector< std::string >{ "all_info", "all_impute_info" } ) ) ;
		}
	}

	TEST( InfoMeasures, MissingMassIsFilledForInfoButNotForImputeInfo ) {
		// Sample 1 has half its mass missing: for _info it is filled from the
		// diploid frequencies, for _impute_info left out.
		Matrix const G = rows( { { 0.2, 0.6, 0.2 }, { 0, 0, 0.5 }, { 1, 0, 0 } } ) ;
		core::InfoMeasureComputation info( "all", { SampleRange( 0, 3 ) } ) ;
		Reported const r = run( info, G, ploidies( { 2, 2, 2 } ), { SampleRange( 0, 3 ) } ) ;
		// Written out from the definitions.
		double const f = ( 0.6 + 0.4 + 1.0 ) / ( 2 * 2.5 ) ;
		double const f2 = f ;
		auto variance = []( double, double p1, double p2 ) {
			double const mean = p1 + 2 * p2 ;
			return ( p1 + 4 * p2 ) - mean * mean ;
		} ;
		double const m = 0.5 ;
		double const filled = variance( m * ( 1 - f ) * ( 1 - f ), m * 2 * f * ( 1 - f ), 0.5 + m * f * f ) ;
		double const first = variance( 0.2, 0.6, 0.2 ) ;
		double const expected_info = 1 - ( first + filled ) / ( 2 * f * ( 1 - f ) ) / 3 ;
		double const expected_impute_info = 1 - ( first + variance( 0, 0, 0.5 ) ) / ( 2 * f2 * ( 1 - f2 ) ) / 3 ;
		expect_value( r, "all_info", expected_info ) ;
		expect_value( r, "all_impute_info", expected_impute_info ) ;
		EXPECT_GT( std::abs( r.values.at( "all_info" ) - r.values.at( "all_impute_info" ) ), 0.01 ) ;
	}

	TEST( InfoMeasures, HaploidSamplesUseTheHaploidFallback ) {
		// Two males (ploidy 1) and a female: A = 0.5 + 0.5 + (0.6 + 0.4),
		// B = 1 + 1 + 2.
		Matrix const G = rows( { { 0.5, 0.5, 0 }, { 0.5, 0.5, 0 }, { 0.2, 0.6, 0.2 } } ) ;
		core::InfoMeasureComputation info( "all", { SampleRange( 0, 3 ) } ) ;
		Reported const r = run( info, G, ploidies( { 1, 1, 2 } ), { SampleRange( 0, 3 ) } ) ;
		double const f = ( 0.5 + 0.5 + 0.6 + 0.4 ) / ( 1 + 1 + 2 ) ;
		double const haploid_variance = 0.5 - 0.25 ; // levels 0, 1 with weights 0.5, 0.5
		double const diploid_variance = ( 0.6 + 0.8 ) - 1.0 ;
		double const H = -2 * haploid_variance / ( ( 1 - f ) * f ) / 3 ;
		double const D = -diploid_variance / ( 2 * f * ( 1 - f ) ) / 3 ;
		expect_value( r, "all_info", ( D + 1 ) + H ) ;
	}

	TEST( InfoMeasures, VarianceHelpers ) {
		Eigen::Vector3d const levels( 0, 1, 2 ) ;
		Eigen::Vector3d const squared( 0, 1, 4 ) ;
		EXPECT_DOUBLE_EQ( core::impl::compute_variance( levels, squared, Eigen::Vector3d( 0.25, 0.5, 0.25 ) ), 0.5 ) ;
		// Weights not normalised: (1 + 4) - 3^2.
		EXPECT_DOUBLE_EQ( core::impl::compute_variance( levels, squared, Eigen::Vector3d( 0, 1, 1 ) ), -4 ) ;
		Matrix const G = rows( { { 0.25, 0.5, 0.25 }, { 0, 0, 0.5 }, { 1, 0, 0 } } ) ;
		Eigen::VectorXd const weights = ( Eigen::VectorXd( 3 ) << 1, 1, 0.5 ).finished() ;
		// Row 1's missing half goes to the fallback (0, 1, 0): (0, 0.5, 0.5)
		// with variance (0.5 + 2) - 1.5^2 = 0.25; row 2 has weight 0.5 and is
		// left out.
		EXPECT_DOUBLE_EQ( core::impl::compute_sum_of_variances( levels, G, Eigen::Vector3d( 0, 1, 0 ), weights ), 0.5 + 0.25 ) ;
	}
	// ---------------------------------------------------------------------
	// The diploid sums of several sets formed together, against one sample
	// at a time.

	// Rows of every kind the sums meet: certain, uncertain, with missing
	// mass, blanked (all 0), and of very different sizes, so that a sum
	// formed in another order would come out different in its last bits.
	// With over_one, every fifth row sums to a little more than 1 (1.01, or
	// 1.02 for the last), as rounded stored probabilities may.
	Matrix varied_rows( int n, bool over_one = false ) {
		std::mt19937 generator( 17 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		Matrix result( n, 3 ) ;
		for( int i = 0; i < n; ++i ) {
			double const a = uniform( generator ), b = uniform( generator ) * ( 1 - a ) ;
			double scale = ( i % 7 == 3 ) ? 0.5 : ( i % 11 == 5 ) ? 0.0 : ( i % 13 == 1 ) ? 1e-9 : 1.0 ;
			if( over_one && i % 5 == 2 ) {
				scale = ( i + 1 == n ) ? 1.02 : 1.01 ;
			}
			result.row( i ) << scale * a, scale * b, scale * ( 1 - a - b ) ;
		}
		if( over_one && n > 0 ) {
			result.row( n - 1 ) << 0.01, 0.5, 0.51 ;
		}
		return result ;
	}

	// Whether some row sums to more than 1, as the manager finds it.
	bool some_row_over_one( Matrix const& G ) {
		for( Eigen::Index i = 0; i < G.rows(); ++i ) {
			if( ( G( i, 0 ) + G( i, 1 ) ) + G( i, 2 ) > 1.0 ) {
				return true ;
			}
		}
		return false ;
	}

	bool same_bits( double a, double b ) {
		return std::memcmp( &a, &b, sizeof( double ) ) == 0 ;
	}

	void expect_same_sums( core::DiploidSums const& got, core::DiploidSums const& expected ) {
		struct Field { char const* name ; double core::DiploidSums::* member ; } const fields[] = {
			{ "aa", &core::DiploidSums::aa }, { "ab", &core::DiploidSums::ab }, { "bb", &core::DiploidSums::bb },
			{ "total", &core::DiploidSums::total }, { "missing", &core::DiploidSums::missing }, { "mean", &core::DiploidSums::mean },
			{ "variance", &core::DiploidSums::variance }, { "missing_mean", &core::DiploidSums::missing_mean },
			{ "missing_squared", &core::DiploidSums::missing_squared },
		} ;
		for( Field const& field: fields ) {
			EXPECT_TRUE( same_bits( got.*field.member, expected.*field.member ) )
				<< field.name << ": " << got.*field.member << " against " << expected.*field.member ;
		}
	}

	// Every other sample of [begin, end), from begin (step 2), or all of them.
	std::vector< int > sample_list( int begin, int end, int step = 1 ) {
		std::vector< int > result ;
		for( int i = begin; i < end; i += step ) {
			result.push_back( i ) ;
		}
		return result ;
	}

	// Each list's sums, formed two lists at a time, are those of
	// add_diploid_sample() one sample at a time.
	void expect_lists_summed_one_sample_at_a_time( Matrix const& G, bool rows_over_one ) {
		struct Case {
			char const* name ;
			std::vector< std::vector< int > > lists ;
		} ;
		std::vector< Case > const cases = {
			{ "no set", {} },
			{ "one set of odd length", { sample_list( 0, 1001 ) } },
			{ "one empty set", { {} } },
			{ "all, then its even and odd samples", { sample_list( 0, 1001 ), sample_list( 0, 1001, 2 ), sample_list( 1, 1001, 2 ) } },
			{ "sets of very different lengths", { sample_list( 5, 6 ), sample_list( 0, 1001 ), sample_list( 3, 40 ), {}, sample_list( 100, 1001, 3 ) } },
			{ "empty sets between others", { {}, sample_list( 0, 17 ), {}, {}, sample_list( 2, 9 ), {} } },
			{ "two equal sets", { sample_list( 0, 333 ), sample_list( 0, 333 ) } },
			{ "single samples", { { 0 }, { 1000 }, { 500 } } },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			std::vector< std::vector< int > const* > lists ;
			for( auto const& list: c.lists ) {
				lists.push_back( &list ) ;
			}
			// Marked, so that a set left without sums shows.
			core::DiploidSums unset ;
			unset.aa = NaN ;
			std::vector< core::DiploidSums > sums( c.lists.size(), unset ) ;
			core::impl::sum_diploid_samples( G.col( 0 ).data(), G.col( 1 ).data(), G.col( 2 ).data(), lists, false, rows_over_one, sums.data(), nullptr ) ;
			for( std::size_t l = 0; l < c.lists.size(); ++l ) {
				SCOPED_TRACE( "set " + std::to_string( l ) ) ;
				core::DiploidSums expected ;
				for( int const i: c.lists[l] ) {
					core::impl::add_diploid_sample( &expected, G( i, 0 ), G( i, 1 ), G( i, 2 ) ) ;
				}
				expect_same_sums( sums[l], expected ) ;
			}
			// Listing the blanked rows (all 0) and skipping them gives the sums
			// of the lists without them, bit for bit, and counts the others.
			for( bool const skip: { false, true } ) {
				SCOPED_TRACE( skip ? "rows of zeros skipped" : "rows of zeros summed" ) ;
				std::vector< core::DiploidSums > skipped( c.lists.size(), unset ) ;
				std::vector< int > counts( c.lists.size(), -1 ) ;
				core::impl::sum_diploid_samples( G.col( 0 ).data(), G.col( 1 ).data(), G.col( 2 ).data(), lists, skip, rows_over_one, skipped.data(), counts.data() ) ;
				for( std::size_t l = 0; l < c.lists.size(); ++l ) {
					SCOPED_TRACE( "set " + std::to_string( l ) ) ;
					core::DiploidSums expected ;
					int expected_count = 0 ;
					for( int const i: c.lists[l] ) {
						if( skip && G.row( i ).isZero( 0 ) ) {
							continue ;
						}
						core::impl::add_diploid_sample( &expected, G( i, 0 ), G( i, 1 ), G( i, 2 ) ) ;
						++expected_count ;
					}
					expect_same_sums( skipped[l], expected ) ;
					EXPECT_EQ( counts[l], expected_count ) ;
				}
			}
		}
	}

	// On rows that sum to at most 1 by either loop (the one that divides rows
	// by their sums leaves such rows as they are), and on rows some of which
	// sum to more by the loop that divides them.
	TEST( DiploidSums, SetsSummedTogetherMatchOneSampleAtATime ) {
		Matrix const plain = varied_rows( 1001 ) ;
		Matrix const over = varied_rows( 1001, true ) ;
		ASSERT_TRUE( some_row_over_one( over ) ) ;
		struct Case { char const* name ; Matrix const& rows ; bool rows_over_one ; } const cases[] = {
			{ "rows of at most 1, summed as they are", plain, some_row_over_one( plain ) },
			{ "rows of at most 1, divided by their sums", plain, true },
			{ "rows over 1, divided by their sums", over, true },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			expect_lists_summed_one_sample_at_a_time( c.rows, c.rows_over_one ) ;
		}
	}

	TEST( DiploidSums, ComputationsReportTheSameFromTheSums ) {
		// The counts and the information measures of a set, reported from
		// sums formed elsewhere, are those they report from the genotypes
		// when every sample is diploid: bit for bit, NaN where NaN, rows
		// summing to more than 1 among them or not.
		for( bool const over_one: { false, true } ) {
			SCOPED_TRACE( over_one ? "rows over 1" : "rows of at most 1" ) ;
			Matrix const G = varied_rows( 301, over_one ) ;
			Vector const ploidy = Vector::Constant( 301, 2.0 ) ;
			SampleRanges const set = { SampleRange( 0, 40 ), SampleRange( 41, 42 ), SampleRange( 60, 301 ) } ;
			struct Case {
				char const* name ;
				SampleRanges included ;
			} ;
			std::vector< Case > const cases = {
				{ "every sample included", { SampleRange( 0, 301 ) } },
				{ "some left out", { SampleRange( 1, 30 ), SampleRange( 35, 250 ) } },
				{ "none of the set's samples", { SampleRange( 40, 41 ), SampleRange( 50, 60 ) } },
				{ "no sample at all", {} },
			} ;
			for( Case const& c: cases ) {
				SCOPED_TRACE( c.name ) ;
				core::GenotypeCountComputation counts( "set", set ) ;
				core::InfoMeasureComputation info( "set", set ) ;
				std::vector< core::PerSampleSetComputation* > const computations = { &counts, &info } ;
				for( core::PerSampleSetComputation* computation: computations ) {
					Reported const general = run( *computation, G, ploidy, c.included ) ;
					std::vector< std::vector< int > const* > const lists = { &computation->select_samples( c.included ) } ;
					core::DiploidSums sums ;
					core::impl::sum_diploid_samples( G.col( 0 ).data(), G.col( 1 ).data(), G.col( 2 ).data(), lists, false, true, &sums, nullptr ) ;
					Reported from_sums ;
					( *computation )( int( lists[0]->size() ), sums, [&from_sums]( std::string const& name, ruzerev::VariantEntry const& value ) {
						from_sums.values[ name ] = value.as< double >() ;
						from_sums.order.push_back( name ) ;
					} ) ;
					EXPECT_EQ( from_sums.order, general.order ) ;
					for( auto const& value: general.values ) {
						ASSERT_TRUE( from_sums.values.count( value.first ) ) << value.first ;
						double const got = from_sums.values.at( value.first ) ;
						EXPECT_TRUE( same_bits( got, value.second ) || ( std::isnan( got ) && std::isnan( value.second ) ) )
							<< value.first << ": " << got << " against " << value.second ;
					}
				}
			}
		}
	}
}
