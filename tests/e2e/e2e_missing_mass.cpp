// The genotype counts' missing mass (_NULL) and the values computed over no
// samples, in whole runs of the classic summaries, a classic test and the
// likelihood-based test: each sample's own missing mass is counted, so
// probabilities that sum to a little more than 1 (as rounded imputation
// output does) cancel no other sample's missing genotype, and a frequency
// over no genotypes is NA.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"

namespace {
	using testing_support::Result ;
	typedef std::map< std::string, std::map< std::string, double > > Numbers ;

	// Two cohorts of 120 samples each; cc alternates 0 and 1 from a control.
	int const cohort_size = 120 ;
	int const samples = 2 * cohort_size ;

	std::string sample_file( char const* prefix ) {
		std::string text = "ID_1 ID_2 missing cc\n0 0 0 B\n" ;
		for( int i = 0; i < cohort_size; ++i ) {
			std::string const name = prefix + std::to_string( i ) ;
			text += name + " " + name + " 0 " + std::to_string( i % 2 ) + "\n" ;
		}
		return text ;
	}

	// One variant: its rows over both cohorts (each "AA AB BB" as written),
	// the missing mass they hold (the samples without a genotype and the
	// amounts by which rows fall short of 1), and whether it has genotypes
	// among all samples, cases and controls.
	struct Variant {
		std::string id ;
		std::vector< std::string > rows ;
		double null ;
		int absent ;
		bool any, any_case, any_control ;
	} ;

	char const* const none = "0 0 0" ;

	// A sample's row of three-decimal probabilities, as imputation writes
	// them: thousandths that sum to 999, 1000 or 1001.
	std::string three_decimals( int i, int* short_by ) {
		int const a = ( i * 97 ) % 700 ;
		int const b = ( i * 53 ) % ( 999 - a ) ;
		int const excess = i % 3 - 1 ;
		int const c = 1000 - a - b + excess ;
		*short_by = ( excess < 0 ) ? -excess : 0 ;
		char buffer[64] ;
		std::snprintf( buffer, sizeof buffer, "%.3f %.3f %.3f", a / 1000.0, b / 1000.0, c / 1000.0 ) ;
		return buffer ;
	}

	std::vector< Variant > variants() {
		std::vector< Variant > result ;
		// The tester's case: two samples without a genotype (a case in
		// cohort 1, a control in cohort 2) among rows of 1.01, whose excess
		// (2.38) the difference of the samples and the sums took to cancel
		// them (_NULL 0).
		{
			Variant v = { "over", std::vector< std::string >( samples, "0.01 0.5 0.5" ), 2, 2, true, true, true } ;
			v.rows[3] = v.rows[ cohort_size + 10 ] = none ;
			result.push_back( v ) ;
		}
		// Three-decimal rows, a third of them 0.001 short of 1 and a third
		// 0.001 over, and two samples without a genotype.
		{
			Variant v = { "imputed", {}, 2, 2, true, true, true } ;
			int thousandths = 0 ;
			for( int i = 0; i < samples; ++i ) {
				int short_by = 0 ;
				v.rows.push_back( three_decimals( i, &short_by ) ) ;
				if( i != 5 && i != 6 ) {
					thousandths += short_by ;
				}
			}
			v.rows[5] = v.rows[6] = none ;
			v.null += thousandths / 1000.0 ;
			result.push_back( v ) ;
		}
		// Rows that sum to 1 written out, but to 1 + 2^-52 in binary: they
		// miss nothing (summed as 1 less each row, 240 of them gave -5e-14).
		result.push_back( { "binary_over", std::vector< std::string >( samples, "0.329 0.561 0.110" ), 0, 0, true, true, true } ) ;
		// Rows of 0.9: a tenth of every sample missing, as before.
		result.push_back( { "under", std::vector< std::string >( samples, "0.1 0.4 0.4" ), samples / 10.0, 0, true, true, true } ) ;
		// No genotype at all.
		result.push_back( { "no_genotypes", std::vector< std::string >( samples, none ), double( samples ), samples, false, false, false } ) ;
		// No genotype among the cases.
		{
			Variant v = { "no_case_genotypes", std::vector< std::string >( samples, "0 1 0" ), samples / 2.0, samples / 2, true, false, true } ;
			for( int i = 1; i < samples; i += 2 ) {
				v.rows[ std::size_t( i ) ] = none ;
			}
			result.push_back( v ) ;
		}
		return result ;
	}

	std::string gen_file( int cohort ) {
		std::string text ;
		int position = 100 ;
		for( Variant const& v: variants() ) {
			text += "1 " + v.id + " " + v.id + " " + std::to_string( position ) + " A G" ;
			position += 100 ;
			for( int i = cohort * cohort_size; i < ( cohort + 1 ) * cohort_size; ++i ) {
				text += " " + v.rows[ std::size_t( i ) ] ;
			}
			text += "\n" ;
		}
		return text ;
	}

