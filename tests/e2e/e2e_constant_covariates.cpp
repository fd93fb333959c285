// A continuous covariate with one value over the samples analysed cannot be
// told from the intercept: every method leaves it out, with the same results
// as a run without it, and the run says so once, naming it.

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

	// flat is 2.5 wherever cc is present, and varies where cc is missing
	// (every twentieth sample), so that only the samples analysed decide;
	// still is 2.5 for every sample, qt present for every sample.
	std::string sample_text() {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples; ++i ) {
			bool const analysed = ( i % 20 != 7 ) ;
			std::string const flat = analysed ? "2.5" : std::to_string( i ) ;
			std::string const cc = analysed ? ( ( 13 * i + 5 ) % 17 < 8 ? "1" : "0" ) : "NA" ;
			double const qt = 1.0 + 0.25 * double( ( 11 * i ) % 13 ) - 0.1 * double( i % 3 ) ;
			rows.push_back( { "s" + std::to_string( i ), std::to_string( 30 + ( 37 * i ) % 41 ) + " " + flat + " 2.5 " + cc + " " + std::to_string( qt ) } ) ;
		}
		return sample_file( "age flat still cc qt", "C C C B P", rows ) ;
	}

	std::string gen_text() {
		std::string result ;
		for( std::size_t v = 1; v <= 3; ++v ) {
			std::vector< Probabilities > row ;
			for( std::size_t i = 0; i < samples; ++i ) {
				row.push_back( call_probabilities( int( ( i * ( v + 2 ) + v + i / 3 ) % 3 ) ) ) ;
			}
			result += gen_line( VariantId{ "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 * v ) }, row ) ;
		}
		return result ;
	}

	struct Analysis {
		TempDir dir ;
		Result result ;
		std::string results ;

		explicit Analysis( std::vector< std::string > const& options ) {
			dir.write( "g.gen", gen_text() ) ;
			dir.write( "s.sample", sample_text() ) ;
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-frequentist", "1", "-o", "out.csv", "-log", "run.log" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			result = run_taliven( dir, arguments ) ;
			CsvTable const table = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
			for( CsvTable::Row const& row: table.rows ) {
				for( std::string const& column: table.columns ) {
					if( column.find( "_fit_time" ) == std::string::npos ) {
						results += column + "=" + row.at( column ) + " " ;
					}
				}
				results += "\n" ;
			}
		}
	} ;

	std::size_t occurrences( std::string const& text, std::string const& piece ) {
		std::size_t count = 0 ;
		for( std::size_t at = text.find( piece ); at != std::string::npos; at = text.find( piece, at + 1 ) ) {
			++count ;
		}
		return count ;
	}
}

TEST( ConstantCovariates, AreLeftOutUnderEveryMethodAndNamedOnce ) {
	struct Case {
		std::vector< std::string > options ;
		std::string covariate ;
		std::string analysed ;
	} ;
	std::vector< Case > const cases = {
		{ { "-pheno", "cc", "-method", "expected" }, "flat", "190" },
		{ { "-pheno", "cc", "-method", "threshold" }, "flat", "190" },
		{ { "-pheno", "cc", "-method", "ml" }, "flat", "190" },
		{ { "-pheno", "cc", "-method", "em" }, "flat", "190" },
		{ { "-pheno", "cc", "-method", "score" }, "flat", "190" },
		{ { "-pheno", "cc", "-method", "newml" }, "flat", "190" },
		{ { "-pheno", "qt", "-method", "expected" }, "still", "200" },
		{ { "-pheno", "qt", "-method", "em" }, "still", "200" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.options[1] + " " + c.options[3] ) ;
		std::string const message = "The covariate \"" + c.covariate + "\" has one value over the " + c.analysed + " samples analysed"
			" (those with the phenotype and every covariate present), so it cannot be told from the intercept:"
			" it is left out of the analysis." ;
		std::vector< std::string > with_it = c.options ;
		with_it.insert( with_it.end(), { "-cov_names", "age", c.covariate } ) ;
		std::vector< std::string > without = c.options ;
		without.insert( without.end(), { "-cov_names", "age" } ) ;
		Analysis const a( with_it ) ;
		Analysis const b( without ) ;
		ASSERT_EQ( a.result.status, 0 ) << a.result.out << a.result.err ;
		ASSERT_EQ( b.result.status, 0 ) << b.result.out << b.result.err ;
		EXPECT_EQ( a.results, b.results ) ;
		EXPECT_EQ( occurrences( a.result.out, message ), 1u ) << a.result.out ;
		EXPECT_EQ( occurrences( read_file( a.dir.path( "run.log" ) ), message ), 1u ) ;
		// The model printed is the one fitted.
		EXPECT_EQ( occurrences( a.result.out, " + " + c.covariate ), 0u ) << a.result.out ;
		EXPECT_EQ( occurrences( b.result.out, "has one value" ), 0u ) ;
	}
}

// Where the samples without cc are analysed (qt is present for all), flat has
// more than one value, and stays.
TEST( ConstantCovariates, ACovariateWithTwoValuesAmongTheSamplesAnalysedStays ) {
	Analysis const all( { "-pheno", "qt", "-method", "expected", "-cov_names", "age", "flat" } ) ;
	ASSERT_EQ( all.result.status, 0 ) << all.result.out << all.result.err ;
	EXPECT_EQ( occurrences( all.result.out, "\"flat\"" ), 0u ) << all.result.out ;
	EXPECT_NE( all.result.out.find( " + flat" ), std::string::npos ) << all.result.out ;
}
