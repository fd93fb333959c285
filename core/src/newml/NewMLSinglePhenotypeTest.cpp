/*
 * Sets up a single-phenotype test: its settings, its list of models and the level tables of its
 * discrete covariates. The first model added is the null model, and its regression design decides
 * which samples count as included and supplies the covariate columns that are coded here. So a
 * null model has to be added before the discrete covariates are set or the included samples asked
 * for, and it can be replaced only while it is the sole model. Models, names and kinds sit in
 * parallel lists sharing one index. The numeric setters that check their argument throw before
 * storing it, so a refused value leaves the earlier setting in place.
 */
#include <sstream>
#include <string>
#include <utility>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "classic/separation.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"

namespace core {
	NewMLSinglePhenotypeTest::NewMLSinglePhenotypeTest(
		std::string const& genetic_model,
		ridar::SampleStratification const& stratification
	):
		m_genetic_model( genetic_model ),
		m_debug_log( 0 ),
		m_probability_threshold( 0.1 ),
		m_tolerance( 0.001 ),
		m_minimum_sample_count( 100 ),
		m_predictor_count_limit( 0 ),
		m_max_iterations( 20 ),
		m_output_full_parameter_estimates( false ),
		m_stratification( stratification ),
		m_null_fit_cache_limit( std::size_t( 1 ) << 23 )
	{
		// Folds the strata one at a time into a single set of ranges, so a sample belonging to
		// several strata is still covered once. Without strata the loop does not run.
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			m_stratified_samples = ridar::impl::union_ranges( m_stratified_samples, m_stratification.stratum( s ) ) ;
		}
	}

	NewMLSinglePhenotypeTest::~NewMLSinglePhenotypeTest() = default ;

	void NewMLSinglePhenotypeTest::set_debug_log( ruvuzezezo::OstreamTee& log ) {
		m_debug_log = &log ;
	}

	void NewMLSinglePhenotypeTest::set_minimum_sample_count( int count ) {
		if( count <= 0 ) {
			throw ruzerev::BadArgumentError(
				"NewMLSinglePhenotypeTest::set_minimum_sample_count()",
				"count=" + ruzerev::string_utils::to_string( count ),
				""
			) ;
		}
		m_minimum_sample_count = count ;
	}

	void NewMLSinglePhenotypeTest::set_conditioning_variant_test( std::function< bool ( ruzerev::VariantIdentifyingData const& ) > test ) {
		m_is_conditioning_variant = std::move( test ) ;
	}

	void NewMLSinglePhenotypeTest::set_predictor_count_limit( double limit ) {
		// Written so that NaN is refused too.
		if( !( limit >= 0 ) ) {
			throw ruzerev::BadArgumentError(
				"NewMLSinglePhenotypeTest::set_predictor_count_limit()",
				"limit=" + ruzerev::string_utils::to_string( limit ),
				""
			) ;
		}
		m_predictor_count_limit = limit ;
	}

	void NewMLSinglePhenotypeTest::set_output_full_parameter_estimates() {
		m_output_full_parameter_estimates = true ;
	}

	void NewMLSinglePhenotypeTest::set_report_transform( ReportTransform transform ) {
		m_report_transform = transform ;
	}

	void NewMLSinglePhenotypeTest::set_tolerance( double tolerance ) {
		// The Newton-Raphson stepper needs a tolerance above 0; NaN is refused too.
		if( !( tolerance > 0 ) ) {
			throw ruzerev::BadArgumentError(
				"NewMLSinglePhenotypeTest::set_tolerance()",
				"tolerance=" + ruzerev::string_utils::to_string( tolerance ),
				""
			) ;
		}
		m_tolerance = tolerance ;
	}

	// Unlike the minimum sample count, 0 is accepted here; only negative values are refused.
	void NewMLSinglePhenotypeTest::set_max_iterations( int max_iterations ) {
		if( max_iterations < 0 ) {
			throw ruzerev::BadArgumentError(
				"NewMLSinglePhenotypeTest::set_max_iterations()",
				"max_iterations=" + ruzerev::string_utils::to_string( max_iterations ),
				""
			) ;
		}
		m_max_iterations = max_iterations ;
	}

	void NewMLSinglePhenotypeTest::add_model( std::string const& name, LogLikelihood::UniquePtr likelihood, std::string const& kind ) {
		RUZ_CHECK( likelihood.get() != 0 ) ;
		m_likelihoods.reserve( m_likelihoods.size() + 1 ) ;
		m_model_names.reserve( m_model_names.size() + 1 ) ;
		m_model_kinds.reserve( m_model_kinds.size() + 1 ) ;
		// No allocation from here on: the three lists grow together.
		m_model_names.push_back( name ) ;
		m_likelihoods.push_back( std::move( likelihood ) ) ;
		m_model_kinds.push_back( kind ) ;
		// The list of models has changed, so both check records are marked invalid and the
		// remembered matrix pointer is dropped, rather than being carried over from the shorter
		// list.
		m_checked[0].valid = m_checked[1].valid = false ;
		m_run_products_matrix = nullptr ;
		// Every model is evaluated over the null model's samples right after
		// it, for every variant: a logistic alternative over the same outcome
		// and covariates gathers them once with it (the likelihood checks
		// that they are the same values).
		if( m_likelihoods.size() > 1 ) {
			m_likelihoods.back()->share_gathered_samples_if_alike( *m_likelihoods.front() ) ;
		}
	}

	// Allowed only while the null model stands alone, because add_model() hands each later model a
	// reference to the first one. The new design must include exactly the same samples. The name
	// and kind given with the first model are kept.
	void NewMLSinglePhenotypeTest::replace_null_model( LogLikelihood::UniquePtr likelihood ) {
		RUZ_CHECK( likelihood.get() != 0 && m_likelihoods.size() == 1 ) ;
		RUZ_CHECK( likelihood->get_design().get_included_samples() == m_likelihoods[0]->get_design().get_included_samples() ) ;
		m_likelihoods[0] = std::move( likelihood ) ;
	}

	// Turns each covariate's indicator columns into one integer code per sample and counts the
	// included samples at each code. Calling it again rebuilds the tables from the new list.
	void NewMLSinglePhenotypeTest::set_discrete_covariates( std::vector< DiscreteCovariate > const& covariates ) {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		ridar::case_control::RegressionDesign const& design = m_likelihoods[0]->get_design() ;
		Matrix const& x = design.matrix() ;
		// The null model's design: the baseline, then the covariates.
		Eigen::Index const C = x.cols() - 1 - design.get_number_of_predictor_columns() ;
		std::size_t const N = std::size_t( x.rows() ) ;
		m_discrete_covariates = covariates ;
		// One block of N codes per covariate, indexed by j * N + i. Samples outside the included
		// ranges keep code 0 but are not counted in the totals.
		m_level_codes.assign( covariates.size() * N, 0 ) ;
		m_level_count_offsets.clear() ;
		m_level_totals.clear() ;
		for( std::size_t j = 0; j < covariates.size(); ++j ) {
			std::vector< int > const& columns = covariates[j].columns ;
			RUZ_CHECK( columns.size() == covariates[j].levels.size() ) ;
			std::size_t const offset = m_level_totals.size() ;
			m_level_count_offsets.push_back( offset ) ;
			// One slot more than the columns, for code 0, where no column is set. Covariates with
			// 2 and 3 columns get offsets 0 and 3, and 7 totals together.
			m_level_totals.resize( offset + columns.size() + 1, 0 ) ;
			for( int c: columns ) {
				RUZ_CHECK( c >= 0 && c < C ) ;
			}
			for( ridar::SampleRange const& range: design.get_included_samples() ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					int code = 0 ;
					// Code k + 1 stands for column k being nonzero; if several are, the last one
					// wins. Values 0, 1, 0 give code 2. The 1 added to the column index skips the
					// baseline.
					for( std::size_t k = 0; k < columns.size(); ++k ) {
						if( x( i, 1 + columns[k] ) != 0 ) {
							code = int( k ) + 1 ;
						}
					}
					m_level_codes[ j * N + std::size_t( i ) ] = code ;
					++m_level_totals[ offset + std::size_t( code ) ] ;
				}
			}
		}
		// Both working counts start out equal to the totals over all included samples.
		m_level_counts = m_level_totals ;
		m_level_genotyped_counts = m_level_totals ;
		m_held_covariate_columns.assign( std::size_t( C ), 0 ) ;
		m_level_column.assign( std::size_t( C ), 0 ) ;
		for( DiscreteCovariate const& covariate: covariates ) {
			for( int c: covariate.columns ) {
				// Indexed by covariate column without the baseline, so column c here is column c +
				// 1 of the design matrix.
				m_level_column[ std::size_t( c ) ] = 1 ;
			}
		}
	}

	// The reference comes from the null model's design, so it should not be held across
	// replace_null_model().
	NewMLSinglePhenotypeTest::SampleRanges const& NewMLSinglePhenotypeTest::get_globally_included_samples() const {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		return m_likelihoods[0]->get_design().get_included_samples() ;
	}

	// The prefix goes before the first line only. Models are numbered from 1, which makes the null
	// model #1.
	std::string NewMLSinglePhenotypeTest::get_summary( std::string const& prefix ) const {
		std::ostringstream out ;
		out << prefix << "NewMLSinglePhenotypeTest with regression design:\n" ;
		for( std::size_t i = 0; i < m_likelihoods.size(); ++i ) {
			out << " -- Model #" << ( i + 1 ) << " (\"" << m_model_names[i] << "\"): "
				<< m_likelihoods[i]->get_summary()
				<< "...with design:\n"
				<< m_likelihoods[i]->get_design().get_summary()
				<< "\n" ;
		}
		return out.str() ;
	}
}
