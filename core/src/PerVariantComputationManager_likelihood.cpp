/*
 * Turns a regression design into the logistic log-likelihood that the tests maximise, after
 * checking that the phenotype is one it can handle. The checks on the column type and on the
 * outcome values run while the design is still held here; the design is then moved into the
 * likelihood, which is given a function for naming its parameters. Requests for a Bayesian test or
 * for -prior are refused before the likelihood is returned.
 */
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include "core/PerVariantComputationManager.hpp"
#include "core/context.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"

// The likelihood of each model of the likelihood-based run.

namespace core {
	namespace impl {
		std::string construct_parameter_name(
			std::string const& phenotype_name,
			ruzerev::CrossCohortCovariateValueMapping const* mapping,
			std::string const& column_name,
			int outcome
		) {
			RUZ_CHECK( mapping != nullptr ) ;
			// Outcomes count from 0 and the mapping's values from 1, so outcome 1 looks up mapped
			// value 2. If that level prints as "case", column "x" of phenotype "y" is named
			// "x/y=case".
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
		context const& context
	) const {
		RUZ_CHECK( design.get() != nullptr ) ;
		std::string const spec_text = "phenotype_spec=" + ruzerev::string_utils::to_string( phenotype_spec ) ;
		// Type D is tested ahead of the general type check so that it gets its own message.
		if( phenotype_spec.type() == ruzerev::CohortIndividualSource::eDiscreteCovariate ) {
			context.refuse_unavailable( "the likelihood-based test of a discrete phenotype of type D (-method newml)" ) ;
		}
		if( phenotype_spec.type() != ruzerev::CohortIndividualSource::eBinaryPhenotype ) {
			throw ruzerev::BadArgumentError(
				"PerVariantComputationManager::create_full_likelihood()",
				spec_text,
				"Expected a column of type B or D."
			) ;
		}
		// A binary column with more than two distinct values has outcomes
		// beyond 1.
		{
			Vector const& outcome = design->outcome() ;
			for( Eigen::Index i = 0; i < outcome.size(); ++i ) {
				double const y = outcome( i ) ;
				// NaN outcomes are let through, as they do not count as a third level.
				if( !( std::isnan( y ) || y == 0.0 || y == 1.0 ) ) {
					throw ruzerev::BadArgumentError(
						"PerVariantComputationManager::create_loglikelihood()",
						spec_text,
						"A binary phenotype must have two levels; this one has more."
					) ;
				}
			}
		}
		// Moving gives up the design, so the outcome loop has to come before this.
		ridar::case_control::LogisticRegressionLogLikelihood::UniquePtr likelihood
			= ridar::case_control::LogisticRegressionLogLikelihood::create( std::move( design ) ) ;
		std::string const phenotype_name = phenotype_spec.name() ;
		// The naming function keeps its own copy of the phenotype name but only the address of the
		// mapping, so the mapping must outlive each use of that function.
		ruzerev::CrossCohortCovariateValueMapping const* const mapping_address = &mapping ;
		likelihood->set_parameter_naming_scheme(
			[phenotype_name, mapping_address]( std::string const& column_name, int outcome ) {
				return impl::construct_parameter_name( phenotype_name, mapping_address, column_name, outcome ) ;
			}
		) ;
		if( kind == "bayesian" ) {
			context.refuse_unavailable( "the Bayesian likelihood-based test (-method newml with -bayesian)" ) ;
		}
		if( kind == "frequentist" && context.params.options.check_if_option_was_supplied( "-prior" ) ) {
			context.refuse_unavailable( "the option -prior" ) ;
		}
		return ridar::case_control::LogLikelihood::UniquePtr( std::move( likelihood ) ) ;
	}
}
