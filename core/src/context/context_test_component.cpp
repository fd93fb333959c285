/*
 * Picks the per-variant test for a run: several phenotypes go to the multiple-phenotype test,
 * otherwise newml_method gets a computation manager, and what remains gets the single-phenotype
 * test. Only that last path checks here that the requested frequentist and Bayesian models have a
 * fit.
 */
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/context.hpp"
#include "classic/create_multiple_phenotype_test.hpp"
#include "classic/single_phenotype_fits.hpp"

namespace core {
	PerVariantTestComponent::UniquePtr context::construct_test() {
		// Several phenotypes are tested together whatever the method (the
		// option checks have refused the methods the test has no fit for).
		if( m_phenotype_indices.size() > 1 ) {
			return create_multiple_phenotype_test( *this ) ;
		}
		if( params.method == newml_method ) {
			std::string const coding = params.haploid_genotype_coding ;
			if( coding != "hom" && coding != "het" && coding != "guess" ) {
				throw ruzerev::BadArgumentError(
					"context::construct_test()",
					"haploid_genotype_coding=\"" + coding + "\", expected \"hom\", \"het\" or \"guess\".",
					""
				) ;
			}
			// Held by its concrete type so that the coding can be set before it is moved into the
			// returned pointer.
			std::unique_ptr< PerVariantComputationManager > manager( new PerVariantComputationManager( *this ) ) ;
			if( coding != "guess" ) {
				// "het" passes 1 and "hom" passes 2; for "guess" the setter is not called at all.
				manager->set_haploid_genotype_coding( coding == "het" ? 1 : 2 ) ;
			}
			return PerVariantTestComponent::UniquePtr( std::move( manager ) ) ;
		}
		PerVariantTestComponent::UniquePtr test = create_single_phenotype_test( *this ) ;

		// Every model must have its fit in this build: a run is refused before
		// its first variant rather than left without the results it asked for.
		if( !params.frequentist.empty() || !params.bayesian.empty() ) {
			// The index is signed, so a negative one must be ruled out before the cast, which
			// would turn it into a huge value.
			RUZ_CHECK( m_phenotype_index >= 0 && std::size_t( m_phenotype_index ) < phenotype_types.size() ) ;
			// A type other than "P" is handled as case/control, in both the choice of fit and the
			// message.
			bool const continuous = phenotype_types[ m_phenotype_index ] == "P" ;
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
				// A list without codes is skipped, so a missing Bayesian fit does not stop a run
				// that asks only for frequentist models.
				if( !models.codes.empty() && !fit_is_built( models.fit ) ) {
					std::string choice = models.option ;
					for( int code: models.codes ) {
						choice += " " + get_risk_model_name( code ) ;
					}
					refuse_unavailable(
						std::string( "the " ) + models.kind + " test of " + phenotype + " (" + choice
						+ " with -method " + method_name( params.method ) + ")"
					) ;
				}
			}
		}
		return test ;
	}
}
