// The haplotype files under data/haplotypes were made by bcftools and plink2
// from one phased VCF file without missing calls (make_fixtures.sh); the GEN
// file beside them holds the same genotypes, made by bcftools too. Each
// haplotype file must read, through the source factory, as the GEN file does:
// the same variants (each tool names them its own way) and, value for value,
// the same genotype matrices.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ParamNames.hpp"

using namespace ruzerev ;

namespace {
	std::string const data = std::string( TALIVEN_TEST_DATA_DIR ) + "/haplotypes/" ;

	struct Variant {
		VariantIdentifyingData identity ;
		Eigen::MatrixXd genotypes ;
	} ;

	// Every variant of the source with its genotypes, read through the genotype
	// setter as the analysis reads them, with the spec given.
	std::vector< Variant > read_all( SNPDataSource& source, std::string const& spec = ":genotypes:" ) {
		std::vector< Variant > result ;
		source.reset_to_start() ;
		VariantIdentifyingData identity ;
		while( source.get_snp_identifying_data( &identity ) ) {
			Variant variant ;
			variant.identity = identity ;
			vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( variant.genotypes, "identity" ) ;
			source.read_variant_data()->get( spec, setter ) ;
			result.push_back( variant ) ;
		}
		return result ;
	}

	std::string text( VariantIdentifyingData const& identity ) {
		return string_utils::to_string( identity ) ;
	}

	// How a tool names a variant, given the GEN file's identity (whose SNPID
	// is chromosome:position_ref_alt and whose rsid is the VCF identifier).
	typedef std::function< VariantIdentifyingData( VariantIdentifyingData const& ) > Naming ;

	VariantIdentifyingData same( VariantIdentifyingData const& gen ) { return gen ; }

	// plink2's haps file: the chromosome stands where the SNPID would.
	VariantIdentifyingData chromosome_as_snpid( VariantIdentifyingData const& gen ) {
		return VariantIdentifyingData(
			"20", gen.get_primary_id(), gen.get_position(), gen.get_allele( 0 ), gen.get_allele( 1 )
		) ;
	}

	// A legend holds one identifier: bcftools writes chromosome:position_ref_alt...
	VariantIdentifyingData snpid_only( VariantIdentifyingData const& gen ) {
		return VariantIdentifyingData( gen.get_identifiers( 1, 2 ).at( 0 ), gen.get_position(), gen.get_allele( 0 ), gen.get_allele( 1 ) ) ;
	}

	// ...and plink2 the VCF identifier.
	VariantIdentifyingData rsid_only( VariantIdentifyingData const& gen ) {
		return VariantIdentifyingData( gen.get_primary_id(), gen.get_position(), gen.get_allele( 0 ), gen.get_allele( 1 ) ) ;
	}

	struct Fixture {
		std::string name ;
		std::string file ;
		std::string filetype ;
		std::string gen ;
		std::string chromosome ;
		Naming naming ;
		std::optional< uint64_t > total ;
	} ;

	std::vector< Fixture > const fixtures = {
		{ "ShapeitFromBcftools", "shapeit_bcftools_20.hap.gz", "shapeit_haplotypes", "phased_20.gen", "20", same, std::nullopt },
		{ "ShapeitFromPlink2", "shapeit_plink2_20.haps", "shapeit_haplotypes", "phased_20.gen", "20", chromosome_as_snpid, std::nullopt },
		{ "ImputeFromBcftools", "impute_bcftools_20.hap.gz", "impute_haplotypes", "phased_20.gen", "20", snpid_only, 10 },
		{ "ImputeFromPlink2", "impute_plink2_20.haps", "impute_haplotypes", "phased_20.gen", "20", rsid_only, 10 },
		// Haploid calls, written "1 -", read as the homozygous triple.
		{ "ImputeHaploidFromBcftools", "impute_bcftools_X.hap.gz", "impute_haplotypes", "phased_X.gen", "X", snpid_only, 3 },
	} ;

	void PrintTo( Fixture const& fixture, std::ostream* out ) {
		*out << fixture.name ;
	}

	class HaplotypeFixture: public ::testing::TestWithParam< Fixture > {} ;
}

TEST_P( HaplotypeFixture, ReadsTheSameVariantsAndGenotypesAsTheGenFile ) {
	Fixture const& fixture = GetParam() ;
	// The chromosome comes from the factory, as for a file found through "#".
	Chromosome const chromosome( fixture.chromosome ) ;
	SNPDataSource::UniquePtr gen = SNPDataSource::create( data + fixture.gen, chromosome ) ;
	SNPDataSource::UniquePtr source = SNPDataSource::create( data + fixture.file, chromosome, std::nullopt, fixture.filetype ) ;
	EXPECT_EQ( source->get_source_spec(), data + fixture.file ) ;
	EXPECT_EQ( source->number_of_samples(), gen->number_of_samples() ) ;
	EXPECT_EQ( source->total_number_of_snps(), fixture.total ) ;

	std::vector< Variant > const expected = read_all( *gen ) ;
	ASSERT_GE( expected.size(), 3u ) ;
	// Listing first, then reading: a compressed file is read again from its
	// start by opening it anew.
	std::vector< VariantIdentifyingData > const listed = get_list_of_snps_in_source( *source ) ;
	for( std::string const spec: { ":genotypes:", "GT" } ) {
		SCOPED_TRACE( spec ) ;
		std::vector< Variant > const read = read_all( *source, spec ) ;
		ASSERT_EQ( read.size(), expected.size() ) ;
		ASSERT_EQ( listed.size(), expected.size() ) ;
		for( std::size_t i = 0; i < expected.size(); ++i ) {
			SCOPED_TRACE( text( expected[i].identity ) ) ;
			VariantIdentifyingData const identity = fixture.naming( expected[i].identity ) ;
			EXPECT_EQ( text( read[i].identity ), text( identity ) ) ;
			EXPECT_TRUE( read[i].identity == identity ) ;
			EXPECT_TRUE( listed[i] == identity ) ;
			EXPECT_EQ( read[i].identity.get_position().chromosome(), chromosome ) ;
			ASSERT_EQ( read[i].genotypes.rows(), expected[i].genotypes.rows() ) ;
			ASSERT_EQ( read[i].genotypes.cols(), 3 ) ;
			EXPECT_TRUE( read[i].genotypes == expected[i].genotypes )
				<< "read:\n" << read[i].genotypes << "\nexpected:\n" << expected[i].genotypes ;
		}
	}
}

INSTANTIATE_TEST_SUITE_P( MadeByTools, HaplotypeFixture, ::testing::ValuesIn( fixtures ), testing_support::NameOfCase() ) ;
