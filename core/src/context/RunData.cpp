/*
 * Gives the tests a read-only view of a context: the constructor takes over its settings,
 * phenotypes and covariates, and the methods pass questions that need its lookups back to that
 * context. The context must therefore have read its sample files before a view is made, and must
 * outlive it.
 */
#include <string>
#include "core/RunData.hpp"
#include "core/context.hpp"
#include "context/variant_matching.hpp"

namespace core {
	RunData::RunData( context const& owner ):
		params( owner.params ),
		tee( owner.params.ostream_tee ),
		sample_sources( owner.m_sample_sources ),
		value_mappings( owner.m_value_mappings ),
		cohort_sample_counts( owner.m_cohort_sample_counts ),
		phenotype_index( owner.m_phenotype_index ),
		phenotype_indices( owner.m_phenotype_indices ),
		phenotype_names( owner.phenotype_names ),
		phenotype_types( owner.phenotype_types ),
		phenotypes( owner.m_phenotypes ),
		covariates( owner.m_covariates ),
		covariate_column_indices( owner.m_covariate_column_indices ),
		covariate_names( owner.covariate_names ),
		covariate_types( owner.covariate_types ),
		chosen_covariates( owner.m_chosen_covariates ),
		left_out_levels( owner.m_left_out_levels ),
		left_out_covariates( owner.m_left_out_covariates ),
		conditioning_variants( owner.m_conditioning_variants ),
		conditioning_covariate_names( owner.m_conditioning_covariate_names ),
		m_owner( owner )
	{}

	bool RunData::conditions_on( ruzerev::VariantIdentifyingData const& variant ) const {
		for( ruzerev::VariantIdentifyingData const& conditioning: conditioning_variants ) {
			// A pair accepted by same_variant is still passed over when chromosome_known_in_one
			// holds for it; the scan then goes on, as a later entry may match.
			if( impl::same_variant( conditioning, variant ) && !impl::chromosome_known_in_one( conditioning, variant ) ) {
				return true ;
			}
		}
		return false ;
	}

	tabulo::Storage& RunData::storage() const {
		return m_owner.storage() ;
	}

	tabulo::Storage* RunData::storage_if_any() const {
		// Null while no storage is set, where storage() would fail its check; the context keeps
		// ownership.
		return m_owner.m_storage.get() ;
	}

	std::string RunData::get_association_test_column_name_prefix( std::string const& test_name ) const {
		return m_owner.get_association_test_column_name_prefix( test_name ) ;
	}

	std::string RunData::get_phenotype_name( unsigned int i ) const {
		return m_owner.get_phenotype_name( i ) ;
	}

	std::string RunData::get_covariate_name( unsigned int i ) const {
		// Here i is a zero-based position among the chosen covariates: with chosen places {3}, i =
		// 0 gives covariate_names[2].
		return m_owner.get_covariate_name( i ) ;
	}

	ruzerev::CrossCohortCovariateValueMapping const& RunData::value_mapping( std::string const& column_name ) const {
		return m_owner.value_mapping( column_name ) ;
	}

	std::string RunData::get_risk_model_name( int model ) const {
		return m_owner.get_risk_model_name( model ) ;
	}
}
