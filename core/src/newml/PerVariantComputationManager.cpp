#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "core/OptionRefusedError.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/RunData.hpp"
#include "newml/UncarriedLevels.hpp"
#include "ridar/case_control/RegressionDesign.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "classic/covariate_separation.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_file_names.hpp"

// Set-up of the likelihood-based run: phenotype, covariates, strata, the two
// models, the per-sample-set computations and the declared columns.

namespace core {
	namespace {
		typedef ruzerev::CohortIndividualSource::ColumnType ColumnType ;
		typedef ruzerev::CohortIndividualSource::Entry Entry ;

		double const missing = std::numeric_limits< double >::quiet_NaN() ;

		struct Model {
			char const* name ;
			std::vector< std::string > predictors ;
			// Stratified predictors are named prefix + stratum name.
			std::vector< std::string > prefixes ;
		} ;

		// By -frequentist / -bayesian code 1 to 6.
		Model const* find_model( int code ) {
			static Model const models[] = {
				{ "add", { "add" }, { "add/" } },
				{ "dom", { "dom" }, { "dom/" } },
				{ "rec", { "rec" }, { "rec/" } },
				{ "gen", { "add", "het" }, { "add/", "het/" } },
				{ "het", { "het" }, { "het/" } },
				{ "het+hom", { "AB", "BB" }, { "AB/", "BB/" } },
			} ;
			if( code < 1 || code > 6 ) {
				return nullptr ;
			}
			return &models[ code - 1 ] ;
		}

		std::string to_text( Entry const& entry ) {
			return ruzerev::string_utils::to_string( entry ) ;
		}

		// The offset of each cohort's first sample among all samples.
		std::vector< int > cohort_offsets( std::vector< ruzerev::CohortIndividualSource::ConstUniquePtr > const& sources ) {
			std::vector< int > result ;
			int offset = 0 ;
			for( auto const& source: sources ) {
				result.push_back( offset ) ;
				offset += int( source->get_number_of_individuals() ) ;
			}
			return result ;
		}
	}

	namespace {
		// Callbacks of a sample source's column values (sample index i, entry):
		// store the mapped value of sample offset + i, or NaN and presence 0
		// when the entry is missing.
		void fill_vector_values(
			Eigen::VectorXd* values,
			Eigen::VectorXd* non_missing,
			int offset,
			int i,
			ruzerev::VariantEntry const& entry,
			ruzerev::CrossCohortCovariateValueMapping const& mapping,
			double shift
		) {
			int const row = offset + i ;
			RUZ_CHECK( row >= 0 && row < values->size() && row < non_missing->size() ) ;
			if( entry.is_missing() ) {
				( *non_missing )( row ) = 0 ;
				( *values )( row ) = missing ;
			} else {
				( *non_missing )( row ) = 1 ;
				( *values )( row ) = mapping.get_mapped_value( entry ).as< double >() + shift ;
			}
		}

		void fill_matrix_values(
			Eigen::MatrixXd* values,
			Eigen::MatrixXd* non_missing,
			int offset,
			int column,
			ruzerev::CrossCohortCovariateValueMapping const& mapping,
			int i,
			ruzerev::VariantEntry const& entry
		) {
			int const row = offset + i ;
			RUZ_CHECK( row >= 0 && row < values->rows() && column >= 0 && column < values->cols() ) ;
			if( entry.is_missing() ) {
				( *non_missing )( row, column ) = 0 ;
				( *values )( row, column ) = missing ;
			} else {
				( *non_missing )( row, column ) = 1 ;
				( *values )( row, column ) = mapping.get_mapped_value( entry ).as< double >() ;
			}
		}

		// The indicator columns of a discrete value: level_columns gives, per
		// mapped level (from 1), its column among the covariate's columns, or
		// -1 for the baseline and the levels left out, whose rows are all
		// zero.
		void fill_matrix_values_categorical(
			Eigen::MatrixXd* values,
			Eigen::MatrixXd* non_missing,
			int offset,
			int first_column,
			std::vector< int > const& level_columns,
			int number_of_columns,
			ruzerev::CrossCohortCovariateValueMapping const& mapping,
			int i,
			ruzerev::VariantEntry const& entry
		) {
			int const row = offset + i ;
			RUZ_CHECK( row >= 0 && row < values->rows() && first_column >= 0 && first_column + number_of_columns <= values->cols() ) ;
			auto value_block = values->block( row, first_column, 1, number_of_columns ) ;
			auto presence_block = non_missing->block( row, first_column, 1, number_of_columns ) ;
			if( entry.is_missing() ) {
				presence_block.setZero() ;
				value_block.setConstant( missing ) ;
				return ;
			}
			presence_block.setOnes() ;
			value_block.setZero() ;
			int const level = mapping.get_mapped_value( entry ).as< int >() ;
			RUZ_CHECK( level >= 1 && std::size_t( level ) < level_columns.size() ) ;
			int const column = level_columns[ std::size_t( level ) ] ;
			if( column >= 0 ) {
				RUZ_CHECK( column < number_of_columns ) ;
				( *values )( row, first_column + column ) = 1 ;
			}
		}

		// Per mapped level of a discrete covariate of k levels (entry 0
		// unused): its indicator column from 0, or -1 for the baseline (the
		// first level not left out) and the levels left out.
		std::vector< int > level_columns( int k, std::vector< int > const& left_out ) {
			std::vector< int > result( std::size_t( k ) + 1, -1 ) ;
			int next = -1 ;
			for( int level = 1; level <= k; ++level ) {
				if( std::find( left_out.begin(), left_out.end(), level ) == left_out.end() ) {
					result[ std::size_t( level ) ] = next++ ;
				}
			}
			return result ;
		}

