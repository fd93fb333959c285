// How a classic test reports one variant: the record's index and the test's
// summaries and model results become named result values, delivered in
// column order.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "classic/Taliven2Base.hpp"

namespace core {
	namespace {
		// Counts are reported as 0 below this (a residue of rounding in
		// sums of probabilities is no count); the sums behind them are kept
		// whole.
		double const reporting_floor = 0.0001 ;

		double floored( double value ) {
			return ( value < reporting_floor ) ? 0.0 : value ;
		}

		// Genotype counts of one group of samples, with the probability mass
		// missing (NULL: each sample's own, 1 where the genotype was not
		// usable) and the group's size.
		struct Counts {
			double AA = 0, AB = 0, BB = 0, null_count = 0, total = 0 ;

			// The frequency of the second allele; without genotypes there is
			// none (NaN, written NA), which is not a frequency of 0.
			double second_allele_frequency() const {
				double const sum = AA + AB + BB ;
				return ( sum != 0 ) ? ( AB + 2.0 * BB ) / ( 2.0 * sum ) : std::numeric_limits< double >::quiet_NaN() ;
			}

			// The frequency of the first allele (`first`) or the second, as
			// computed: one copy among 12,000 alleles is 8.3e-05. It is 0
			// only where the counts that carry the allele (its homozygote
			// and the heterozygote) are both reported as 0, so that the
			// frequency agrees with them.
			double reported_frequency( double frequency, bool first ) const {
				double const homozygote = first ? AA : BB ;
				// Without genotypes there is no frequency (NaN).
				if( std::isnan( frequency ) ) {
					return frequency ;
				}
				return ( floored( homozygote ) == 0.0 && floored( AB ) == 0.0 ) ? 0.0 : frequency ;
			}
		} ;

		// log10 of the weighted mean of the Bayes factors 10^log10_bfs[j],
		// computed relative to the largest, so that large factors do not
		// overflow; NaN when a factor is NaN.
		double log10_mean_bayes_factor( std::vector< double > const& log10_bfs, std::vector< int > const& weights ) {
			RUZ_CHECK( log10_bfs.size() == weights.size() ) ;
			double largest = -std::numeric_limits< double >::infinity() ;
			double total_weight = 0.0 ;
			for( std::size_t j = 0; j < log10_bfs.size(); ++j ) {
				if( std::isnan( log10_bfs[j] ) ) {
					return std::numeric_limits< double >::quiet_NaN() ;
				}
				if( weights[j] != 0 ) {
					largest = std::max( largest, log10_bfs[j] ) ;
				}
				total_weight += weights[j] ;
			}
			if( !std::isfinite( largest ) ) {
				// No weighted factor, or one that is infinite: the plain sum
				// says all there is.
				largest = 0.0 ;
			}
			double sum = 0.0 ;
			for( std::size_t j = 0; j < log10_bfs.size(); ++j ) {
				sum += weights[j] * std::pow( 10.0, log10_bfs[j] - largest ) ;
			}
			return largest + std::log10( sum ) - std::log10( total_weight ) ;
		}
	}

	bool Taliven2Base::binary_phenotype() const {
		return pheno_num >= 0 && std::size_t( pheno_num ) < phenotype_types.size() && phenotype_types[ pheno_num ] == "B" ;
	}

	void Taliven2Base::operator()( PerSnpData* snp, ResultCallback callback ) {
		RUZ_CHECK( snp ) ;
		variant_results.clear() ;
		if( summaries_from_sums() ) {
			summarise_complete_samples( *snp ) ;
		} else {
			test_impl( *snp ) ;
		}
		output_snp( *snp, variant_results, callback ) ;
	}

