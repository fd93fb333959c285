// The VCF fixtures in tests/data/vcf/from_gen (made by bcftools from GEN
// files, see make_fixtures.sh there) must give, variant for variant, the same
// positions, alleles and genotype matrices as the GEN files they came from;
// the per-chromosome files read through a "#" wildcard the same as their
// concatenation; a bgzip file of several blocks the same as its plain text;
// and the long-format copy of the calls the same as their VCF.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/wildcard.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;

namespace {
	std::string const fixtures = TALIVEN_TEST_DATA_DIR "/vcf/from_gen/" ;

	struct Variants {
		std::vector< VariantIdentifyingData > identities ;
		std::vector< Eigen::MatrixXd > genotypes ;
	} ;

	Variants read_variants( SNPDataSource& source, std::string const& spec ) {
		Variants result ;
		VariantIdentifyingData v ;
		while( source.get_snp_identifying_data( &v ) ) {
			Eigen::MatrixXd matrix ;
			vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
			source.read_variant_data()->get( spec, setter ) ;
			result.identities.push_back( v ) ;
			result.genotypes.push_back( matrix ) ;
		}
		return result ;
	}

	Variants read_file( std::string const& filename, std::string const& spec ) {
		SNPDataSource::UniquePtr source = SNPDataSource::create( filename, Chromosome() ) ;
		return read_variants( *source, spec ) ;
	}

	// Same positions and alleles (identifiers aside: the converter writes no
	// IDs) and the same genotype values, compared exactly.
	void expect_same_data( Variants const& left, Variants const& right, std::size_t expected_count ) {
		ASSERT_EQ( left.identities.size(), expected_count ) ;
		ASSERT_EQ( right.identities.size(), expected_count ) ;
		for( std::size_t k = 0; k < expected_count; ++k ) {
			SCOPED_TRACE( k ) ;
			VariantIdentifyingData const& a = left.identities[k] ;
			VariantIdentifyingData const& b = right.identities[k] ;
			EXPECT_EQ( a.get_position(), b.get_position() ) ;
			EXPECT_EQ( a.get_alleles_as_string(), b.get_alleles_as_string() ) ;
			EXPECT_EQ( a.number_of_alleles(), 2u ) ;
			ASSERT_EQ( left.genotypes[k].rows(), 12 ) ;
			EXPECT_TRUE( left.genotypes[k] == right.genotypes[k] )
				<< left.genotypes[k] << "\nagainst\n" << right.genotypes[k] ;
		}
	}

	std::size_t number_of_gzip_members( std::string const& filename ) {
		std::ifstream in( filename, std::ios::binary ) ;
		std::string const data( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() ) ;
		// BGZF: every block is a gzip member whose extra field gives its size.
		std::size_t count = 0 ;
		for( std::size_t position = 0; position + 18 <= data.size(); ++count ) {
			EXPECT_EQ( data.compare( position, 4, "\x1f\x8b\x08\x04" ), 0 ) ;
			std::size_t const size = std::size_t( static_cast< unsigned char >( data[ position + 16 ] ) )
				| ( std::size_t( static_cast< unsigned char >( data[ position + 17 ] ) ) << 8 ) ;
			position += size + 1 ;
		}
		return count ;
	}
}

TEST( VCFMatchesGen, GenotypeProbabilitiesAreThoseOfTheGenFile ) {
	Variants const vcf = read_file( fixtures + "gp.vcf", "GP" ) ;
	Variants const gen = read_file( fixtures + "gp.gen", ":genotypes:" ) ;
	expect_same_data( vcf, gen, 18 ) ;
	EXPECT_EQ( vcf.identities[0].get_position().chromosome(), Chromosome( "01" ) ) ;
	EXPECT_EQ( vcf.identities[17].get_position().chromosome(), Chromosome( "02" ) ) ;
	// Not all hard calls: the probabilities are compared, not rounded.
	EXPECT_NE( vcf.genotypes[0]( 0, 0 ), 0.0 ) ;
	EXPECT_NE( vcf.genotypes[0]( 0, 0 ), 1.0 ) ;
}

TEST( VCFMatchesGen, CallsAreThoseOfAGenFileOfZerosAndOnes ) {
	Variants const vcf = read_file( fixtures + "gt.vcf", ":genotypes:" ) ;
	Variants const gen = read_file( fixtures + "gt.gen", ":genotypes:" ) ;
	expect_same_data( vcf, gen, 18 ) ;
	// The same calls are read from GT in the file that also has GP.
	expect_same_data( read_file( fixtures + "gp.vcf", "GT" ), vcf, 18 ) ;
}

TEST( VCFMatchesGen, PerChromosomeFilesReadLikeTheirConcatenation ) {
	SNPDataSource::UniquePtr chain = SNPDataSourceChain::create(
		wildcard::find_files_by_chromosome( fixtures + "gp_#.vcf", wildcard::eAllChromosomes, '#', "" )
	) ;
	Variants const whole = read_file( fixtures + "gp.vcf", "GP" ) ;
	Variants const parts = read_variants( *chain, "GP" ) ;
	expect_same_data( parts, whole, 18 ) ;
	EXPECT_EQ( parts.identities, whole.identities ) ;
}

TEST( VCFMatchesGen, BgzipBlocksReadLikePlainText ) {
	std::string const compressed = fixtures + "blocks.vcf.gz" ;
	EXPECT_GE( number_of_gzip_members( compressed ), 3u ) ;
	TempDir dir ;
	std::string const plain = dir.path( "blocks.vcf" ) ;
	{
		std::ifstream in( compressed, std::ios::binary ) ;
		boost::iostreams::filtering_istream decompressed ;
		decompressed.push( boost::iostreams::gzip_decompressor() ) ;
		decompressed.push( in ) ;
		std::ofstream out( plain, std::ios::binary ) ;
		boost::iostreams::copy( decompressed, out ) ;
	}
	for( std::string const spec: { "GP", ":genotypes:" } ) {
		SCOPED_TRACE( spec ) ;
		SNPDataSource::UniquePtr from_gzip = SNPDataSource::create( compressed, Chromosome() ) ;
		Variants const a = read_variants( *from_gzip, spec ) ;
		Variants const b = read_file( plain, spec ) ;
		ASSERT_EQ( a.identities.size(), 640u ) ;
		EXPECT_EQ( a.identities, b.identities ) ;
		EXPECT_EQ( a.genotypes, b.genotypes ) ;
		// Again after a rewind, which opens the compressed file anew.
		from_gzip->reset_to_start() ;
		EXPECT_EQ( read_variants( *from_gzip, spec ).genotypes, a.genotypes ) ;
	}
}

TEST( VCFMatchesGen, LongFormatCopyReadsLikeTheVCF ) {
	SNPDataSource::UniquePtr long_format = SNPDataSource::create( fixtures + "gt.long", Chromosome(), std::nullopt, "long" ) ;
	Variants const rows = read_variants( *long_format, ":genotypes:" ) ;
	Variants const vcf = read_file( fixtures + "gt.vcf", ":genotypes:" ) ;
	expect_same_data( rows, vcf, 18 ) ;
	std::vector< std::string > samples ;
	long_format->get_sample_ids( [&]( std::size_t, std::string const& id ) { samples.push_back( id ) ; } ) ;
	ASSERT_EQ( samples.size(), 12u ) ;
	EXPECT_EQ( samples.front(), "s1" ) ;
	EXPECT_EQ( samples.back(), "s12" ) ;
}