		// After "is not among the covariates being tested.": why the
		// covariate named in -interaction is not, and what to do.
		std::string why_not_tested( RunData const& run, std::string const& name ) {
			for( LeftOutCovariate const& covariate: run.left_out_covariates ) {
				if( covariate.name == name ) {
					return " It was left out of the analysis " + covariate.reason + "; leave it out of -interaction"
						+ ( covariate.constant
							? ": the genetic effect times a constant is the genetic effect itself."
							: ", or name there the covariates it is a function of." ) ;
				}
			}
			std::vector< std::string > tested ;
			for( std::size_t i = 0; i < run.chosen_covariates.size(); ++i ) {
				tested.push_back( "\"" + run.get_covariate_name( unsigned( i ) ) + "\"" ) ;
			}
			std::string const list = tested.empty() ? std::string( "no covariate" ) : ruzerev::string_utils::join( tested, ", " ) ;
			return " -interaction takes covariates the run is adjusted for, and it is adjusted for " + list
				+ ": add \"" + name + "\" to -cov_names, or leave it out of -interaction." ;
		}

		// The discrete covariate's levels that get no column: those the run
		// frame left out.
		std::vector< int > const& left_out_levels( RunData const& run, std::string const& name ) {
			static std::vector< int > const none ;
			auto const where = std::find( run.covariate_names.begin(), run.covariate_names.end(), name ) ;
			if( where == run.covariate_names.end() || std::size_t( where - run.covariate_names.begin() ) >= run.left_out_levels.size() ) {
				return none ;
			}
			return run.left_out_levels[ std::size_t( where - run.covariate_names.begin() ) ] ;
		}

		// The reference of a discrete covariate's indicators, its first
		// level kept, as "name=level".
		std::string reference_level( RunData const& run, std::string const& name ) {
			PerVariantComputationManager::ValueMapping const& mapping = run.value_mapping( name ) ;
			std::vector< int > const& left_out = left_out_levels( run, name ) ;
			int const k = int( mapping.get_number_of_distinct_mapped_values() ) ;
			for( int level = 1; level <= k; ++level ) {
				if( std::find( left_out.begin(), left_out.end(), level ) == left_out.end() ) {
					return name + "=" + to_text( mapping.get_unmapped_value( Entry( level ) ) ) ;
				}
			}
			return name ;
		}

		// Takes the marked covariate columns out of the covariates, their
		// presence flags, names and sources; the rescaled columns after them
		// are renumbered.
		void remove_covariate_columns(
			std::vector< char > const& removed,
			Eigen::MatrixXd* covariates,
			Eigen::MatrixXd* non_missing_covariates,
			std::vector< std::string >* names,
			std::vector< std::string >* sources,
			std::vector< PerVariantComputationManager::CovariateRescaling >* rescaling
		) {
			Eigen::Index const C = covariates->cols() ;
			RUZ_CHECK( Eigen::Index( removed.size() ) == C && Eigen::Index( names->size() ) == C && Eigen::Index( sources->size() ) == C ) ;
			std::vector< Eigen::Index > kept ;
			std::vector< Eigen::Index > removed_before( std::size_t( C ) + 1, 0 ) ;
			for( Eigen::Index c = 0; c < C; ++c ) {
				removed_before[ std::size_t( c ) + 1 ] = removed_before[ std::size_t( c ) ] + ( removed[ std::size_t( c ) ] ? 1 : 0 ) ;
				if( !removed[ std::size_t( c ) ] ) {
					kept.push_back( c ) ;
				}
			}
			Eigen::Index const K = Eigen::Index( kept.size() ) ;
			Eigen::MatrixXd values( covariates->rows(), K ) ;
			Eigen::MatrixXd present( covariates->rows(), K ) ;
			std::vector< std::string > kept_names ;
			std::vector< std::string > kept_sources ;
			for( Eigen::Index k = 0; k < K; ++k ) {
				values.col( k ) = covariates->col( kept[ std::size_t( k ) ] ) ;
				present.col( k ) = non_missing_covariates->col( kept[ std::size_t( k ) ] ) ;
				kept_names.push_back( ( *names )[ std::size_t( kept[ std::size_t( k ) ] ) ] ) ;
				kept_sources.push_back( ( *sources )[ std::size_t( kept[ std::size_t( k ) ] ) ] ) ;
			}
			covariates->swap( values ) ;
			non_missing_covariates->swap( present ) ;
			names->swap( kept_names ) ;
			sources->swap( kept_sources ) ;
			std::vector< PerVariantComputationManager::CovariateRescaling > renumbered ;
			for( PerVariantComputationManager::CovariateRescaling rescaled: *rescaling ) {
				RUZ_CHECK( rescaled.column >= 0 && rescaled.column < C ) ;
				if( !removed[ std::size_t( rescaled.column ) ] ) {
					rescaled.column -= removed_before[ std::size_t( rescaled.column ) ] ;
					renumbered.push_back( rescaled ) ;
				}
			}
			rescaling->swap( renumbered ) ;
		}
	}

	PerVariantComputationManager::PerVariantComputationManager( RunData const& run ):
		m_probability_threshold( 0.1 ),
		m_number_of_samples( 0 ),
		m_sex_column_name( run.params.sex_column ),
		m_haploid_coding_column( -1 ),
		m_log( run.tee )
	{
		setup( run ) ;
	}