	Numbers run_for_numbers( std::vector< std::string > const& arguments, std::vector< std::string > const& columns ) {
		TempDir dir ;
		dir.write( "g1.gen", gen_file( 0 ) ) ;
		dir.write( "g2.gen", gen_file( 1 ) ) ;
		dir.write( "s1.sample", sample_file( "a" ) ) ;
		dir.write( "s2.sample", sample_file( "b" ) ) ;
		std::vector< std::string > all = { "-data", "g1.gen", "s1.sample", "g2.gen", "s2.sample", "-odb", "r.db" } ;
		all.insert( all.end(), arguments.begin(), arguments.end() ) ;
		Result const result = testing_support::run_taliven( dir, all, "", true ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		return testing_support::analysis_numbers( dir.path( "r.db" ), columns ) ;
	}

	std::vector< std::string > count_columns( std::vector< std::string > const& groups, bool with_total ) {
		std::vector< std::string > result ;
		for( std::string const& group: groups ) {
			for( char const* column: { "_AA", "_AB", "_BB", "_NULL", "_maf", "_total" } ) {
				if( with_total || std::string( column ) != "_total" ) {
					result.push_back( group + column ) ;
				}
			}
		}
		return result ;
	}
}

// Under each method every group's counts and missing mass add up to its
// samples, the missing mass is each sample's own (never below the samples
// without a genotype, never negative), and a frequency over no genotypes is
// NA, not 0.
TEST( MissingMass, EachSamplesOwnMissingMassIsCounted ) {
	struct Method {
		char const* name ;
		std::vector< std::string > arguments ;
		// The groups reported, with the number of samples each holds when
		// no _total column says it (classic per-cohort columns).
		std::vector< std::string > groups ;
		bool binary, newml ;
	} const methods[] = {
		{ "summaries", { "-summary_stats_only" }, { "all", "cohort_1", "cohort_2" }, false, false },
		{ "ml", { "-pheno", "cc", "-frequentist", "1", "-method", "ml" }, { "all", "cases", "controls", "cohort_1", "cohort_2" }, true, false },
		{ "newml", { "-pheno", "cc", "-frequentist", "1", "-method", "newml" }, { "all", "cases", "controls", "cohort_1", "cohort_2" }, true, true },
	} ;
	for( Method const& method: methods ) {
		SCOPED_TRACE( method.name ) ;
		std::vector< std::string > columns = count_columns( { "all", "cases", "controls" }, true ) ;
		if( !method.binary ) {
			columns = count_columns( { "all" }, true ) ;
		}
		for( std::string const& column: count_columns( { "cohort_1", "cohort_2" }, method.newml ) ) {
			// The classic cohort columns have no _maf.
			if( method.newml || column.find( "_maf" ) == std::string::npos ) {
				columns.push_back( column ) ;
			}
		}
		if( !method.newml ) {
			columns.push_back( "missing_data_proportion" ) ;
		}
		Numbers const numbers = run_for_numbers( method.arguments, columns ) ;
		for( Variant const& v: variants() ) {
			SCOPED_TRACE( v.id ) ;
			ASSERT_EQ( numbers.count( v.id ), 1u ) ;
			std::map< std::string, double > const& row = numbers.at( v.id ) ;
			EXPECT_NEAR( row.at( "all_NULL" ), v.null, 1e-9 ) ;
			EXPECT_GE( row.at( "all_NULL" ), v.absent ) ;
			EXPECT_NEAR( row.at( "cohort_1_NULL" ) + row.at( "cohort_2_NULL" ), row.at( "all_NULL" ), 1e-9 ) ;
			for( std::string const& group: method.groups ) {
				SCOPED_TRACE( group ) ;
				if( group.compare( 0, 7, "cohort_" ) == 0 && !method.newml ) {
					// The classic cohort columns: 120 samples each.
					double const sum = row.at( group + "_AA" ) + row.at( group + "_AB" ) + row.at( group + "_BB" ) + row.at( group + "_NULL" ) ;
					EXPECT_NEAR( sum, cohort_size, 1e-9 ) ;
					continue ;
				}
				double const total = row.at( group + "_total" ) ;
				EXPECT_EQ( total, ( group == "all" ) ? samples : samples / 2 ) ;
				double const null = row.at( group + "_NULL" ) ;
				EXPECT_GE( null, 0.0 ) ;
				EXPECT_NEAR( row.at( group + "_AA" ) + row.at( group + "_AB" ) + row.at( group + "_BB" ) + null, total, 1e-9 ) ;
				bool const has_genotypes = ( group == "cases" ) ? v.any_case : ( group == "controls" ) ? v.any_control : v.any ;
				EXPECT_EQ( std::isnan( row.at( group + "_maf" ) ), !has_genotypes ) << row.at( group + "_maf" ) ;
			}
			if( !method.newml ) {
				EXPECT_NEAR( row.at( "missing_data_proportion" ), v.null / samples, 1e-9 ) ;
			}
		}
	}
}

// Where every sample's probabilities sum to 1 or more (or it has no
// genotype), the classic summaries are those of the same rows divided by
// their sums (-renorm): counts, missing mass, frequency, information and the
// Hardy-Weinberg test of the counts.
TEST( MissingMass, RowsOverOneCountAsTheirRenormalisedRows ) {
	std::vector< std::string > const columns = {
		"all_AA", "all_AB", "all_BB", "all_NULL", "all_maf", "missing_data_proportion", "info", "cohort_1_hwe", "cohort_2_hwe",
		"cohort_1_NULL", "cohort_2_NULL"
	} ;
	Numbers const plain = run_for_numbers( { "-summary_stats_only", "-hwe" }, columns ) ;
	Numbers const renormalised = run_for_numbers( { "-summary_stats_only", "-hwe", "-renorm" }, columns ) ;
	for( std::string const id: { "over", "binary_over", "no_genotypes", "no_case_genotypes" } ) {
		SCOPED_TRACE( id ) ;
		for( std::string const& column: columns ) {
			double const a = plain.at( id ).at( column ), b = renormalised.at( id ).at( column ) ;
			if( std::isnan( b ) ) {
				EXPECT_TRUE( std::isnan( a ) ) << column << " = " << a ;
			} else {
				EXPECT_NEAR( a, b, 1e-12 ) << column ;
			}
		}
	}
	// The rows of 1.01 beside two samples without a genotype.
	EXPECT_EQ( plain.at( "over" ).at( "all_NULL" ), 2.0 ) ;
	EXPECT_NEAR( plain.at( "over" ).at( "all_AA" ), 238 * 0.01 / 1.01, 1e-9 ) ;
}
