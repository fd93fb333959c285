#ifndef CORE_TESTS_CLASSIC_TEST_SUPPORT_HPP
#define CORE_TESTS_CLASSIC_TEST_SUPPORT_HPP

// A classic test built on an analysis context whose sample files are given as
// text, with a record sized as the context's chunk buffer sizes it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ridar/Error.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "core/PerSnpData.hpp"
#include "core/context.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "test_context_support.hpp"
#include "DeliveredValues.hpp"
#include "TextFiles.hpp"

namespace classic_testing {
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	// A file or folder of the tests' data.
	inline std::string test_data( std::string const& name ) {
		return std::string( TALIVEN_TEST_DATA_DIR ) + "/" + name ;
	}

	inline double relative_difference( double actual, double expected ) {
		return std::fabs( actual - expected ) / std::max( std::fabs( expected ), 1e-300 ) ;
	}

	// One row of a reference table of fits: variant, phenotype, covariates,
	// test and model, then the statistic (the missing-data tables) or the
	// result word, "ok" or why the fit failed (the fixed-genotype table),
	// then, for a fitted row, the p-value and the (beta, se) pairs.
	struct FitReferenceRow {
		std::size_t variant = 0 ;
		std::string phenotype ;
		std::string covariates ;
		// "ml", "em", "score", "expected" or "threshold".
		std::string test ;
		int model = 0 ;
		// Empty in the tables that give the statistic.
		std::string result ;
		double statistic = NaN ;
		double pvalue = NaN ;
		std::vector< double > betas ;
		std::vector< double > ses ;
	} ;

	enum class ReferenceLayout { result_word, statistic } ;

	inline std::vector< FitReferenceRow > read_fit_reference( std::string const& path, ReferenceLayout layout ) {
		std::vector< FitReferenceRow > result ;
		for( std::string const& line: testing_support::data_lines( test_data( path ) ) ) {
			std::istringstream fields( line ) ;
			FitReferenceRow row ;
			fields >> row.variant >> row.phenotype >> row.covariates >> row.test >> row.model ;
			if( layout == ReferenceLayout::statistic ) {
				fields >> row.statistic ;
			} else {
				fields >> row.result ;
			}
			if( layout == ReferenceLayout::statistic || row.result == "ok" ) {
				fields >> row.pvalue ;
				for( double beta, se; fields >> beta >> se; ) {
					row.betas.push_back( beta ) ;
					row.ses.push_back( se ) ;
				}
			}
			result.push_back( row ) ;
		}
		EXPECT_FALSE( result.empty() ) << path ;
		return result ;
	}

	// The reason of the model-fit error a call raises ("" for none).
	inline std::string fit_failure( std::function< void() > const& call, std::string* caller = nullptr ) {
		try {
			call() ;
		}
		catch( ridar::ModelFitError const& error ) {
			if( caller ) {
				*caller = error.get_caller() ;
			}
			return error.get_reason() ;
		}
		return "" ;
	}

	// What a test's result callback received, in order.
	struct Delivered: public testing_support::DeliveredValues {
		// Throws for a value not received.
		ruzerev::VariantEntry const& operator[]( std::string const& name ) const {
			ruzerev::VariantEntry const* value = find( name ) ;
			if( !value ) {
				throw std::runtime_error( "no value " + name ) ;
			}
			return *value ;
		}
		// A value expected to be a double (NaN, and a failure, otherwise).
		double number( std::string const& name ) const {
			ruzerev::VariantEntry const& value = ( *this )[ name ] ;
			EXPECT_TRUE( value.is_double() ) << name ;
			return value.is_double() ? value.as< double >() : NaN ;
		}
	} ;

	// The single-phenotype test with its working storage in view. The
	// per-variant entry points that do not concern these tests do nothing.
	struct Probe final: public core::SinglePhenotypeTest {
		using core::SinglePhenotypeTest::SinglePhenotypeTest ;
		void operator()( core::PerSnpData*, ResultCallback ) override {}
		void test_impl( core::PerSnpData& ) override {}
		using core::SinglePhenotypeTest::fill_design_rows ;
		// The design rows with the covariates as the sample files give them
		// (under -use_raw_covariates the fits see them centred and scaled).
		void fill_raw_design_rows() { fill_design_rows( eRawScale ) ; }

		using core::Taliven2Base::Xmat ;
		using core::Taliven2Base::Ymat ;
		using core::Taliven2Base::Gmat ;
		using core::Taliven2Base::probs ;
		using core::Taliven2Base::posterior_probs ;
		using core::Taliven2Base::Xmat1 ;
		using core::Taliven2Base::Ymat1 ;
		using core::Taliven2Base::Gmat1 ;
		using core::Taliven2Base::beta_row ;
		using core::Taliven2Base::number_of_samples ;
		using core::Taliven2Base::number_of_genetic_columns ;
		using core::Taliven2Base::number_of_design_columns ;
		using core::Taliven2Base::ses ;
		using core::Taliven2Base::betas ;
		using core::Taliven2Base::weights ;
		using core::Taliven2Base::fitted_values ;
		using core::Taliven2Base::linear_predictor ;
		using core::Taliven2Base::info_measure ;
		using core::Taliven2Base::missing_value ;
	} ;

	// Settings from a command line, a context over sample sources read from
	// the given texts (one cohort each), and its chunk buffer.
	struct ClassicRun: public context_testing::Settings {
		std::unique_ptr< core::context > context ;

