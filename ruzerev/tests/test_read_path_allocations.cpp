// Once the first variants have sized every buffer, reading further variants'
// identities and genotypes into the genotype matrix allocates nothing: the
// readers are lent by their sources and work on the sources' reused buffers,
// and identities are built in place. Checked for the formats whose readers
// take that path, read through the factory, through a chain and with samples
// left out, as the analysis reads them.
#include <cstddef>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/SampleFilteringSNPDataSource.hpp"
#include "ruzerev/wildcard.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "BgenWriter.hpp"
#include "LargestAllocation.hpp"
#include "ParamNames.hpp"
#include "TempDir.hpp"
#include "TextFormats.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	std::size_t const number_of_variants = 40 ;
	std::size_t const number_of_samples = 12 ;

	// Identities of one length (10 to 49), so that the lines and texts the
	// first variants size hold every later one.
	VariantId variant( std::size_t v ) {
		return { "SNP" + std::to_string( 10 + v ), "rs" + std::to_string( 10 + v ), "01", uint32_t( 1000 + v ) } ;
	}

	int call( std::size_t v, std::size_t i ) { return int( ( v + i ) % 4 ) - 1 ; }

	std::vector< std::vector< int > > all_calls() {
		std::vector< std::vector< int > > calls( number_of_variants ) ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				calls[v].push_back( call( v, i ) ) ;
			}
		}
		return calls ;
	}

	std::vector< VariantId > all_variants() {
		std::vector< VariantId > result ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			result.push_back( variant( v ) ) ;
		}
		return result ;
	}

	std::string bgen( uint32_t compression ) {
		BgenFile file ;
		file.compression = compression ;
		file.number_of_samples = uint32_t( number_of_samples ) ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			std::vector< std::array< uint32_t, 2 > > values ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				values.push_back( { uint32_t( 10 * i ), uint32_t( v ) } ) ;
			}
			file.add_variant( variant( v ), bgen_v12_diploid_payload( values ) ) ;
		}
		return file.contents() ;
	}

	// One format: how to write it into a directory, returning the name to open.
	struct Format {
		std::string name ;
		std::string ( *write )( TempDir const& ) ;
	} ;

	std::vector< Format > const formats = {
		{ "GEN", []( TempDir const& dir ) {
			std::string text ;
			std::vector< std::vector< int > > const calls = all_calls() ;
			for( std::size_t v = 0; v < number_of_variants; ++v ) {
				text += gen_line( variant( v ), call_probabilities( calls[v] ) ) ;
			}
			return dir.write( "a.gen", text ) ;
		} },
		{ "dosage", []( TempDir const& dir ) {
			std::vector< std::string > names ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				names.push_back( "s" + std::to_string( i ) ) ;
			}
			return dir.write( "a.dosage", dosage_file( names, all_variants(), all_calls() ) ) ;
		} },
		{ "PLINK binary", []( TempDir const& dir ) {
			PlinkFileset const fileset = plink_fileset( all_variants(), all_calls() ) ;
			dir.write( "a.bim", fileset.bim ) ;
			dir.write( "a.fam", fileset.fam ) ;
			return dir.write( "a.bed", fileset.bed ) ;
		} },
		{ "BGEN zlib", []( TempDir const& dir ) { return dir.write( "a.bgen", bgen( eBgenZlib ) ) ; } },
		{ "BGEN zstd", []( TempDir const& dir ) { return dir.write( "z.bgen", bgen( eBgenZstd ) ) ; } },
	} ;

	void PrintTo( Format const& format, std::ostream* out ) {
		*out << format.name ;
	}

	// Reads every variant into the matrix; returns how many allocations the
	// reads of the fifth to the last variant made (the end of the data is
	// not a variant). The first variants size the buffers, among them the
	// identity objects that a source and the chain around it swap.
	std::size_t allocations_after_warm_up( SNPDataSource& source, std::size_t* count ) {
		Eigen::MatrixXd genotypes ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		VariantIdentifyingData variant ;
		std::size_t before = 0, after = 0 ;
		*count = 0 ;
		while( source.get_snp_identifying_data( &variant ) ) {
			source.read_variant_data()->get( ":genotypes:", setter ) ;
			after = number_of_allocations.load() ;
			if( ++*count == 4 ) {
				before = after ;
			}
		}
		return after - before ;
	}

	class ReadPath: public ::testing::TestWithParam< Format > {} ;
}

TEST_P( ReadPath, AllocatesNothingPerVariantOnceWarm ) {
	TempDir dir ;
	std::string const file = GetParam().write( dir ) ;
	{
		SNPDataSource::UniquePtr source = SNPDataSource::create( file, Chromosome() ) ;
		std::size_t count = 0 ;
		EXPECT_EQ( allocations_after_warm_up( *source, &count ), 0u ) ;
		EXPECT_EQ( count, number_of_variants ) ;
	}
	{
		SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create( { wildcard::FilenameMatch( file, "01" ) } ) ;
		std::size_t count = 0 ;
		EXPECT_EQ( allocations_after_warm_up( *chain, &count ), 0u ) ;
		EXPECT_EQ( count, number_of_variants ) ;
	}
	{
		// Checking each variant's chromosome against the one the match names.
		SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create( { wildcard::FilenameMatch( file, "01" ) } ) ;
		chain->refuse_variants_off_named_chromosomes( []( std::size_t, Chromosome const&, VariantIdentifyingData const& ) { return std::string( "off" ) ; } ) ;
		std::size_t count = 0 ;
		EXPECT_EQ( allocations_after_warm_up( *chain, &count ), 0u ) ;
		EXPECT_EQ( count, number_of_variants ) ;
	}
	{
		// With samples left out, as sample selection reads.
		SNPDataSource::UniquePtr filtered = SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), { 1, 4 } ) ;
		std::size_t count = 0 ;
		EXPECT_EQ( allocations_after_warm_up( *filtered, &count ), 0u ) ;
		EXPECT_EQ( count, number_of_variants ) ;
	}
}

INSTANTIATE_TEST_SUITE_P( Formats, ReadPath, ::testing::ValuesIn( formats ), NameOfCase() ) ;