	void Taliven2Base::output_snp( PerSnpData const& snp, ClassicResults const& results, ResultCallback const& callback ) const {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( m_cohort_column_names.size() == cohorts ) ;
		RUZ_CHECK( results.case_genotype_counts.size() == cohorts && results.control_genotype_counts.size() == cohorts ) ;
		RUZ_CHECK( results.cohort_total_counts.size() == cohorts && results.cohort_hwe_pvalues.size() == cohorts ) ;
		RUZ_CHECK( results.cohort_case_counts.size() == cohorts && results.cohort_control_counts.size() == cohorts ) ;
		RUZ_CHECK( results.case_missing_mass.size() == cohorts && results.control_missing_mass.size() == cohorts ) ;
		bool const binary = binary_phenotype() ;
		bool const debug = params.debugxq ;

		callback( "index", ruzerev::VariantEntry( snp.index ) ) ;
		callback( "average_maximum_posterior_call", results.average_maximum_posterior_call ) ;
		callback( "info", results.info ) ;
		if( debug ) {
			output_tee() << "finished writing snp info" << "\n" ;
		}

		Counts all, cases, controls ;
		for( std::size_t k = 0; k < cohorts; ++k ) {
			std::vector< double > const& case_counts = results.case_genotype_counts[k] ;
			std::vector< double > const& control_counts = results.control_genotype_counts[k] ;
			RUZ_CHECK( case_counts.size() == 3 && control_counts.size() == 3 ) ;
			double const AA = case_counts[0] + control_counts[0] ;
			double const AB = case_counts[1] + control_counts[1] ;
			double const BB = case_counts[2] + control_counts[2] ;
			// Each sample's own missing mass: a row summing to more than 1
			// misses none and cancels no other sample's.
			double const null_count = results.case_missing_mass[k] + results.control_missing_mass[k] ;
			CohortColumnNames const& names = m_cohort_column_names[k] ;
			callback( names.AA, floored( AA ) ) ;
			callback( names.AB, floored( AB ) ) ;
			callback( names.BB, floored( BB ) ) ;
			callback( names.null_count, floored( null_count ) ) ;

			all.AA += AA ;
			all.AB += AB ;
			all.BB += BB ;
			all.null_count += null_count ;
			all.total += results.cohort_total_counts[k] ;
			cases.AA += case_counts[0] ;
			cases.AB += case_counts[1] ;
			cases.BB += case_counts[2] ;
			cases.null_count += results.case_missing_mass[k] ;
			cases.total += results.cohort_case_counts[k] ;
			controls.AA += control_counts[0] ;
			controls.AB += control_counts[1] ;
			controls.BB += control_counts[2] ;
			controls.null_count += results.control_missing_mass[k] ;
			controls.total += results.cohort_control_counts[k] ;
		}

		struct Group { char const* stem ; Counts const& counts ; } ;
		Group const groups[] = { { "all_", all }, { "cases_", cases }, { "controls_", controls } } ;
		for( Group const& group: groups ) {
			if( &group.counts != &all && !binary ) {
				break ;
			}
			std::string const stem = group.stem ;
			callback( stem + "AA", floored( group.counts.AA ) ) ;
			callback( stem + "AB", floored( group.counts.AB ) ) ;
			callback( stem + "BB", floored( group.counts.BB ) ) ;
			callback( stem + "NULL", floored( group.counts.null_count ) ) ;
			callback( stem + "total", floored( group.counts.total ) ) ;
		}

		// The minor allele is the one rarer among all samples; cases and
		// controls report the same allele's frequency. A group without
		// genotypes has none (NaN stays NaN through 1 - f, and compares
		// false).
		double all_frequency = all.second_allele_frequency() ;
		double case_frequency = cases.second_allele_frequency() ;
		double control_frequency = controls.second_allele_frequency() ;
		bool const first_is_minor = all_frequency > 1.0 - all_frequency ;
		if( first_is_minor ) {
			all_frequency = 1.0 - all_frequency ;
			case_frequency = 1.0 - case_frequency ;
			control_frequency = 1.0 - control_frequency ;
		}
		callback( "all_maf", all.reported_frequency( all_frequency, first_is_minor ) ) ;
		if( binary ) {
			callback( "cases_maf", cases.reported_frequency( case_frequency, first_is_minor ) ) ;
			callback( "controls_maf", controls.reported_frequency( control_frequency, first_is_minor ) ) ;
		}
		// The share of the samples (with phenotype and covariates) whose
		// genotype was not usable: all_NULL over all_total as reported, so
		// that a rounding residue in the sums is no missing data.
		callback( "missing_data_proportion", floored( all.null_count ) / all.total ) ;

		if( params.hwe ) {
			for( std::size_t k = 0; k < cohorts; ++k ) {
				callback( m_cohort_column_names[k].hwe, results.cohort_hwe_pvalues[k] ) ;
			}
			if( binary ) {
				callback( "cases_hwe", results.cases_hwe_pvalue ) ;
				callback( "controls_hwe", results.controls_hwe_pvalue ) ;
			}
		}

		if( binary ) {
			struct Ratio { char const* stem ; std::vector< double > const& values ; } const ratios[] = {
				{ "het_OR", results.het_odds_ratio }, { "hom_OR", results.hom_odds_ratio }, { "all_OR", results.allelic_odds_ratio }
			} ;
			for( Ratio const& ratio: ratios ) {
				RUZ_CHECK( ratio.values.size() == 3 ) ;
				std::string const stem = ratio.stem ;
				callback( stem, ratio.values[0] ) ;
				callback( stem + "_lower", ratio.values[1] ) ;
				callback( stem + "_upper", ratio.values[2] ) ;
			}
		}

		if( debug ) {
			output_tee() << "writing frequentist summaries" << "\n" ;
		}
		bool const reports_information = params.method == score_method || params.method == ml_method || params.method == em_method ;
		RUZ_CHECK( results.frequentist_pvalues.size() <= params.frequentist.size() ) ;
		for( std::size_t j = 0; j < results.frequentist_pvalues.size(); ++j ) {
			std::string const prefix = run.get_association_test_column_name_prefix( "frequentist_" + get_risk_model_name( params.frequentist[j] ) ) + "_" ;
			std::vector< double > const& estimates = results.frequentist_betas.at( j ) ;
			std::vector< double > const& errors = results.frequentist_ses.at( j ) ;
			RUZ_CHECK( estimates.size() == errors.size() ) ;
			callback( prefix + "pvalue", results.frequentist_pvalues[j] ) ;
			callback( prefix + "info", reports_information ? ruzerev::VariantEntry( results.frequentist_info.at( j ) ) : ruzerev::VariantEntry() ) ;
			for( std::size_t i = 0; i < estimates.size(); ++i ) {
				std::string const number = std::to_string( i + 1 ) ;
				callback( prefix + "beta_" + number, estimates[i] ) ;
				callback( prefix + "se_" + number, errors[i] ) ;
			}
		}

		if( debug ) {
			output_tee() << "writing bayesian summaries" << "\n" ;
		}
		RUZ_CHECK( results.bayesian_log10_bfs.size() <= params.bayesian.size() ) ;
		for( std::size_t j = 0; j < results.bayesian_log10_bfs.size(); ++j ) {
			std::string const prefix = run.get_association_test_column_name_prefix( "bayesian_" + get_risk_model_name( params.bayesian[j] ) ) + "_" ;
			callback( prefix + "log10_bf", results.bayesian_log10_bfs[j] ) ;
			if( j < results.bayesian_betas.size() ) {
				std::vector< double > const& estimates = results.bayesian_betas[j] ;
				std::vector< double > const& errors = results.bayesian_ses.at( j ) ;
				RUZ_CHECK( estimates.size() == errors.size() ) ;
				for( std::size_t i = 0; i < estimates.size(); ++i ) {
					std::string const number = std::to_string( i + 1 ) ;
					callback( prefix + "beta_" + number, estimates[i] ) ;
					callback( prefix + "se_" + number, errors[i] ) ;
				}
			}
		}
		if( params.use_mean_bf ) {
			callback(
				run.get_association_test_column_name_prefix( "bayesian_mean_bf" ),
				log10_mean_bayes_factor( results.bayesian_log10_bfs, params.mean_bf_weights )
			) ;
		}

		callback(
			"comment",
			results.comments.empty() ? ruzerev::VariantEntry() : ruzerev::VariantEntry( ruzerev::string_utils::join( results.comments, ";" ) )
		) ;
	}
}