		// Ends the test (fatal failure) when the sample files are refused.
		void set_up( std::vector< std::string > const& cohorts, std::vector< std::string > const& arguments ) {
			context = context_for( cohorts.size(), arguments ) ;
			for( auto const& text: cohorts ) {
				core::ContextTestAccess::sample_sources( *context ).push_back( context_testing::sample_source( text ) ) ;
			}
			ASSERT_EQ( core::ContextTestAccess::read_sample_files( *context ), 1 ) << screen() ;
			context->set_storage() ;
		}

		// A cleared record of the chunk buffer, each cohort's genotypes
		// given as rows (AA, AB, BB).
		core::PerSnpData record( std::vector< std::vector< std::vector< double > > > const& genotypes ) {
			core::PerSnpData result = core::ContextTestAccess::new_record( *context ) ;
			result.clear() ;
			EXPECT_EQ( genotypes.size(), result.genotype_probabilities.size() ) ;
			for( std::size_t cohort = 0; cohort < genotypes.size(); ++cohort ) {
				auto& matrix = result.genotype_probabilities[ cohort ] ;
				EXPECT_EQ( std::size_t( matrix.rows() ), genotypes[ cohort ].size() ) ;
				for( std::size_t i = 0; i < genotypes[ cohort ].size(); ++i ) {
					for( std::size_t j = 0; j < 3; ++j ) {
						matrix( i, j ) = genotypes[ cohort ][ i ][ j ] ;
					}
				}
			}
			return result ;
		}

		int phenotype_index() const { return core::ContextTestAccess::phenotype_index( *context ) ; }
	} ;

	// A run with a test of type T over the record of one variant.
	template< typename T = Probe >
	struct TestRun: public ClassicRun {
		std::unique_ptr< T > test ;
		core::PerSnpData snp ;

		// Sets the run up, then makes the test and the record of the cohorts' genotypes.
		void start(
			std::vector< std::string > const& cohorts,
			std::vector< std::string > const& arguments,
			std::vector< std::vector< std::vector< double > > > const& genotypes
		) {
			set_up( cohorts, arguments ) ;
			test.reset( new T( context->run_data() ) ) ;
			snp = record( genotypes ) ;
		}

		// As start(), then makes the matrices of a fit of the phenotype.
		void start_fit(
			std::vector< std::string > const& cohorts,
			std::vector< std::string > const& arguments,
			std::vector< std::vector< std::vector< double > > > const& genotypes
		) {
			start( cohorts, arguments, genotypes ) ;
			test->create_matrices( snp, phenotype_index() ) ;
		}

		// What the test's per-variant entry delivers for the record.
		Delivered run() {
			Delivered delivered ;
			( *test )( &snp, delivered.callback() ) ;
			return delivered ;
		}
	} ;

	// Sample-file text: the header lines, then one line per sample whose
	// identifiers are made from the given stem and the sample's position.
	inline std::string sample_file(
		std::string const& names,
		std::string const& types,
		std::vector< std::string > const& rows,
		std::string const& stem = "s"
	) {
		std::string text = "ID_1 ID_2 missing " + names + "\n0 0 0 " + types + "\n" ;
		for( std::size_t i = 0; i < rows.size(); ++i ) {
			std::string const id = stem + std::to_string( i + 1 ) ;
			text += id + " " + id + " 0 " + rows[i] + "\n" ;
		}
		return text ;
	}

	// Rows 1 .. rows, columns 1 .. columns of a newmat matrix.
	inline std::vector< std::vector< double > > block( NEWMAT::Matrix const& matrix, int rows, int columns ) {
		std::vector< std::vector< double > > result ;
		for( int i = 1; i <= rows; ++i ) {
			std::vector< double > row ;
			for( int j = 1; j <= columns; ++j ) {
				row.push_back( matrix( i, j ) ) ;
			}
			result.push_back( row ) ;
		}
		return result ;
	}

	inline void expect_near( std::vector< std::vector< double > > const& actual, std::vector< std::vector< double > > const& expected, double tolerance = 1e-12 ) {
		ASSERT_EQ( actual.size(), expected.size() ) ;
		for( std::size_t i = 0; i < expected.size(); ++i ) {
			ASSERT_EQ( actual[i].size(), expected[i].size() ) << "row " << i + 1 ;
			for( std::size_t j = 0; j < expected[i].size(); ++j ) {
				EXPECT_NEAR( actual[i][j], expected[i][j], tolerance ) << "row " << i + 1 << ", column " << j + 1 ;
			}
		}
	}

	// A reference data set of the fits' tests, kept in one folder of the
	// test data: its sample file and, per variant, the rows (AA, AB, BB) of
	// its samples.
	struct ReferenceGenotypes {
		std::string samples ;
		std::vector< std::vector< std::vector< double > > > variants ;

		explicit ReferenceGenotypes( std::string const& name ) {
			std::string const folder = test_data( name ) ;
			std::ifstream sample_file( folder + "/samples.sample" ) ;
			std::stringstream text ;
			text << sample_file.rdbuf() ;
			EXPECT_TRUE( sample_file ) << "cannot read " << folder << "/samples.sample" ;
			samples = text.str() ;
			std::ifstream file( folder + "/genotypes.txt" ) ;
			for( std::string line; std::getline( file, line ); ) {
				std::istringstream values( line ) ;
				std::vector< std::vector< double > > rows ;
				for( double a, b, c; values >> a >> b >> c; ) {
					rows.push_back( { a, b, c } ) ;
				}
				variants.push_back( rows ) ;
			}
		}
	} ;

	// The reference data set of the fits of known genotypes.
	struct FixedGenotypeData: public ReferenceGenotypes {
		FixedGenotypeData(): ReferenceGenotypes( "fixed_genotype_fits" ) {}
	} ;
}

#endif
