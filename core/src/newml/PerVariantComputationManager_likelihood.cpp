#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/PerVariantComputationManager.hpp"
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "core/RunData.hpp"
#include "ridar/case_control/IndependentPriorWeightedLogLikelihood.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/case_control/MultinomialRegressionLogLikelihood.hpp"
#include "ridar/case_control/NormalWeightedLogLikelihood.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_file_names.hpp"

// The likelihood of each model of the likelihood-based run, with its priors.

namespace core {
	namespace {
		typedef ridar::case_control::LogLikelihood LogLikelihood ;

		std::string const create_function = "PerVariantComputationManager::create_loglikelihood()" ;

		// The mean and standard deviation (over n - 1) of the entries of a
		// column that `kept` takes; scale 0 where they do not spread (fewer
		// than 2, or one value).
		struct ColumnSpread {
			double count ;
			// The mean as the sum gives it and the mean of the deviations
			// from that: subtracted in turn they centre the column to its
			// spread's last digit.
			double mean ;
			double rest ;
			double scale ;
			double centred( double value ) const { return ( value - mean ) - rest ; }
		} ;
		template< typename Column, typename Kept >
		ColumnSpread spread_of( Column const& values, Kept kept ) {
			// The deviations are divided by the largest of them before they
			// are squared: neither values near 1e-160 nor an offset far above
			// the spread lose the standard deviation.
			double sum = 0.0 ;
			double count = 0.0 ;
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( kept( i ) ) {
					sum += values( i ) ;
					count += 1.0 ;
				}
			}
			if( count < 1.0 ) {
				return ColumnSpread{ 0.0, 0.0, 0.0, 0.0 } ;
			}
			// Values offset far above their spread have a mean that a double
			// holds only to the offset's last digit: the deviations are taken
			// from it and then from their own mean (`rest`, exact where the
			// values are close to the mean), so that the column is centred to
			// the spread's last digit.
			double const mean = sum / count ;
			double deviations = 0.0 ;
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( kept( i ) ) {
					deviations += values( i ) - mean ;
				}
			}
			double const rest = deviations / count ;
			double largest = 0.0 ;
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( kept( i ) ) {
					largest = std::max( largest, std::fabs( ( values( i ) - mean ) - rest ) ) ;
				}
			}
			if( count < 2.0 || !( largest > 0.0 ) || !std::isfinite( largest ) ) {
				return ColumnSpread{ count, mean, rest, 0.0 } ;
			}
			double squares = 0.0 ;
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( kept( i ) ) {
					double const d = ( ( values( i ) - mean ) - rest ) / largest ;
					squares += d * d ;
				}
			}
			double const scale = largest * std::sqrt( squares / ( count - 1.0 ) ) ;
			return ColumnSpread{ count, mean, rest, ( scale > 0.0 && std::isfinite( scale ) ) ? scale : 0.0 } ;
		}

		// The per-parameter priors of -prior that apply to one likelihood.
		struct PriorLists {
			std::vector< int > indices ;
			std::vector< double > first ;
			std::vector< double > second ;
		} ;

		// The settings have read each spec. One naming no parameter of this
		// likelihood is skipped, whatever it holds: one list serves the null
		// and the alternative model. One naming a parameter is refused here
		// when its family or values are not sound.
		LogLikelihood::UniquePtr apply_priors( LogLikelihood::UniquePtr loglikelihood, parameters::PriorSpecifications const& specs ) {
			std::map< std::string, int > parameters ;
			int const R = int( loglikelihood->identify_parameters().rows() ) ;
			for( int i = 0; i < R; ++i ) {
				parameters[ loglikelihood->get_parameter_name( std::size_t( i ) ) ] = i ;
			}
			PriorLists gaussian ;
			PriorLists logf ;
			for( parameters::PriorSpecification const& spec: specs ) {
				auto const parameter = parameters.find( spec.parameter ) ;
				if( parameter == parameters.end() ) {
					continue ;
				}
				if( spec.refusal ) {
					std::rethrow_exception( spec.refusal ) ;
				}
				PriorLists* const lists = ( spec.family == parameters::PriorSpecification::gaussian ) ? &gaussian : &logf ;
				lists->indices.push_back( parameter->second ) ;
				lists->first.push_back( spec.first ) ;
				lists->second.push_back( spec.second ) ;
			}
			if( !gaussian.indices.empty() ) {
				loglikelihood = ridar::case_control::IndependentNormalWeightedLogLikelihood::create(
					std::move( loglikelihood ), gaussian.indices, gaussian.first, gaussian.second
				) ;
			}
			if( !logf.indices.empty() ) {
				loglikelihood = ridar::case_control::IndependentLogFWeightedLogLikelihood::create(
					std::move( loglikelihood ), logf.indices, logf.first, logf.second
				) ;
			}
			return loglikelihood ;
		}

		// The model as the refusal of a prior names it.
		std::string describe_model( std::string const& model_name ) {
			static std::map< std::string, std::string > const names = {
				{ "add", "additive" }, { "dom", "dominant" }, { "rec", "recessive" }, { "gen", "general" }, { "het", "heterozygote" }
			} ;
			auto const where = names.find( model_name ) ;
			return ( where == names.end() ) ? model_name : where->second ;
		}

		using ruzerev::string_utils::join_as_list ;
	}

	void PerVariantComputationManager::check_prior_counts(
		ridar::case_control::RegressionDesign const& alternative,
		SingleColumnSpec const& phenotype_spec,
		ValueMapping const& mapping,
		std::string const& model_name,
		RunData const& run
	) const {
		parameters const& params = run.params ;
		// No prior at all is refused, in its own words, where the prior is made.
		if( params.prior_sd.empty() ) {
			return ;
		}
		// A binary phenotype has one outcome beside its baseline; a discrete
		// one as many as its levels among the samples analysed, less one.
		bool const binary = ( phenotype_spec.type() == ruzerev::CohortIndividualSource::eBinaryPhenotype ) ;
		int const K = binary ? 2 : check_outcome_levels( alternative, phenotype_spec.name(), mapping, run ) ;
		int const W = alternative.get_number_of_predictor_columns() ;
		std::size_t const needed = std::size_t( K - 1 ) * std::size_t( W + 1 ) ;
		if( params.prior_sd.size() == needed && ( params.prior_mean.empty() || params.prior_mean.size() == needed ) ) {
			return ;
		}
		// Column 0 is the baseline, then the predictor and interaction columns.
		std::vector< std::string > columns ;
		for( int c = 0; c <= W; ++c ) {
			columns.push_back( alternative.get_predictor_name( std::size_t( c ) ) ) ;
		}
		std::string why = std::to_string( needed ) ;
		if( binary ) {
			why += " for a binary phenotype under the " + describe_model( model_name ) + " model: " + join_as_list( columns ) ;
		} else {
			std::vector< std::string > levels ;
			for( int outcome = 1; outcome < K; ++outcome ) {
				levels.push_back( ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( outcome + 1 ) ) ) ) ;
			}
			std::string const first = ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( 1 ) ) ) ;
			why += " for the phenotype \"" + phenotype_spec.name() + "\" of " + std::to_string( K ) + " levels under the "
				+ describe_model( model_name ) + " model: " + join_as_list( columns ) + " for each level but the first (" + first
				+ "), in the order " + join_as_list( levels ) ;
		}
		if( params.prior_sd.size() != needed ) {
			std::string const given = std::to_string( params.prior_sd.size() ) ;
			throw ruzerev::BadArgumentError(
				"PerVariantComputationManager::check_prior_counts()", "-prior_sd",
				"Wrong number (" + given + ") of prior sds specified; -prior_sd gives " + given + ( given == "1" ? " value" : " values" ) + " and needs exactly " + why
			) ;
		}
		std::string const given = std::to_string( params.prior_mean.size() ) ;
		throw ruzerev::BadArgumentError(
			"PerVariantComputationManager::check_prior_counts()", "-prior_mean",
			"specified means differ in number from sds; -prior_mean gives " + given + ( given == "1" ? " value" : " values" ) + " and needs exactly " + why
		) ;
	}

	int PerVariantComputationManager::check_outcome_levels(
		ridar::case_control::RegressionDesign const& design,
		std::string const& phenotype_name,
		ValueMapping const& mapping,
		RunData const& run
	) const {
		// The outcomes of the samples every model can use: phenotype and every
		// covariate present.
		Vector const& outcome = design.outcome() ;
		std::set< int > levels ;
		int samples = 0 ;
		for( ridar::SampleRange const& range: design.get_included_samples() ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				levels.insert( int( outcome( i ) ) ) ;
				++samples ;
			}
		}
		// A level below the highest with no sample would be fitted all the
		// same: a coefficient with nothing to estimate it (drifting without
		// end) and a degree of freedom too many in the likelihood-ratio test.
		int missing_level = -1 ;
		if( levels.size() >= 2 ) {
			for( int level = 0; level < *levels.rbegin(); ++level ) {
				if( levels.count( level ) == 0 ) {
					missing_level = level ;
					break ;
				}
			}
			if( missing_level < 0 ) {
				return *levels.rbegin() + 1 ;
			}
		}
		// A binary phenotype would otherwise fail on naming the parameters of
		// its missing second level, and a discrete one has no outcome to
		// contrast with its baseline.
		std::string const what_to_check = "; check the sample selection (-include_samples_where, -exclude_samples_where,"
			" -include_samples, -exclude_samples), the conditioning variants (-condition_on) and the missing values"
			" of the phenotype and the covariates" ;
		std::string message ;
		if( missing_level >= 0 ) {
			std::string const level = ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( missing_level + 1 ) ) ) ;
			message = "no sample has the level " + level + " of the phenotype \"" + phenotype_name + "\" among the "
				+ std::to_string( samples ) + " samples analysed (those with the phenotype and every covariate present)"
				+ ", so its effects cannot be estimated (give the phenotype without that level)" + what_to_check ;
		} else if( levels.empty() ) {
			message = "no sample has a value of the phenotype \"" + phenotype_name + "\" together with every covariate"
				+ ", so there is nothing to analyse" + what_to_check ;
		} else {
			std::string const level = ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( *levels.begin() + 1 ) ) ) ;
			message = "the phenotype \"" + phenotype_name + "\" has the single level " + level + " among the "
				+ std::to_string( samples ) + " samples analysed (those with the phenotype and every covariate present)"
				+ ", so there is no other outcome to compare it with" + what_to_check ;
		}
		std::string const files = sample_file_names( run ) ;
		throw ruzerev::InputError( files, message ) ;
	}

	namespace impl {
		std::string construct_parameter_name(
			std::string const& phenotype_name,
			ruzerev::CrossCohortCovariateValueMapping const* mapping,
			std::string const& column_name,
			int outcome
		) {
			RUZ_CHECK( mapping != nullptr ) ;
			ruzerev::VariantEntry const level = mapping->get_unmapped_value( ruzerev::VariantEntry( outcome + 1 ) ) ;
			return column_name + "/" + phenotype_name + "=" + ruzerev::string_utils::to_string( level ) ;
		}
	}

	ridar::case_control::LogLikelihood::UniquePtr PerVariantComputationManager::create_loglikelihood(
		ridar::case_control::RegressionDesign::UniquePtr design,
		SingleColumnSpec phenotype_spec,
		ValueMapping const& mapping,
		std::string const& kind,
		std::string const&,
		RunData const& run
	) const {
		RUZ_CHECK( design.get() != nullptr ) ;
		std::string const spec_text = "phenotype_spec=" + ruzerev::string_utils::to_string( phenotype_spec ) ;
		std::string const phenotype_name = phenotype_spec.name() ;
		ruzerev::CrossCohortCovariateValueMapping const* const mapping_address = &mapping ;
		auto const naming = [phenotype_name, mapping_address]( std::string const& column_name, int outcome ) {
			return impl::construct_parameter_name( phenotype_name, mapping_address, column_name, outcome ) ;
		} ;

		int const number_of_outcomes = check_outcome_levels( *design, phenotype_name, mapping, run ) ;

		LogLikelihood::UniquePtr likelihood ;
		if( phenotype_spec.type() == ruzerev::CohortIndividualSource::eBinaryPhenotype ) {
			// A binary column with more than two distinct values has outcomes
			// beyond 1.
			Vector const& outcome = design->outcome() ;
			for( Eigen::Index i = 0; i < outcome.size(); ++i ) {
				double const y = outcome( i ) ;
				if( !( std::isnan( y ) || y == 0.0 || y == 1.0 ) ) {
					throw ruzerev::BadArgumentError( create_function, spec_text, "A binary phenotype must have two levels; this one has more." ) ;
				}
			}
			ridar::case_control::LogisticRegressionLogLikelihood::UniquePtr logistic
				= ridar::case_control::LogisticRegressionLogLikelihood::create( std::move( design ) ) ;
			logistic->set_parameter_naming_scheme( naming ) ;
			likelihood = std::move( logistic ) ;
		} else if( phenotype_spec.type() == ruzerev::CohortIndividualSource::eDiscreteCovariate ) {
			// As many outcomes as the highest level among the samples the
			// model can use.
			ridar::case_control::MultinomialRegressionLogLikelihood::UniquePtr multinomial
				= ridar::case_control::MultinomialRegressionLogLikelihood::create( std::move( design ), number_of_outcomes ) ;
			multinomial->set_parameter_naming_scheme( naming ) ;
			likelihood = std::move( multinomial ) ;
		} else {
			throw ruzerev::BadArgumentError(
				"PerVariantComputationManager::create_full_likelihood()",
				spec_text,
				"Expected a column of type B or D."
			) ;
		}

		if( kind == "frequentist" ) {
			return apply_priors( std::move( likelihood ), run.params.priors ) ;
		}
		if( kind == "bayesian" ) {
			// The settings refuse a command line without the prior; this
			// guards a record made otherwise.
			if( run.params.prior_sd.empty() ) {
				throw ruzerev::BadArgumentError( create_function, "-prior_sd", "You must specify -prior_sd when using -method newml and bayesian tests." ) ;
			}
			Vector mean ;
			Matrix covariance ;
			compute_priors( run, *likelihood, &mean, &covariance ) ;
			m_log << "Using prior:\n" << "  --> prior mean = " << mean.transpose() << ".\n--> prior sigma = \n" << covariance << ".\n" ;
			return ridar::case_control::NormalWeightedLogLikelihood::create(
				std::move( likelihood ), mean, covariance, ridar::case_control::NormalWeightedLogLikelihood::eNormalised
			) ;
		}
		return likelihood ;
	}

	void PerVariantComputationManager::compute_priors(
		RunData const& run,
		ridar::case_control::LogLikelihood const& loglikelihood,
		Vector* mean,
		Matrix* covariance
	) const {
		RUZ_CHECK( mean && covariance ) ;
		parameters const& params = run.params ;
		int const K = loglikelihood.number_of_outcomes() ;
		RUZ_CHECK( K >= 2 ) ;
		LogLikelihood::IntegerMatrix const identity = loglikelihood.identify_parameters() ;
		Eigen::Index const R = identity.rows() ;
		// Covariate effects: (mean, standard deviation); the settings have
		// refused a standard deviation that is not above 0.
		std::array< double, 2 > const& covariate_prior = params.likelihood_prior_cov ;
		mean->setConstant( R, covariate_prior[0] ) ;
		covariance->setZero( R, R ) ;
		covariance->diagonal().setConstant( covariate_prior[1] * covariate_prior[1] ) ;

		// The settings have refused standard deviations that are not above 0.
		std::vector< double > const& sds = params.prior_sd ;
		std::size_t const n = sds.size() ;
		if( n % std::size_t( K - 1 ) != 0 ) {
			throw ruzerev::BadArgumentError(
				create_function, "-prior_sd",
				"Wrong number (" + std::to_string( n ) + ") of prior sds specified - expected a multiple of the number of non-baseline outcomes ("
				+ std::to_string( K - 1 ) + ")"
			) ;
		}
		std::vector< double > means( n, 0.0 ) ;
		if( !params.prior_mean.empty() ) {
			means = params.prior_mean ;
			if( means.size() != n ) {
				throw ruzerev::BadArgumentError( create_function, "-prior_mean", "specified means differ in number from sds" ) ;
			}
		}
		std::size_t const block = n / std::size_t( K - 1 ) ;
		// Baseline, predictor and interaction columns come first in the
		// design; the covariates follow them.
		int const W = loglikelihood.get_design().get_number_of_predictor_columns() ;
		for( Eigen::Index r = 0; r < R; ++r ) {
			int const outcome = identity( r, 0 ) ;
			int const column = identity( r, 1 ) ;
			if( column > W ) {
				continue ;
			}
			std::size_t const index = std::size_t( column ) + std::size_t( outcome - 1 ) * block ;
			if( index >= n ) {
				throw ruzerev::BadArgumentError(
					create_function, "-prior_sd",
					"Wrong number (" + std::to_string( n ) + ") of prior sds specified; expected at least " + std::to_string( index + 1 )
				) ;
			}
			( *mean )( r ) = means[ index ] ;
			( *covariance )( r, r ) = sds[ index ] * sds[ index ] ;
		}
	}

	std::vector< PerVariantComputationManager::CovariateRescaling > PerVariantComputationManager::rescale_raw_covariates(
		RunData const& run,
		Matrix* covariates,
		Matrix const& non_missing_covariates
	) const {
		RUZ_CHECK( covariates && non_missing_covariates.rows() == covariates->rows() && non_missing_covariates.cols() == covariates->cols() ) ;
		std::vector< CovariateRescaling > result ;
		parameters const& params = run.params ;
		// Normalised covariates are centred and scaled already. Priors and
		// interactions are given for the covariates' own scale: the
		// covariates stay on it there.
		if( !params.use_raw_covariates || params.frequentist.empty() || !params.priors.empty() || !params.interaction.empty() ) {
			return result ;
		}
		std::vector< int > layout ;
		std::vector< std::string > names ;
		std::vector< std::string > included ;
		get_covariate_layout( run, int( covariates->rows() ), &layout, &names, &included ) ;
		ruzerev::CohortIndividualSource::ColumnSpec const spec = run.sample_sources.at( 0 )->get_column_spec() ;
		for( std::size_t j = 0; j < included.size(); ++j ) {
			if( spec[ spec.find_column( included[j] ) ].is_discrete() ) {
				continue ;
			}
			Eigen::Index const column = layout[j] ;
			RUZ_CHECK( layout[ j + 1 ] == column + 1 && column < covariates->cols() ) ;
			auto values = covariates->col( column ) ;
			auto const present = non_missing_covariates.col( column ) ;
			ColumnSpread const spread = spread_of( values, [&present]( Eigen::Index i ) { return present( i ) != 0 ; } ) ;
			// A constant column stays as it is.
			if( spread.count < 2.0 || !( spread.scale > 0.0 ) ) {
				continue ;
			}
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( present( i ) != 0 ) {
					values( i ) = spread.centred( values( i ) ) / spread.scale ;
				}
			}
			result.push_back( CovariateRescaling{ column, spread.mean + spread.rest, spread.scale } ) ;
		}
		return result ;
	}

	bool PerVariantComputationManager::standardise_over_tested_samples(
		RunData const& run,
		Matrix* covariates,
		Matrix const& non_missing_covariates,
		std::vector< std::string > const& column_sources
	) const {
		RUZ_CHECK( covariates && m_test && non_missing_covariates.rows() == covariates->rows() && non_missing_covariates.cols() == covariates->cols() ) ;
		RUZ_CHECK( column_sources.size() == std::size_t( covariates->cols() ) ) ;
		bool changed = false ;
		for( std::size_t c = 0; c < column_sources.size(); ++c ) {
			// By the mapping itself: raw covariates (-use_raw_covariates) are
			// rescaled over every sample with the fits' estimates reported
			// back on their own scale, which no sample set changes.
			if( !dynamic_cast< ruzerev::NormalisingCrossCohortCovariateValueMapping const* >( &run.value_mapping( column_sources[c] ) ) ) {
				continue ;
			}
			Eigen::Index const column = Eigen::Index( c ) ;
			auto values = covariates->col( column ) ;
			auto const present = non_missing_covariates.col( column ) ;
			ColumnSpread const spread = spread_of( values, [this, &present]( Eigen::Index i ) {
				return present( i ) != 0 && !m_test->separated_by_covariates( int( i ) ) ;
			} ) ;
			if( spread.count < 1.0 ) {
				continue ;
			}
			// Centred only where the samples left do not spread, as the
			// sample file's mapping centres a constant column.
			double const scale = ( spread.scale > 0.0 ) ? spread.scale : 1.0 ;
			for( Eigen::Index i = 0; i < values.size(); ++i ) {
				if( present( i ) != 0 ) {
					values( i ) = spread.centred( values( i ) ) / scale ;
				}
			}
			changed = true ;
		}
		return changed ;
	}

	void PerVariantComputationManager::report_on_raw_scale(
		std::vector< CovariateRescaling > const& rescaling,
		ridar::case_control::LogLikelihood const& likelihood,
		Vector* parameters,
		Matrix* covariance
	) {
		RUZ_CHECK( parameters && covariance ) ;
		LogLikelihood::IntegerMatrix const identity = likelihood.identify_parameters() ;
		Eigen::Index const P = parameters->size() ;
		RUZ_CHECK( identity.rows() == P && covariance->rows() == P && covariance->cols() == P ) ;
		// Baseline, predictor and interaction columns come first in the
		// design; the covariates follow them.
		int const W = likelihood.get_design().get_number_of_predictor_columns() ;
		// The map from fitted to reported parameters: the identity, but for
		// each outcome's baseline and rescaled covariates.
		Matrix transform = Matrix::Identity( P, P ) ;
		for( Eigen::Index r = 0; r < P; ++r ) {
			int const outcome = identity( r, 0 ) ;
			int const column = identity( r, 1 ) ;
			if( column <= W ) {
				continue ;
			}
			for( CovariateRescaling const& rescaled: rescaling ) {
				if( column != W + 1 + rescaled.column ) {
					continue ;
				}
				transform( r, r ) = 1.0 / rescaled.scale ;
				for( Eigen::Index b = 0; b < P; ++b ) {
					if( identity( b, 0 ) == outcome && identity( b, 1 ) == 0 ) {
						transform( b, r ) = -rescaled.centre / rescaled.scale ;
					}
				}
			}
		}
		*parameters = transform * ( *parameters ) ;
		*covariance = transform * ( *covariance ) * transform.transpose() ;
	}
}
