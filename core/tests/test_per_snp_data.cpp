// The per-variant record and its reset between chunks.

#include <string>
#include <gtest/gtest.h>
#include "ruzerev/GenomePosition.hpp"
#include "core/PerSnpData.hpp"

// Follows a record through the states it can be in: newly constructed, reset by clear(), which
// keeps the shape of its storage but no value, and reset by clear_identity(), which leaves the
// genotypes alone.
TEST( PerSnpData, StartsEmpty ) {
	core::PerSnpData const record ;
	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "(unknown variant)" ) ;
	EXPECT_EQ( record.index, -1 ) ;
	EXPECT_TRUE( record.genotype_probabilities.empty() ) ;
}

TEST( PerSnpData, ClearKeepsEverySizeAndForgetsEveryValue ) {
	core::PerSnpData record ;
	record.snp = ruzerev::VariantIdentifyingData( "S1", "rs1", ruzerev::GenomePosition( "1:5" ), "A", "G" ) ;
	record.index = 12 ;
	// Different row counts show that each matrix keeps its own size, and neither ones nor zeros
	// can pass for the NaN expected after the reset.
	record.genotype_probabilities = { Eigen::MatrixXd::Ones( 4, 3 ), Eigen::MatrixXd::Zero( 2, 3 ) } ;
	record.haploid_samples = { { 0, 3 }, { 1 } } ;

	record.clear() ;

	// No sample's call is haploid any more; a list per cohort stays.
	ASSERT_EQ( record.haploid_samples.size(), 2u ) ;
	EXPECT_TRUE( record.haploid_samples[0].empty() && record.haploid_samples[1].empty() ) ;

	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "(unknown variant)" ) ;
	// The placeholder id still counts as one identifier, while both alleles are gone.
	EXPECT_EQ( record.snp.number_of_identifiers(), 1u ) ;
	EXPECT_EQ( record.snp.number_of_alleles(), 0u ) ;
	EXPECT_EQ( record.index, -1 ) ;
	// ASSERT, not EXPECT: with fewer matrices the indexing below would read out of range.
	ASSERT_EQ( record.genotype_probabilities.size(), 2u ) ;
	EXPECT_EQ( record.genotype_probabilities[0].rows(), 4 ) ;
	EXPECT_EQ( record.genotype_probabilities[1].rows(), 2 ) ;
	for( auto const& matrix: record.genotype_probabilities ) {
		EXPECT_EQ( matrix.cols(), 3 ) ;
		EXPECT_TRUE( matrix.array().isNaN().all() ) ;
	}
}

TEST( PerSnpData, ClearingTheIdentityKeepsTheGenotypes ) {
	core::PerSnpData record ;
	record.snp = ruzerev::VariantIdentifyingData( "rs1" ) ;
	record.index = 3 ;
	record.genotype_probabilities = { Eigen::MatrixXd::Ones( 2, 3 ) } ;
	// Unlike clear(), which would turn these ones into NaN.
	record.clear_identity() ;
	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "(unknown variant)" ) ;
	EXPECT_EQ( record.index, -1 ) ;
	EXPECT_TRUE( record.genotype_probabilities[0].isOnes() ) ;
}
