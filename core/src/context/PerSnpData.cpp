#include <algorithm>
#include <limits>
#include <vector>
#include "core/PerSnpData.hpp"

namespace core {
	namespace {
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;

		void set_to_nan( std::vector< double >& values ) {
			std::fill( values.begin(), values.end(), NaN ) ;
		}

		void set_to_nan( std::vector< std::vector< double > >& values ) {
			for( auto& inner: values ) {
				set_to_nan( inner ) ;
			}
		}
	}

	PerSnpData::PerSnpData():
		snp( "(unknown variant)" ),
		index( -1 ),
		controls_hwe_pvalue( NaN ),
		cases_hwe_pvalue( NaN ),
		average_maximum_posterior_call( NaN ),
		info( NaN )
	{}

	void PerSnpData::clear() {
		clear_results() ;
		for( auto& matrix: genotype_probabilities ) {
			matrix.setConstant( NaN ) ;
		}
	}

	void PerSnpData::clear_results() {
		// Copying keeps the storage of the record's strings for the next variant.
		static ruzerev::VariantIdentifyingData const unknown_variant( "(unknown variant)" ) ;
		snp = unknown_variant ;
		index = -1 ;
		set_to_nan( cohort_hwe_pvalues ) ;
		controls_hwe_pvalue = NaN ;
		cases_hwe_pvalue = NaN ;
		set_to_nan( control_genotype_counts ) ;
		set_to_nan( case_genotype_counts ) ;
		set_to_nan( cohort_design_counts ) ;
		set_to_nan( cohort_control_counts ) ;
		set_to_nan( cohort_case_counts ) ;
		set_to_nan( cohort_total_counts ) ;
		set_to_nan( frequentist_pvalues ) ;
		set_to_nan( bayesian_log10_bfs ) ;
		set_to_nan( frequentist_betas ) ;
		set_to_nan( frequentist_ses ) ;
		set_to_nan( bayesian_betas ) ;
		set_to_nan( bayesian_ses ) ;
		set_to_nan( frequentist_info ) ;
		set_to_nan( het_odds_ratio ) ;
		set_to_nan( hom_odds_ratio ) ;
		set_to_nan( allelic_odds_ratio ) ;
		average_maximum_posterior_call = NaN ;
		info = NaN ;
		comments.clear() ;
	}
}
