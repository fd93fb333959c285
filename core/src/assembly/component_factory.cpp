#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruvuzezezo/halt_run.hpp"
#include "ruzerev/check.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/RunData.hpp"
#include "assembly/component_factory.hpp"
#include "classic/create_multiple_phenotype_test.hpp"
#include "classic/single_phenotype_fits.hpp"

namespace core {
	namespace {
		// Writes the message of a component that does not exist yet, and ends
		// the run with status -1.
		[[noreturn]] void refuse_unavailable( RunData const& run, std::string const& what ) {
			ruvuzezezo::flush_and_halt( run.tee, "!! Error: " + what + " is not available yet.\n!! Quitting.\n" ) ;
		}
	}

	PerVariantTestComponent::UniquePtr construct_test( RunData const& run ) {
		parameters const& params = run.params ;
		// Several phenotypes are tested together whatever the method (the
		// option checks have refused the methods the test has no fit for).
		if( run.phenotype_indices.size() > 1 ) {
			return create_multiple_phenotype_test( run ) ;
		}
		if( params.method == newml_method ) {
			// The settings refuse any other keyword under this method.
			std::string const& coding = params.haploid_genotype_coding ;
			RUZ_CHECK( coding == "hom" || coding == "het" || coding == "guess" ) ;
			std::unique_ptr< PerVariantComputationManager > manager( new PerVariantComputationManager( run ) ) ;
			if( coding != "guess" ) {
				manager->set_haploid_genotype_coding( coding == "het" ? 1 : 2 ) ;
			}
			return PerVariantTestComponent::UniquePtr( std::move( manager ) ) ;
		}
		PerVariantTestComponent::UniquePtr test = create_single_phenotype_test( run ) ;

		// Every model must have its fit in this build: a run is refused before
		// its first variant rather than left without the results it asked for.
		if( !params.frequentist.empty() || !params.bayesian.empty() ) {
			RUZ_CHECK( run.phenotype_index >= 0 && std::size_t( run.phenotype_index ) < run.phenotype_types.size() ) ;
			bool const continuous = run.phenotype_types[ run.phenotype_index ] == "P" ;
			std::string const phenotype = continuous ? "a continuous phenotype" : "a case/control phenotype" ;
			struct Models {
				char const* kind ;
				char const* option ;
				std::vector< int > const& codes ;
				SinglePhenotypeFit fit ;
			} const lists[] = {
				{ "frequentist", "-frequentist", params.frequentist, choose_frequentist_fit( continuous, params.method ) },
				{ "Bayesian", "-bayesian", params.bayesian, choose_bayesian_fit( continuous, params.method ) }
			} ;
			for( Models const& models: lists ) {
				if( !models.codes.empty() && !fit_is_built( models.fit ) ) {
					std::string choice = models.option ;
					for( int code: models.codes ) {
						choice += " " + run.get_risk_model_name( code ) ;
					}
					refuse_unavailable(
						run,
						std::string( "the " ) + models.kind + " test of " + phenotype + " (" + choice
						+ " with -method " + method_name( params.method ) + ")"
					) ;
				}
			}
		}
		return test ;
	}
}