	void PerVariantComputationManager::setup( RunData const& run ) {
		parameters const& params = run.params ;

		int N = 0 ;
		for( auto const& source: run.sample_sources ) {
			N += int( source->get_number_of_individuals() ) ;
		}

		std::string const phenotype_name = run.get_phenotype_name( 0 ) ;
		ValueMapping const& mapping = run.value_mapping( phenotype_name ) ;
		RUZ_CHECK( !run.sample_sources.empty() ) ;
		SingleColumnSpec const phenotype_spec = run.sample_sources[0]->get_column_spec()[ phenotype_name ] ;

		Vector phenotypes ;
		Vector non_missing_phenotypes ;
		get_phenotypes( run, N, phenotype_spec, mapping, &phenotypes, &non_missing_phenotypes ) ;
		Matrix covariates ;
		Matrix non_missing_covariates ;
		std::vector< std::string > design_matrix_column_names ;
		std::vector< std::string > column_sources ;
		get_covariates( run, N, &covariates, &non_missing_covariates, &design_matrix_column_names, &column_sources ) ;
		check_covariate_magnitudes( run, covariates, non_missing_covariates, design_matrix_column_names ) ;
		std::vector< CovariateRescaling > rescaling = rescale_raw_covariates( run, &covariates, non_missing_covariates ) ;
		// The discrete covariates with columns, and the level each takes as
		// its reference.
		std::vector< std::pair< std::string, std::string > > references ;
		{
			ruzerev::CohortIndividualSource::ColumnSpec const spec = run.sample_sources[0]->get_column_spec() ;
			for( std::size_t c = 0; c < column_sources.size(); ++c ) {
				std::string const& source = column_sources[c] ;
				if( spec[ spec.find_column( source ) ].is_discrete() && ( c == 0 || column_sources[ c - 1 ] != source ) ) {
					references.emplace_back( source, reference_level( run, source ) ) ;
				}
			}
		}
		m_number_of_samples = N ;
		if( !run.params.stratify_on.empty() ) {
			m_stratification = get_stratification( N, run ) ;
			leave_out_unstratified_samples( &non_missing_phenotypes ) ;
			bool const strata_left_out = leave_out_uninformative_strata( run, phenotype_spec, phenotypes, &non_missing_phenotypes, non_missing_covariates ) ;
			add_stratum_baselines( run, non_missing_phenotypes, strata_left_out, &covariates, &non_missing_covariates, &design_matrix_column_names, &column_sources, &rescaling ) ;
			if( strata_left_out ) {
				leave_out_uncarried_levels( run, non_missing_phenotypes, &covariates, &non_missing_covariates, &design_matrix_column_names, &column_sources, &rescaling, &references ) ;
			}
		}
		m_sample_sets = get_sample_sets( run, phenotype_spec, phenotypes, non_missing_phenotypes, mapping ) ;

		// Only the first code of the list is used, and -bayesian only when
		// -frequentist is not given.
		std::string kind ;
		Model const* model = nullptr ;
		if( !run.params.frequentist.empty() ) {
			kind = "frequentist" ;
			model = find_model( run.params.frequentist.front() ) ;
			if( !model ) {
				throw ruzerev::BadArgumentError( "PerVariantComputationManager::setup()", "params.frequentist", "Unknown model specified." ) ;
			}
		} else if( !run.params.bayesian.empty() ) {
			kind = "bayesian" ;
			model = find_model( run.params.bayesian.front() ) ;
			if( !model ) {
				throw ruzerev::BadArgumentError( "PerVariantComputationManager::setup()", "params.bayesian", "Unknown model specified." ) ;
			}
		} else {
			throw ruzerev::BadArgumentError( "PerVariantComputationManager::setup()", "params", "You must specify either a frequentist or bayesian model." ) ;
		}

		std::vector< std::string > predictor_names = model->predictors ;
		if( !run.params.stratify_on.empty() ) {
			auto const cases = m_sample_sets.find( "cases" ) ;
			auto const controls = m_sample_sets.find( "controls" ) ;
			if( cases != m_sample_sets.end() && controls != m_sample_sets.end() ) {
				SampleSets stratum_sets ;
				for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
					std::string const& name = m_stratification.stratum_name( s ) ;
					stratum_sets[ name + ":cases" ] = ridar::impl::intersect_ranges( cases->second, m_stratification.stratum( s ) ) ;
					stratum_sets[ name + ":controls" ] = ridar::impl::intersect_ranges( controls->second, m_stratification.stratum( s ) ) ;
				}
				for( auto& set: stratum_sets ) {
					m_sample_sets[ set.first ] = std::move( set.second ) ;
				}
			}
			predictor_names.clear() ;
			for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
				for( std::string const& prefix: model->prefixes ) {
					predictor_names.push_back( prefix + m_stratification.stratum_name( s ) ) ;
				}
			}
		}

		std::vector< int > interaction_columns ;
		if( !params.interaction.empty() ) {
			for( std::string const& value: params.interaction ) {
				// A stratified test has a genetic effect per stratum: each
				// product of the genetic effect with a stratum's indicator is
				// one of them, or their difference, and could not be told apart.
				if( !params.stratify_on.empty() && value == params.stratify_on.front() ) {
					throw OptionRefusedError(
						"core::PerVariantComputationManager::setup()",
						"-interaction",
						"\"" + value + "\" is the column of -stratify_on, and a stratified test has the genetic effects of each of its strata"
						" already: an interaction with it would repeat them. Leave \"" + value + "\" out of -interaction, or, for one genetic effect"
						" and its interaction with \"" + value + "\", leave out -stratify_on and name \"" + value + "\" in -cov_names."
					) ;
				}
				bool found = false ;
				for( std::size_t c = 0; c < design_matrix_column_names.size(); ++c ) {
					std::string const& name = design_matrix_column_names[c] ;
					if( name == value || name.compare( 0, value.size() + 1, value + "=" ) == 0 ) {
						interaction_columns.push_back( int( c ) ) ;
						found = true ;
					}
				}
				// A covariate whose levels but one only the strata left out
				// carry has no column left.
				bool const emptied = std::find( column_sources.begin(), column_sources.end(), value ) == column_sources.end()
					&& std::find_if( references.begin(), references.end(), [&value]( std::pair< std::string, std::string > const& reference ) {
						return reference.first == value ;
					} ) != references.end() ;
				if( !found && emptied ) {
					throw OptionRefusedError(
						"core::PerVariantComputationManager::setup()",
						"-interaction",
						"\"" + value + "\" has one level among the samples analysed once the strata of -stratify_on " + params.stratify_on.front()
						+ " named in the log are left out, so that its product with the genetic effect is the genetic effect itself; leave it out of -interaction."
					) ;
				}
				if( !found ) {
					throw OptionRefusedError(
						"core::PerVariantComputationManager::setup()",
						"-interaction",
						"\"" + value + "\" is not among the covariates being tested." + why_not_tested( run, value )
					) ;
				}
			}
		}

		// The null model's prior is read from the same values as the
		// alternative's, so their number is checked against the alternative
		// before either is made.
		auto const make_design = [&]( std::vector< std::string > const& predictors, std::vector< int > const& interactions ) {
			return ridar::case_control::RegressionDesign::create(
				phenotypes, non_missing_phenotypes, phenotype_spec.name(),
				covariates, non_missing_covariates, design_matrix_column_names,
				predictors, ridar::case_control::RegressionDesign::eMeanCentre, interactions
			) ;
		} ;
		ridar::case_control::RegressionDesign::UniquePtr alternative = make_design( predictor_names, interaction_columns ) ;
		if( kind == "bayesian" ) {
			check_prior_counts( *alternative, phenotype_spec, mapping, model->name, run ) ;
		}
		m_test.reset( new NewMLSinglePhenotypeTest( model->name, m_stratification ) ) ;
		m_test->add_model( "null", create_loglikelihood( make_design( {}, {} ), phenotype_spec, mapping, kind, model->name, run ), kind ) ;
		{
			// The covariate columns as the log names them where they separate
			// samples: levels of discrete covariates (strata among them) and
			// conditioning variants.
			ruzerev::CohortIndividualSource::ColumnSpec const spec = run.sample_sources[0]->get_column_spec() ;
			std::vector< separation::ColumnName > names ;
			for( std::size_t c = 0; c < column_sources.size(); ++c ) {
				std::string const& source = column_sources[c] ;
				std::vector< std::string > const& conditioning = run.conditioning_covariate_names ;
				separation::ColumnName::Kind kind = separation::ColumnName::other ;
				if( std::find( conditioning.begin(), conditioning.end(), source ) != conditioning.end() ) {
					kind = separation::ColumnName::conditioning ;
				} else if( spec[ spec.find_column( source ) ].is_discrete() ) {
					kind = separation::ColumnName::level ;
				}
				names.push_back( separation::ColumnName{ design_matrix_column_names[c], kind } ) ;
			}
			// The outcomes' labels, as the parameters name them.
			std::vector< std::string > categories ;
			if( phenotype_spec.type() == ruzerev::CohortIndividualSource::eDiscreteCovariate ) {
				for( std::size_t level = 1; level <= mapping.get_number_of_distinct_mapped_values(); ++level ) {
					categories.push_back( ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( int( level ) ) ) ) ) ;
				}
			}
			int const separated = m_test->decide_covariate_separation( m_log, names, categories, run ) ;
			if( separated > 0 && standardise_over_tested_samples( run, &covariates, non_missing_covariates, column_sources ) ) {
				m_test->replace_null_model( create_loglikelihood( make_design( {}, {} ), phenotype_spec, mapping, kind, model->name, run ) ) ;
				alternative = make_design( predictor_names, interaction_columns ) ;
			}
		}
		m_test->add_model( kind + "_" + model->name, create_loglikelihood( std::move( alternative ), phenotype_spec, mapping, kind, model->name, run ), kind ) ;
		{
			// The levels a variant's samples may not all carry; the strata
			// are looked at by the test itself.
			std::vector< NewMLSinglePhenotypeTest::DiscreteCovariate > discrete ;
			for( auto const& reference: references ) {
				if( !params.stratify_on.empty() && reference.first == params.stratify_on.front() ) {
					continue ;
				}
				NewMLSinglePhenotypeTest::DiscreteCovariate covariate{ reference.second, {}, {} } ;
				for( std::size_t c = 0; c < column_sources.size(); ++c ) {
					if( column_sources[c] == reference.first ) {
						covariate.columns.push_back( int( c ) ) ;
						covariate.levels.push_back( design_matrix_column_names[c] ) ;
					}
				}
				if( !covariate.columns.empty() ) {
					discrete.push_back( covariate ) ;
				}
			}
			m_test->set_discrete_covariates( discrete ) ;
		}
		tabulo::Storage& storage = run.storage() ;
		storage.add_variable( "incorrectly_coded" ) ;
		for( auto const& set: m_sample_sets ) {
			add_per_sample_set_computations(
				set.first,
				ridar::impl::intersect_ranges( set.second, m_test->get_globally_included_samples() ),
				run
			) ;
		}
		// Each stratum's counts are of its samples analysed, as the other
		// sets' are.
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			add_per_sample_set_computations(
				m_stratification.stratum_name( s ),
				ridar::impl::intersect_ranges( m_stratification.stratum( s ), m_test->get_globally_included_samples() ),
				run
			) ;
		}

		if( params.full_parameter_estimates ) {
			m_test->set_output_full_parameter_estimates() ;
			if( !rescaling.empty() ) {
				m_test->set_report_transform( [rescaling]( ridar::case_control::LogLikelihood const& likelihood, Vector* parameters, Matrix* covariance ) {
					report_on_raw_scale( rescaling, likelihood, parameters, covariance ) ;
				} ) ;
			}
		}
		// The settings have refused a limit below 1 under -method newml.
		if( params.lower_sample_limit_given ) {
			m_test->set_minimum_sample_count( params.lower_sample_limit ) ;
		}
		// The limit applies to each stratum: one with fewer samples analysed
		// leaves every variant untested, which is said here once.
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			int const count = ridar::impl::count_range( ridar::impl::intersect_ranges( m_stratification.stratum( s ), m_test->get_globally_included_samples() ) ) ;
			int const limit = m_test->get_minimum_sample_count() ;
			if( count < limit ) {
				std::string const& name = m_stratification.stratum_name( s ) ;
				m_log << "-stratify_on " << params.stratify_on.front() << ": the stratum " << name << " has " << count
					<< ( count == 1 ? " sample" : " samples" ) << " analysed, fewer than -lower_sample_limit (" << limit
					<< "), which applies to each stratum: no variant will be tested (comment model_not_fit:number_of_samples_below_limit_in_stratum_"
					<< name << "). Give a -lower_sample_limit of " << count << " or less to test them.\n" ;
			}
		}
		m_test->set_predictor_count_limit( params.minimum_predictor_count ) ;
		if( !run.conditioning_variants.empty() ) {
			m_test->set_conditioning_variant_test( [run]( ruzerev::VariantIdentifyingData const& variant ) {
				return run.conditions_on( variant ) ;
			} ) ;
		}
		m_test->set_max_iterations( params.likelihood_max_iterations ) ;
		m_test->set_tolerance( params.tolerance ) ;
		if( params.debug ) {
			m_test->set_debug_log( m_log ) ;
		}
		m_test->list_variables( [&storage]( std::string const& name ) { storage.add_variable( name ) ; } ) ;

		try {
			m_sexes = get_sexes( run ) ;
		}
		catch( ruzerev::InputError const& ) {
			// A column named on the command line must give the sexes; the
			// default one is needed only by variants on X or Y, which the
			// run may not have: the first of them ends the run.
			if( params.sex_column_given ) {
				throw ;
			}
			m_log << "PerVariantComputationManager::setup(): I will treat sex as missing.\n"
				<< "PerVariantComputationManager::setup(): a variant on X or Y, whose genotypes cannot be read without the samples' sexes, will end the run.\n" ;
			m_sexes.assign( std::size_t( N ), '.' ) ;
			m_sexes_unreadable = std::current_exception() ;
		}
		m_samples_by_sex = get_samples_by_sex( m_sexes ) ;
		storage.add_variable( "comment" ) ;
	}

	void PerVariantComputationManager::get_phenotypes(
		RunData const& run,
		int N,
		SingleColumnSpec phenotype_spec,
		ValueMapping const& mapping,
		Vector* phenotypes,
		Vector* non_missing_phenotypes
	) const {
		RUZ_CHECK( phenotypes && non_missing_phenotypes ) ;
		if( !phenotype_spec.is_discrete() ) {
			throw ruzerev::BadArgumentError(
				"PerVariantComputationManager::get_phenotypes()",
				"phenotype_spec=" + ruzerev::string_utils::to_string( phenotype_spec ),
				"Expected a discrete phenotype (of type B or D)."
			) ;
		}
		phenotypes->setZero( N ) ;
		non_missing_phenotypes->setZero( N ) ;
		std::vector< int > const offsets = cohort_offsets( run.sample_sources ) ;
		for( std::size_t c = 0; c < run.sample_sources.size(); ++c ) {
			int const offset = offsets[c] ;
			run.sample_sources[c]->get_column_values(
				phenotype_spec.name(),
				[&]( std::size_t i, Entry const& entry ) {
					fill_vector_values( phenotypes, non_missing_phenotypes, offset, int( i ), entry, mapping, -1.0 ) ;
				}
			) ;
		}
	}

	void PerVariantComputationManager::get_covariate_layout(
		RunData const& run,
		int,
		std::vector< int >* covariate_layout,
		std::vector< std::string >* covariate_design_matrix_column_names,
		std::vector< std::string >* included_covariates
	) const {
		RUZ_CHECK( covariate_layout && covariate_layout->empty() ) ;
		RUZ_CHECK( covariate_design_matrix_column_names && covariate_design_matrix_column_names->empty() ) ;
		RUZ_CHECK( included_covariates && included_covariates->empty() ) ;
		ruzerev::CohortIndividualSource::ColumnSpec const spec = run.sample_sources[0]->get_column_spec() ;
		covariate_layout->push_back( 0 ) ;
		for( std::size_t i = 0; i < run.chosen_covariates.size(); ++i ) {
			std::string const name = run.get_covariate_name( unsigned( i ) ) ;
			SingleColumnSpec const column = spec[ spec.find_column( name ) ] ;
			if( !column.is_discrete() ) {
				covariate_layout->push_back( covariate_layout->back() + 1 ) ;
				covariate_design_matrix_column_names->push_back( name ) ;
				included_covariates->push_back( name ) ;
				continue ;
			}
			ValueMapping const& mapping = run.value_mapping( name ) ;
			int const k = int( mapping.get_number_of_distinct_mapped_values() ) ;
			// One column per level but the baseline (the first level kept);
			// a level no sample analysed carries, or one the others and the
			// covariates before make up, gets none. A single level carries no
			// information: no column.
			std::vector< int > const columns = level_columns( k, left_out_levels( run, name ) ) ;
			int const number_of_columns = int( std::count_if( columns.begin(), columns.end(), []( int c ) { return c >= 0 ; } ) ) ;
			if( number_of_columns < 1 ) {
				continue ;
			}
			covariate_layout->push_back( covariate_layout->back() + number_of_columns ) ;
			for( int level = 1; level <= k; ++level ) {
				if( columns[ std::size_t( level ) ] >= 0 ) {
					covariate_design_matrix_column_names->push_back( name + "=" + to_text( mapping.get_unmapped_value( Entry( level ) ) ) ) ;
				}
			}
			included_covariates->push_back( name ) ;
		}
	}

	void PerVariantComputationManager::get_covariates(
		RunData const& run,
		int N,
		Matrix* covariates,
		Matrix* non_missing_covariates,
		std::vector< std::string >* design_matrix_column_names,
		std::vector< std::string >* column_sources
	) const {
		RUZ_CHECK( covariates && non_missing_covariates && design_matrix_column_names && column_sources ) ;
		std::vector< int > layout ;
		std::vector< std::string > included ;
		design_matrix_column_names->clear() ;
		get_covariate_layout( run, N, &layout, design_matrix_column_names, &included ) ;
		int const C = layout.back() ;
		covariates->setZero( N, C ) ;
		non_missing_covariates->setZero( N, C ) ;
		column_sources->clear() ;
		for( std::size_t j = 0; j < included.size(); ++j ) {
			column_sources->insert( column_sources->end(), std::size_t( layout[ j + 1 ] - layout[j] ), included[j] ) ;
		}
		std::vector< int > const offsets = cohort_offsets( run.sample_sources ) ;
		for( std::size_t j = 0; j < included.size(); ++j ) {
			std::string const& name = included[j] ;
			ValueMapping const& mapping = run.value_mapping( name ) ;
			int const first_column = layout[j] ;
			int const number_of_columns = layout[ j + 1 ] - layout[j] ;
			std::vector< int > const columns = level_columns( int( mapping.get_number_of_distinct_mapped_values() ), left_out_levels( run, name ) ) ;
			for( std::size_t c = 0; c < run.sample_sources.size(); ++c ) {
				ruzerev::CohortIndividualSource const& source = *run.sample_sources[c] ;
				ruzerev::CohortIndividualSource::ColumnSpec const spec = source.get_column_spec() ;
				bool const discrete = spec[ spec.find_column( name ) ].is_discrete() ;
				int const offset = offsets[c] ;
				source.get_column_values(
					name,
					[&]( std::size_t i, Entry const& entry ) {
						if( discrete ) {
							fill_matrix_values_categorical( covariates, non_missing_covariates, offset, first_column, columns, number_of_columns, mapping, int( i ), entry ) ;
						} else {
							fill_matrix_values( covariates, non_missing_covariates, offset, first_column, mapping, int( i ), entry ) ;
						}
					}
				) ;
			}
		}
	}

	void PerVariantComputationManager::check_covariate_magnitudes(
		RunData const& run,
		Matrix const& covariates,
		Matrix const& non_missing_covariates,
		std::vector< std::string > const& design_matrix_column_names
	) const {
		RUZ_CHECK( std::size_t( covariates.cols() ) == design_matrix_column_names.size() ) ;
		// Deviations from a mean can be twice the largest value.
		double const largest_sum_of_squares = std::numeric_limits< double >::max() / 4 ;
		for( Eigen::Index column = 0; column < covariates.cols(); ++column ) {
			double sum_of_squares = 0.0 ;
			for( Eigen::Index row = 0; row < covariates.rows(); ++row ) {
				if( non_missing_covariates( row, column ) != 0 ) {
					sum_of_squares += covariates( row, column ) * covariates( row, column ) ;
				}
			}
			if( !( sum_of_squares <= largest_sum_of_squares ) ) {
				std::string const files = sample_file_names( run ) ;
				throw ruzerev::InputError(
					files,
					"the values of the covariate \"" + design_matrix_column_names[ std::size_t( column ) ] + "\" are too large to analyse:"
					" the sums of squares the fits make of them would leave the range of double-precision numbers (about 1.8e308);"
					" rescale the covariate (for instance, change its unit)"
					+ std::string( run.params.use_raw_covariates ? " or let it be normalised (leave out -use_raw_covariates)" : "" )
				) ;
			}
		}
	}

	void PerVariantComputationManager::leave_out_unstratified_samples( Vector* non_missing_phenotypes ) const {
		// A sample without a value of the stratifying covariate belongs to no
		// stratum and cannot enter the fit: counted as a sample whose
		// phenotype is missing, it is left out of the summaries and counts
		// too, which then describe the samples analysed.
		SampleRanges stratified ;
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			stratified = ridar::impl::union_ranges( stratified, m_stratification.stratum( s ) ) ;
		}
		Eigen::Index next = 0 ;
		for( ridar::SampleRange const& range: stratified ) {
			for( Eigen::Index i = next; i < range.begin(); ++i ) {
				( *non_missing_phenotypes )( i ) = 0 ;
			}
			next = std::max( next, Eigen::Index( range.end() ) ) ;
		}
		for( Eigen::Index i = next; i < non_missing_phenotypes->size(); ++i ) {
			( *non_missing_phenotypes )( i ) = 0 ;
		}
	}

	bool PerVariantComputationManager::leave_out_uninformative_strata(
		RunData const& run,
		SingleColumnSpec const& phenotype_spec,
		Vector const& phenotypes,
		Vector* non_missing_phenotypes,
		Matrix const& non_missing_covariates
	) {
		RUZ_CHECK( non_missing_phenotypes && non_missing_phenotypes->size() == phenotypes.size() ) ;
		Eigen::Index const C = non_missing_covariates.cols() ;
		auto const analysed = [&]( int i ) {
			return ( *non_missing_phenotypes )( i ) != 0 && ( C == 0 || non_missing_covariates.row( i ).minCoeff() != 0 ) ;
		} ;
		// A stratum has a baseline and genetic effects of its own: where its
		// samples analysed all have one value of the phenotype, its baseline
		// runs away and its genetic effects have no information at all; where
		// it has no sample analysed, it has nothing to fit. Either is left
		// out of every variant's test, its samples with it, as though the
		// sample files lacked them. That is decided here, once: the phenotype
		// does not change from variant to variant.
		ridar::SampleStratification kept ;
		std::vector< std::string > constant ;
		std::vector< std::string > empty ;
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			std::string const& name = m_stratification.stratum_name( s ) ;
			int count = 0 ;
			bool varies = false ;
			double first = 0 ;
			for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					if( analysed( i ) ) {
						if( count++ == 0 ) {
							first = phenotypes( i ) ;
						} else if( phenotypes( i ) != first ) {
							varies = true ;
						}
					}
				}
			}
			if( count == 0 ) {
				empty.push_back( name ) ;
			} else if( !varies ) {
				constant.push_back( name + " (" + std::to_string( count ) + ( count == 1 ? " sample)" : " samples)" ) ) ;
			} else {
				kept.add_stratum( name ) ;
				for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						kept.add_sample( name, i ) ;
					}
				}
			}
		}
		if( constant.empty() && empty.empty() ) {
			return false ;
		}
		std::string const option = "-stratify_on " + run.params.stratify_on.front() ;
		std::size_t const left_out = constant.size() + empty.size() ;
		std::string message = option + ": " + std::to_string( left_out ) + ( left_out == 1 ? " stratum is" : " strata are" )
			+ " left out of every variant's test, with " + ( left_out == 1 ? "its" : "their" ) + " samples" ;
		if( !constant.empty() ) {
			message += "; where the phenotype \"" + phenotype_spec.name() + "\" does not vary, which tells nothing of a genetic effect: "
				+ ruzerev::string_utils::join( constant, ", " ) ;
		}
		if( !empty.empty() ) {
			message += "; that no sample analysed carries (its samples lack the phenotype or a covariate): "
				+ ruzerev::string_utils::join( empty, ", " ) ;
		}
		message += ". The results are those of the run without those samples." ;
		if( kept.number_of_strata() == 0 ) {
			throw OptionRefusedError(
				"core::PerVariantComputationManager::setup()",
				"-stratify_on",
				"no stratum of \"" + run.params.stratify_on.front() + "\" has samples analysed whose phenotype \"" + phenotype_spec.name()
				+ "\" varies, so that no stratum can tell anything of a genetic effect; stratify on another column, or leave out -stratify_on."
			) ;
		}
		m_log << message << "\n" ;
		m_stratification = kept ;
		leave_out_unstratified_samples( non_missing_phenotypes ) ;
		return true ;
	}

	void PerVariantComputationManager::add_stratum_baselines(
		RunData const& run,
		Vector const& non_missing_phenotypes,
		bool strata_left_out,
		Matrix* covariates,
		Matrix* non_missing_covariates,
		std::vector< std::string >* design_matrix_column_names,
		std::vector< std::string >* column_sources,
		std::vector< CovariateRescaling >* rescaling
	) const {
		RUZ_CHECK( covariates && non_missing_covariates && design_matrix_column_names && column_sources && rescaling ) ;
		RUZ_CHECK( !run.params.stratify_on.empty() ) ;
		std::string const& name = run.params.stratify_on.front() ;
		if( std::find( run.covariate_names.begin(), run.covariate_names.end(), name ) != run.covariate_names.end() ) {
			if( !strata_left_out ) {
				return ;
			}
			// The covariate's columns hold strata left out; they are made
			// again below from the strata kept.
			std::vector< char > removed( column_sources->size(), 0 ) ;
			for( std::size_t c = 0; c < removed.size(); ++c ) {
				removed[c] = ( ( *column_sources )[c] == name ) ;
			}
			remove_covariate_columns( removed, covariates, non_missing_covariates, design_matrix_column_names, column_sources, rescaling ) ;
		}
		Eigen::Index const N = covariates->rows() ;
		Eigen::Index const C = covariates->cols() ;
		RUZ_CHECK( non_missing_phenotypes.size() == N && non_missing_covariates->rows() == N && non_missing_covariates->cols() == C ) ;
		auto const analysed = [&]( int i ) {
			return non_missing_phenotypes( i ) != 0 && ( C == 0 || non_missing_covariates->row( i ).minCoeff() != 0 ) ;
		} ;
		// The strata the samples analysed carry, in stratum (level) order;
		// the first is the reference.
		std::vector< std::size_t > carried ;
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			bool any = false ;
			for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
				for( int i = range.begin(); i < range.end() && !any; ++i ) {
					any = analysed( i ) ;
				}
			}
			if( any ) {
				carried.push_back( s ) ;
			}
		}
		if( carried.size() < 2 ) {
			return ;
		}
		Eigen::Index const K = Eigen::Index( carried.size() ) - 1 ;
		Matrix values = Matrix::Constant( N, C + K, missing ) ;
		Matrix present = Matrix::Zero( N, C + K ) ;
		values.leftCols( C ) = *covariates ;
		present.leftCols( C ) = *non_missing_covariates ;
		// A sample of a stratum no sample analysed carries is not analysed
		// itself: its row is all zeros, as a left-out level's.
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
				values.block( range.begin(), C, range.size(), K ).setZero() ;
				present.block( range.begin(), C, range.size(), K ).setOnes() ;
			}
		}
		for( Eigen::Index k = 1; k <= K; ++k ) {
			std::size_t const s = carried[ std::size_t( k ) ] ;
			for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
				values.block( range.begin(), C + k - 1, range.size(), 1 ).setOnes() ;
			}
			design_matrix_column_names->push_back( m_stratification.stratum_name( s ) ) ;
			column_sources->push_back( name ) ;
		}
		covariates->swap( values ) ;
		non_missing_covariates->swap( present ) ;
	}

	void PerVariantComputationManager::leave_out_uncarried_levels(
		RunData const& run,
		Vector const& non_missing_phenotypes,
		Matrix* covariates,
		Matrix* non_missing_covariates,
		std::vector< std::string >* design_matrix_column_names,
		std::vector< std::string >* column_sources,
		std::vector< CovariateRescaling >* rescaling,
		std::vector< std::pair< std::string, std::string > >* references
	) const {
		RUZ_CHECK( covariates && non_missing_covariates && design_matrix_column_names && column_sources && rescaling && references ) ;
		Eigen::Index const N = covariates->rows() ;
		Eigen::Index const C = covariates->cols() ;
		RUZ_CHECK( non_missing_phenotypes.size() == N && Eigen::Index( column_sources->size() ) == C ) ;
		std::string const& stratifying = run.params.stratify_on.front() ;
		std::size_t const J = references->size() ;
		// Per column, its discrete covariate (J for none) and the samples
		// analysed whose level it marks; per discrete covariate, those at
		// its reference (every indicator 0).
		std::vector< std::size_t > covariate_of( std::size_t( C ), J ) ;
		for( Eigen::Index c = 0; c < C; ++c ) {
			for( std::size_t j = 0; j < J; ++j ) {
				if( ( *column_sources )[ std::size_t( c ) ] == ( *references )[j].first ) {
					covariate_of[ std::size_t( c ) ] = j ;
				}
			}
		}
		std::vector< int > carriers( std::size_t( C ), 0 ) ;
		std::vector< int > at_reference( J, 0 ) ;
		std::vector< char > marked( J + 1, 0 ) ;
		for( Eigen::Index i = 0; i < N; ++i ) {
			if( non_missing_phenotypes( i ) == 0 || ( C > 0 && non_missing_covariates->row( i ).minCoeff() == 0 ) ) {
				continue ;
			}
			std::fill( marked.begin(), marked.end(), 0 ) ;
			for( Eigen::Index c = 0; c < C; ++c ) {
				if( ( *covariates )( i, c ) != 0 ) {
					++carriers[ std::size_t( c ) ] ;
					marked[ covariate_of[ std::size_t( c ) ] ] = 1 ;
				}
			}
			for( std::size_t j = 0; j < J; ++j ) {
				at_reference[j] += marked[j] ? 0 : 1 ;
			}
		}
		// A level no sample analysed carries gets no column, as the run frame
		// has it for the samples it analyses.
		std::vector< char > removed( std::size_t( C ), 0 ) ;
		std::vector< std::string > uncarried ;
		for( std::size_t j = 0; j < J; ++j ) {
			if( ( *references )[j].first == stratifying ) {
				continue ;
			}
			std::vector< std::size_t > columns ;
			for( Eigen::Index c = 0; c < C; ++c ) {
				if( covariate_of[ std::size_t( c ) ] == j ) {
					columns.push_back( std::size_t( c ) ) ;
				}
			}
			if( at_reference[j] == 0 ) {
				uncarried.push_back( ( *references )[j].second ) ;
			}
			impl::leave_out_uncarried_levels(
				at_reference[j], columns.size(),
				[&]( std::size_t k ) { return carriers[ columns[k] ] ; },
				[&]( std::size_t k, bool carried ) {
					std::string const& level = ( *design_matrix_column_names )[ columns[k] ] ;
					removed[ columns[k] ] = 1 ;
					if( carried ) {
						( *references )[j].second = level ;
					} else {
						uncarried.push_back( level ) ;
					}
				}
			) ;
		}
		if( uncarried.empty() ) {
			return ;
		}
		remove_covariate_columns( removed, covariates, non_missing_covariates, design_matrix_column_names, column_sources, rescaling ) ;
		m_log << "-stratify_on " << stratifying << ": " << ( uncarried.size() == 1 ? "a covariate level" : "covariate levels" )
			<< " that only the samples of the strata left out carry " << ( uncarried.size() == 1 ? "is" : "are" ) << " left out with them: "
			<< ruzerev::string_utils::join( uncarried, ", " ) << ".\n" ;
	}

	ridar::SampleStratification PerVariantComputationManager::get_stratification( int, RunData const& run ) const {
		ridar::SampleStratification result ;
		if( run.params.stratify_on.empty() ) {
			return result ;
		}
		std::string const& name = run.params.stratify_on.front() ;
		ruzerev::CohortIndividualSource::ColumnSpec const spec = run.sample_sources[0]->get_column_spec() ;
		if( !spec[ spec.find_column( name ) ].is_discrete() ) {
			throw ruzerev::BadArgumentError(
				"PerVariantComputationManager::get_stratification()",
				"params.stratify_on",
				"argument to -stratify_on must be a discrete covariate."
			) ;
		}
		ValueMapping const& mapping = run.value_mapping( name ) ;
		int const L = int( mapping.get_number_of_distinct_mapped_values() ) ;
		std::vector< int > const offsets = cohort_offsets( run.sample_sources ) ;
		for( int level = 1; level <= L; ++level ) {
			Entry const value = mapping.get_unmapped_value( Entry( level ) ) ;
			std::string const stratum = name + "=" + to_text( value ) ;
			for( std::size_t c = 0; c < run.sample_sources.size(); ++c ) {
				for( std::size_t i: run.sample_sources[c]->find_samples_by_value( name, value ) ) {
					result.add_sample( stratum, offsets[c] + int( i ) ) ;
				}
			}
		}
		return result ;
	}

	PerVariantComputationManager::SampleSets PerVariantComputationManager::get_sample_sets(
		RunData const& run,
		SingleColumnSpec const& phenotype_spec,
		Vector const& phenotypes,
		Vector const& non_missing_phenotypes,
		ValueMapping const& mapping
	) const {
		SampleSets result ;
		int const N = int( phenotypes.size() ) ;
		RUZ_CHECK( non_missing_phenotypes.size() == phenotypes.size() ) ;
		result[ "all" ] = SampleRanges( 1, ridar::SampleRange( 0, N ) ) ;
		if( run.sample_sources.size() > 1 ) {
			std::vector< int > const offsets = cohort_offsets( run.sample_sources ) ;
			for( std::size_t c = 0; c < run.sample_sources.size(); ++c ) {
				int const size = int( run.sample_sources[c]->get_number_of_individuals() ) ;
				result[ "cohort_" + std::to_string( c + 1 ) ] = SampleRanges( 1, ridar::SampleRange( offsets[c], offsets[c] + size ) ) ;
			}
		}
		if( !phenotype_spec.is_discrete() ) {
			return result ;
		}
		// One set per level: each run of consecutive samples of one level is
		// one range of its set, so samples whose phenotype is missing end a
		// run and belong to no level set.
		bool const binary = ( phenotype_spec.type() == ruzerev::CohortIndividualSource::eBinaryPhenotype ) ;
		auto const set_name = [&]( int level ) -> std::string {
			if( binary ) {
				return level != 0 ? "cases" : "controls" ;
			}
			return phenotype_spec.name() + "=" + to_text( mapping.get_unmapped_value( Entry( level + 1 ) ) ) ;
		} ;
		bool in_run = false ;
		int start = 0 ;
		int level = 0 ;
		for( int i = 0; i < N; ++i ) {
			bool const present = ( non_missing_phenotypes( i ) != 0 ) ;
			if( in_run && present && phenotypes( i ) == level ) {
				continue ;
			}
			if( in_run ) {
				result[ set_name( level ) ].push_back( ridar::SampleRange( start, i ) ) ;
				in_run = false ;
			}
			if( present ) {
				in_run = true ;
				start = i ;
				level = int( phenotypes( i ) ) ;
			}
		}
		if( in_run ) {
			result[ set_name( level ) ].push_back( ridar::SampleRange( start, N ) ) ;
		}
		return result ;
	}
}
