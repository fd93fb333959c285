// Runs under -method newml -stratify_on on data made here: samples without a
// value of the stratifying covariate cannot enter the fit, and are left out
// of everything else too, so that a run on the whole files is the run on the
// files without those samples; and a stratum in which the variant has one
// genotype gives no estimate, standard error or Wald p-value rather than
// zeros.

#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"

using namespace testing_support ;

namespace {
	std::size_t const samples = 200 ;

	bool is_case( std::size_t i ) { return ( 13 * i + 5 ) % 17 < 8 ; }
	// Every tenth sample (from the fourth) has no batch.
	bool has_batch( std::size_t i ) { return i % 10 != 3 ; }
	std::string batch( std::size_t i ) { return !has_batch( i ) ? "NA" : ( ( 7 * i ) % 3 ? "a" : "b" ) ; }

	// rs1 varies in both batches; rs2 is AA throughout batch b.
	int call( std::size_t variant, std::size_t i ) {
		if( variant == 1 ) {
			return int( ( 7 * i + i / 5 ) % 3 ) ;
		}
		return ( batch( i ) == "b" ) ? 0 : int( ( 5 * i + 1 ) % 3 ) ;
	}

	// The files of every sample, or of those with a batch.
	std::pair< std::string, std::string > files( bool only_with_batch ) {
		auto const keep = [only_with_batch]( std::size_t i ) { return !only_with_batch || has_batch( i ) ; } ;
		std::string gen ;
		for( std::size_t v = 1; v <= 2; ++v ) {
			std::vector< Probabilities > row ;
			for( std::size_t i = 0; i < samples; ++i ) {
				if( keep( i ) ) {
					row.push_back( call_probabilities( call( v, i ) ) ) ;
				}
			}
			gen += gen_line( VariantId{ "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 * v ) }, row ) ;
		}
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples; ++i ) {
			if( keep( i ) ) {
				rows.push_back( { "s" + std::to_string( i ), std::to_string( 30 + ( 37 * i ) % 41 ) + " " + batch( i ) + " " + ( is_case( i ) ? "1" : "0" ) } ) ;
			}
		}
		return { gen, sample_file( "age batch cc", "C D B", rows ) } ;
	}

	struct Analysis {
		TempDir dir ;
		Result result ;
		CsvTable table ;
		std::string results ;

		explicit Analysis( std::pair< std::string, std::string > const& data, std::vector< std::string > const& options = {} ) {
			dir.write( "g.gen", data.first ) ;
			dir.write( "s.sample", data.second ) ;
			std::vector< std::string > arguments = {
				"-data", "g.gen", "s.sample", "-pheno", "cc", "-method", "newml", "-cov_names", "age",
				"-stratify_on", "batch", "-lower_sample_limit", "20", "-o", "out.csv"
			} ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			result = run_taliven( dir, arguments ) ;
			for( std::string const& row: result_rows( read_file( dir.path( "out.csv" ) ) ) ) {
				results += row + "\n" ;
			}
			table = read_csv_table( results ) ;
		}
	} ;

	// The results without the columns of times, which change from run to run.
	std::string without_times( CsvTable const& table ) {
		std::string text ;
		for( CsvTable::Row const& row: table.rows ) {
			for( std::string const& column: table.columns ) {
				if( column.find( "_fit_time" ) == std::string::npos ) {
					text += column + "=" + row.at( column ) + " " ;
				}
			}
			text += "\n" ;
		}
		return text ;
	}
}

TEST( Strata, SamplesWithoutAStratumAreLeftOutOfTheCountsAsOfTheFit ) {
	for( char const* model: { "1", "2" } ) {
		SCOPED_TRACE( model ) ;
		Analysis const whole( files( false ), { "-frequentist", model } ) ;
		Analysis const stratified( files( true ), { "-frequentist", model } ) ;
		ASSERT_EQ( whole.result.status, 0 ) << whole.result.out << whole.result.err ;
		ASSERT_EQ( stratified.result.status, 0 ) << stratified.result.out << stratified.result.err ;
		ASSERT_EQ( whole.table.rows.size(), 2u ) ;
		EXPECT_EQ( whole.table.rows[0].at( "all_total" ), "180" ) ;
		EXPECT_EQ( without_times( whole.table ), without_times( stratified.table ) ) ;
		// The log's sample sets count the samples analysed.
		for( char const* line: { " - all: (180 samples).\n", " - batch=a: (120 samples).\n", " - batch=b: (60 samples).\n" } ) {
			EXPECT_NE( whole.result.out.find( line ), std::string::npos ) << line << whole.result.out ;
		}
	}
}

// rs2 has one genotype in batch b: that stratum's effect has no estimate, and
// the covariance, which fails the check that it inverts the information, gives
// no standard error or Wald p-value for the other one either (not 0).
TEST( Strata, AStratumWhereTheVariantHasOneGenotypeGivesNoEstimateAndNoStandardErrors ) {
	Analysis const run( files( false ), { "-frequentist", "1" } ) ;
	ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
	CsvTable::Row const* rs1 = run.table.find( "rsid", "rs1" ) ;
	CsvTable::Row const* rs2 = run.table.find( "rsid", "rs2" ) ;
	ASSERT_TRUE( rs1 && rs2 ) ;
	EXPECT_EQ( rs1->at( "comment" ), "NA" ) ;
	EXPECT_EQ( rs2->at( "comment" ), "frequentist_add:information_matrix_is_near_singular" ) ;
	for( std::string const& column: run.table.columns ) {
		SCOPED_TRACE( column ) ;
		if( column.find( "_se_" ) != std::string::npos || column.find( "_wald_pvalue_" ) != std::string::npos
			|| column.find( "_cov_" ) != std::string::npos || column.find( "_lrt_pvalue" ) != std::string::npos ) {
			EXPECT_NE( rs1->at( column ), "NA" ) ;
			EXPECT_EQ( rs2->at( column ), "NA" ) ;
		}
		if( column.find( "_beta_" ) != std::string::npos ) {
			bool const stratum_b = column.find( "batch=b" ) != std::string::npos ;
			EXPECT_EQ( rs2->at( column ) == "NA", stratum_b ) << rs2->at( column ) ;
		}
	}
}
