// The per-variant record and its reset between chunks.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/GenomePosition.hpp"
#include "core/PerSnpData.hpp"

namespace {
	bool all_nan( std::vector< double > const& values ) {
		for( double v: values ) {
			if( !std::isnan( v ) ) {
				return false ;
			}
		}
		return true ;
	}

	bool all_nan( std::vector< std::vector< double > > const& values ) {
		for( auto const& inner: values ) {
			if( !all_nan( inner ) ) {
				return false ;
			}
		}
		return true ;
	}
}

TEST( PerSnpData, StartsEmpty ) {
	core::PerSnpData const record ;
	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "(unknown variant)" ) ;
	EXPECT_EQ( record.index, -1 ) ;
	EXPECT_TRUE( record.genotype_probabilities.empty() ) ;
	EXPECT_TRUE( record.frequentist_pvalues.empty() ) ;
	EXPECT_TRUE( std::isnan( record.info ) ) ;
	EXPECT_TRUE( std::isnan( record.average_maximum_posterior_call ) ) ;
	EXPECT_TRUE( std::isnan( record.controls_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( record.cases_hwe_pvalue ) ) ;
	EXPECT_TRUE( record.comments.empty() ) ;
}

TEST( PerSnpData, ClearKeepsEverySizeAndForgetsEveryValue ) {
	core::PerSnpData record ;
	record.snp = ruzerev::VariantIdentifyingData( "S1", "rs1", ruzerev::GenomePosition( "1:5" ), "A", "G" ) ;
	record.index = 12 ;
	record.genotype_probabilities = { Eigen::MatrixXd::Ones( 4, 3 ), Eigen::MatrixXd::Zero( 2, 3 ) } ;
	record.cohort_hwe_pvalues = { 0.5, 0.25 } ;
	record.controls_hwe_pvalue = record.cases_hwe_pvalue = 0.1 ;
	record.control_genotype_counts = record.case_genotype_counts = { { 1, 2, 3 }, { 4, 5, 6 } } ;
	record.cohort_design_counts = record.cohort_control_counts = record.cohort_case_counts = record.cohort_total_counts = { 7, 8 } ;
	record.frequentist_pvalues = record.frequentist_info = { 0.01 } ;
	record.bayesian_log10_bfs = { 1, 2 } ;
	record.frequentist_betas = record.frequentist_ses = { { 0.3, 0.4 } } ;
	record.bayesian_betas = record.bayesian_ses = { { 0.3 }, {} } ;
	record.het_odds_ratio = record.hom_odds_ratio = record.allelic_odds_ratio = { 1, 0.5, 2 } ;
	record.average_maximum_posterior_call = record.info = 0.9 ;
	record.comments = { "a", "b" } ;

	record.clear() ;

	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "(unknown variant)" ) ;
	EXPECT_EQ( record.snp.number_of_identifiers(), 1u ) ;
	EXPECT_EQ( record.snp.number_of_alleles(), 0u ) ;
	EXPECT_EQ( record.index, -1 ) ;
	ASSERT_EQ( record.genotype_probabilities.size(), 2u ) ;
	EXPECT_EQ( record.genotype_probabilities[0].rows(), 4 ) ;
	EXPECT_EQ( record.genotype_probabilities[1].rows(), 2 ) ;
	for( auto const& matrix: record.genotype_probabilities ) {
		EXPECT_EQ( matrix.cols(), 3 ) ;
		EXPECT_TRUE( matrix.array().isNaN().all() ) ;
	}
	for( auto const* values: {
		&record.cohort_hwe_pvalues, &record.cohort_design_counts, &record.cohort_control_counts,
		&record.cohort_case_counts, &record.cohort_total_counts, &record.bayesian_log10_bfs
	} ) {
		EXPECT_EQ( values->size(), 2u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &record.frequentist_pvalues, &record.frequentist_info } ) {
		EXPECT_EQ( values->size(), 1u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &record.het_odds_ratio, &record.hom_odds_ratio, &record.allelic_odds_ratio } ) {
		EXPECT_EQ( values->size(), 3u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &record.control_genotype_counts, &record.case_genotype_counts } ) {
		ASSERT_EQ( values->size(), 2u ) ;
		EXPECT_EQ( ( *values )[0].size(), 3u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &record.frequentist_betas, &record.frequentist_ses } ) {
		ASSERT_EQ( values->size(), 1u ) ;
		EXPECT_EQ( ( *values )[0].size(), 2u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &record.bayesian_betas, &record.bayesian_ses } ) {
		ASSERT_EQ( values->size(), 2u ) ;
		EXPECT_EQ( ( *values )[0].size(), 1u ) ;
		EXPECT_TRUE( ( *values )[1].empty() ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	EXPECT_TRUE( std::isnan( record.controls_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( record.cases_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( record.average_maximum_posterior_call ) ) ;
	EXPECT_TRUE( std::isnan( record.info ) ) ;
	EXPECT_TRUE( record.comments.empty() ) ;
}

TEST( PerSnpData, ClearingTheResultsKeepsTheGenotypes ) {
	core::PerSnpData record ;
	record.index = 3 ;
	record.genotype_probabilities = { Eigen::MatrixXd::Ones( 2, 3 ) } ;
	record.frequentist_pvalues = { 0.01 } ;
	record.info = 0.9 ;
	record.comments = { "a" } ;
	record.clear_results() ;
	EXPECT_EQ( record.index, -1 ) ;
	EXPECT_TRUE( std::isnan( record.frequentist_pvalues[0] ) ) ;
	EXPECT_TRUE( std::isnan( record.info ) ) ;
	EXPECT_TRUE( record.comments.empty() ) ;
	EXPECT_TRUE( record.genotype_probabilities[0].isOnes() ) ;
}
