// Inputs with which the readers' fuzz targets (fuzz/) broke a reader, each
// with the error it must end in now. The same inputs are in the fuzz corpus,
// so the fuzz smoke run replays them under the sanitizers too.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "LargestAllocation.hpp"
#include "TempDir.hpp"


using namespace ruzerev ;
using namespace testing_support ;

namespace {
	std::string from_hex( std::string const& hex ) {
		std::string result ;
		for( std::size_t i = 0; i + 1 < hex.size(); i += 2 ) {
			result.push_back( char( std::stoi( hex.substr( i, 2 ), nullptr, 16 ) ) ) ;
		}
		return result ;
	}

	// Lists the variants, rewinds and reads each one's genotypes, as the
	// program does.
	void read_every_variant( SNPDataSource& source ) {
		get_list_of_snps_in_source( source ) ;
		source.reset_to_start() ;
		Eigen::MatrixXd genotypes ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		VariantIdentifyingData variant ;
		while( source.get_snp_identifying_data( &variant ) ) {
			source.read_variant_data()->get( ":genotypes:", setter ) ;
		}
	}

	// The largest allocation made by `f`, which must raise an exception of
	// type E; returns 0 when it raises none, or another.
	template< typename E >
	std::size_t largest_allocation_until_error( std::function< void() > const& f ) {
		largest_allocation = 0 ;
		try {
			f() ;
		} catch( E const& ) {
			return largest_allocation.load() ;
		} catch( ... ) {
		}
		ADD_FAILURE() << "expected the error" ;
		return 0 ;
	}

	// Far below what the lying sizes in these inputs ask for, and above what
	// reading them needs (the BGEN reader reads in blocks of 1 MiB).
	std::size_t const allocation_limit = std::size_t( 16 ) << 20 ;
}

// The variant count in a BGEN header sized the list of variants before any
// was read: a count of 0xF6FF0002 asked for some 460 GB.
TEST( FuzzRegressions, BgenHeaderVariantCountSizesNoBuffer ) {
	TempDir dir ;
	// The input the fuzzer found: the count is the u32 at offset 8. Its second
	// variant block is damaged.
	std::string const found = dir.write( "found.bgen", from_hex(
		"25000000140000000200fff6030000006267656e0900008011000000030000000100610100620100630700736e705f72"
		"73310300727331020030310a0000000200010000004101000000471c00000013606260028226068eff0c0c4004000f07"
		"00968702736e705f72733203007273320200303114000000020001000000410100000047200000001900000078da6366"
		"606060626002010681ffff81bc86fff54092010024e6041c"
	) ) ;
	std::size_t const largest = largest_allocation_until_error< bgen::BGenError >( [&]() {
		read_every_variant( *SNPDataSource::create( found, Chromosome() ) ) ;
	} ) ;
	EXPECT_LT( largest, allocation_limit ) ;

	// A whole file of one variant (layout 2, one sample, uncompressed) whose
	// header claims 0xF6FF0002: listing stops at the real end of the data and
	// reports the missing variants.
	std::string const lying = dir.write( "lying.bgen", from_hex(
		"14000000" "14000000" "0200fff6" "01000000" "6267656e" "08000000"
		"0000" "0200" "7273" "0200" "3031" "01000000" "0200" "01000000" "41" "01000000" "47"
		"0d000000" "01000000" "0200" "02" "02" "02" "00" "08" "ff" "00"
	) ) ;
	auto source = SNPDataSource::create( lying, Chromosome() ) ;
	largest_allocation = 0 ;
	try {
		get_list_of_snps_in_source( *source ) ;
		ADD_FAILURE() << "expected an error" ;
	} catch( bgen::BGenError const& e ) {
		EXPECT_EQ( e.get_message(), "Source \"" + lying + "\": the header declares 4143906818 variants but the file ends after 1" ) ;
	}
	EXPECT_LT( largest_allocation.load(), allocation_limit ) ;
}

// A FORMAT line with Number=-0 passed the metadata check (its value is not
// negative) and was then refused by the field types with a conversion error
// that named no file. A count is decimal digits alone: the line is recorded
// as an error, the field is not declared, and the file (which has no
// samples) reads whole.
TEST( FuzzRegressions, VcfNumberMinusZeroIsNoCount ) {
	TempDir dir ;
	std::string const line = "FORMAT=<ID=FTCH,Number=-0,Type=Character,Description=\"A character\">" ;
	std::string const file = dir.write( "found.vcf",
		"##fileformat=VCFv4.2\n##" + line + "\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n"
		"1\t200\trs2\tA\tC\t.\t.\t.\t.\n"
	) ;
	SNPDataSource::UniquePtr const source = SNPDataSource::create( file, Chromosome() ) ;
	SNPDataSource::Metadata const metadata = source->get_metadata() ;
	EXPECT_EQ( metadata.count( "FORMAT" ), 0u ) ;
	ASSERT_EQ( metadata.count( "parse_error" ), 1u ) ;
	EXPECT_EQ( metadata.find( "parse_error" )->second.at( "what" ), line ) ;
	read_every_variant( *source ) ;
	EXPECT_EQ( source->number_of_snps_read(), 1u ) ;
}
