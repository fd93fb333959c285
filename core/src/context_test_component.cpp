/*
 * Chooses the per-variant component for a run from the number of phenotypes, the method number and
 * the summary-statistics flag, tested in that order. The newml method is handled before the flag
 * is looked at, so a run with both gets the computation manager. A request that no branch serves
 * is refused by name.
 */
#include <memory>
#include <string>
#include <utility>
#include "ruzerev/Error.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/context.hpp"

namespace core {
	namespace {
		// The component of a run that asks for summary statistics only, until
		// the summaries exist: it tests nothing and reports no column, so the
		// results hold the variants' identities alone.
		struct NoAssociationTest: public PerVariantTestComponent {
			void operator()( PerSnpData*, ResultCallback ) override {}
			std::string get_summary( std::string const& ) const override { return "" ; }
		} ;

		std::string get_method_name( int method ) {
			char const* const names[] = { "none", "threshold", "score", "expected", "ml", "newml", "em" } ;
			if( method >= 0 && method <= 6 ) {
				return names[ method ] ;
			}
			return std::to_string( method ) ;
		}

		// Must stay equal to the index of "newml" in the name table above, or the refusal text and
		// the branch taken would disagree.
		int const newml_method = 5 ;
	}

	PerVariantTestComponent::UniquePtr context::construct_test() {
		if( m_phenotype_indices.size() > 1 ) {
			refuse_unavailable( "the multiple-phenotype test (-mpheno)" ) ;
		}
		if( params.method == newml_method ) {
			std::string const coding = params.options.get_value( "-haploid_genotype_coding" ) ;
			if( coding != "hom" && coding != "het" && coding != "guess" ) {
				throw ruzerev::BadArgumentError(
					"context::construct_test()",
					"haploid_genotype_coding=\"" + coding + "\", expected \"hom\", \"het\" or \"guess\".",
					""
				) ;
			}
			std::unique_ptr< PerVariantComputationManager > manager( new PerVariantComputationManager( *this ) ) ;
			if( coding != "guess" ) {
				// "het" passes 1 and "hom" passes 2; "guess" makes no call and so leaves the
				// manager's own setting.
				manager->set_haploid_genotype_coding( coding == "het" ? 1 : 2 ) ;
			}
			return PerVariantTestComponent::UniquePtr( std::move( manager ) ) ;
		}
		if( params.flag( "summary_stats_only" ) ) {
			return PerVariantTestComponent::UniquePtr( new NoAssociationTest ) ;
		}
		refuse_unavailable( "the single-phenotype test (-method " + get_method_name( params.method ) + ")" ) ;
	}
}
