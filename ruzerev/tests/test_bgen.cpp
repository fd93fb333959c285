// Tests of the BGEN codec and the BGEN source: every structure and file is
// written here byte by byte, so the expected values come from the format's
// definition, not from the reader.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>
#include <Eigen/Core>
#include "ruzerev/BRuzErevSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/bgen/bgen.hpp"
#include "ruzerev/bgen/compression.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "BgenWriter.hpp"
#include "Bytes.hpp"
#include "Compression.hpp"
#include "LargestAllocation.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"


using namespace ruzerev ;
using namespace testing_support ;
using ruzerev::bgen::BGenError ;

namespace {
	std::vector< byte_t > to_bytes( std::string const& s ) { return std::vector< byte_t >( s.begin(), s.end() ) ; }

	// A zstd frame; with record_size false the frame leaves out its content size.
	std::string zstd_frame( std::string const& s, bool record_size = true ) {
		ZSTD_CCtx* context = ZSTD_createCCtx() ;
		ZSTD_CCtx_setParameter( context, ZSTD_c_contentSizeFlag, record_size ? 1 : 0 ) ;
		std::string out( ZSTD_compressBound( s.size() ), '\0' ) ;
		std::size_t const size = ZSTD_compress2( context, &out[0], out.size(), s.data(), s.size() ) ;
		ZSTD_freeCCtx( context ) ;
		EXPECT_FALSE( ZSTD_isError( size ) ) ;
		out.resize( size ) ;
		return out ;
	}

	// A zstd frame as a streaming compressor writes it when it is not told the
	// size in advance: the frame does not record its content size.
	std::string zstd_streamed_frame( std::string const& s ) {
		ZSTD_CStream* stream = ZSTD_createCStream() ;
		ZSTD_initCStream( stream, 3 ) ;
		std::string out( ZSTD_compressBound( s.size() ) + ZSTD_CStreamOutSize(), '\0' ) ;
		ZSTD_inBuffer in = { s.data(), s.size(), 0 } ;
		ZSTD_outBuffer o = { &out[0], out.size(), 0 } ;
		while( in.pos < in.size ) {
			EXPECT_FALSE( ZSTD_isError( ZSTD_compressStream( stream, &o, &in ) ) ) ;
		}
		EXPECT_EQ( ZSTD_endStream( stream, &o ), 0u ) ;
		ZSTD_freeCStream( stream ) ;
		out.resize( o.pos ) ;
		EXPECT_EQ( ZSTD_getFrameContentSize( out.data(), out.size() ), ZSTD_CONTENTSIZE_UNKNOWN ) ;
		return out ;
	}

	// Layout-2 probability data, with bytes that follow the values.
	std::string v12_payload(
		std::vector< uint8_t > const& ploidy_bytes, uint16_t K, bool phased, int bits,
		std::vector< uint64_t > const& values, std::string const& trailing = ""
	) {
		return bgen_v12_payload( ploidy_bytes, K, phased, bits, values ) + trailing ;
	}

	bgen::Context context_for( uint32_t N, uint32_t layout, uint32_t compression = 0 ) {
		bgen::Context context ;
		context.number_of_samples = N ;
		context.flags = ( layout << 2 ) | compression ;
		return context ;
	}

	// Records what a reader pushes, and checks the protocol as it goes.
	struct Recorder: public vcf::PerSampleEntriesSetter {
		struct Sample {
			std::size_t index ;
			uint32_t ploidy ;
			std::size_t n ;
			int order ;
			int value_type ;
			std::vector< double > values ; // NaN for a missing value
		} ;
		std::set< std::size_t > declined ;
		// Whether values may still arrive for a declined sample (readers may
		// ignore the refusal); they are then recorded like any others.
		bool declined_may_get_values = false ;
		std::size_t initialised_samples = 0, initialised_alleles = 0 ;
		int initialise_calls = 0, finalise_calls = 0 ;
		std::vector< Sample > samples ;
		std::vector< std::size_t > set_sample_calls ;
		std::size_t current = 0 ;
		bool current_declined = false ;

		void initialise( std::size_t N, std::size_t K ) override {
			initialised_samples = N ;
			initialised_alleles = K ;
			++initialise_calls ;
		}
		bool set_sample( std::size_t i ) override {
			set_sample_calls.push_back( i ) ;
			current = i ;
			current_declined = declined.count( i ) > 0 ;
			return !current_declined ;
		}
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType value ) override {
			EXPECT_TRUE( declined_may_get_values || !current_declined ) << "entries announced for declined sample " << current ;
			samples.push_back( Sample{ current, ploidy, n, int( order ), int( value ), {} } ) ;
		}
		void push( std::size_t j, double v ) {
			ASSERT_FALSE( samples.empty() ) ;
			EXPECT_EQ( j, samples.back().values.size() ) ;
			samples.back().values.push_back( v ) ;
		}
		void set_value( std::size_t j, MissingValue const ) override { push( j, std::nan( "" ) ) ; }
		void set_value( std::size_t j, double const v ) override { push( j, v ) ; }
		void finalise() override { ++finalise_calls ; }

		// "i Pp n o [v v v]" per sample, "NA" for missing values.
		std::string text() const {
			std::ostringstream out ;
			out.precision( 10 ) ;
			for( Sample const& s: samples ) {
				EXPECT_EQ( s.values.size(), s.n ) << "sample " << s.index ;
				out << ( out.tellp() > 0 ? "; " : "" ) << s.index << " P" << s.ploidy << " n" << s.n << " o" << s.order << " [" ;
				for( std::size_t j = 0; j < s.values.size(); ++j ) {
					out << ( j ? " " : "" ) ;
					if( std::isnan( s.values[j] ) ) {
						out << "NA" ;
					} else {
						out << s.values[j] ;
					}
				}
				out << "]" ;
			}
			return out.str() ;
		}
	} ;

	std::string v12_text( std::string const& payload, uint32_t N, Recorder* recorder = nullptr ) {
		Recorder local ;
		Recorder& r = recorder ? *recorder : local ;
		std::vector< byte_t > bytes = to_bytes( payload ) ;
		bgen::v12::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), context_for( N, 2 ), r ) ;
		EXPECT_EQ( r.initialise_calls, 1 ) ;
		EXPECT_EQ( r.finalise_calls, 1 ) ;
		return r.text() ;
	}

	template< typename F > bool raises_bgen_error( F f ) {
		try {
			f() ;
		} catch( BGenError const& ) {
			return true ;
		}
		return false ;
	}
}

// ---------------------------------------------------------------------------
// Integers and counted strings

TEST( BgenCodec, LittleEndianIntegersFromStreamAndRange ) {
	std::istringstream in( Bytes().u8( 0xAB ).u16( 0x1234 ).u32( 0xDEADBEEF ).u16( 7 ).data.substr( 0, 8 ) ) ;
	uint8_t a ;
	uint16_t b ;
	uint32_t c ;
	bgen::read_little_endian_integer( in, &a ) ;
	bgen::read_little_endian_integer( in, &b ) ;
	bgen::read_little_endian_integer( in, &c ) ;
	EXPECT_EQ( a, 0xAB ) ;
	EXPECT_EQ( b, 0x1234 ) ;
	EXPECT_EQ( c, 0xDEADBEEFu ) ;
	// One byte of the last u16 is left: a short read.
	EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_little_endian_integer( in, &b ) ; } ) ) ;

	std::vector< byte_t > bytes = to_bytes( Bytes().u32( 0x01020304 ).u8( 9 ) ) ;
	byte_t const* end = bytes.data() + bytes.size() ;
	byte_t const* p = bgen::read_little_endian_integer( bytes.data(), end, &c ) ;
	EXPECT_EQ( c, 0x01020304u ) ;
	EXPECT_EQ( p, bytes.data() + 4 ) ;
	EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_little_endian_integer( p, end, &b ) ; } ) ) ;
	EXPECT_EQ( bgen::read_little_endian_integer( p, end, &a ), end ) ;
	EXPECT_EQ( a, 9 ) ;
}

TEST( BgenCodec, CountedStrings ) {
	std::istringstream in( Bytes().str16( "rs1" ).str32( "ACGT" ).str16( "" ).u16( 5 ).raw( "abc" ) ) ;
	uint16_t n16 ;
	uint32_t n32 ;
	std::string s ;
	bgen::read_length_followed_by_data( in, &n16, &s ) ;
	EXPECT_EQ( s, "rs1" ) ;
	EXPECT_EQ( n16, 3 ) ;
	bgen::read_length_followed_by_data( in, &n32, &s ) ;
	EXPECT_EQ( s, "ACGT" ) ;
	bgen::read_length_followed_by_data( in, &n16, &s ) ;
	EXPECT_EQ( s, "" ) ;
	// Five bytes promised, three present.
	EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_length_followed_by_data( in, &n16, &s ) ; } ) ) ;
}

// ---------------------------------------------------------------------------
// Header and sample identifier blocks

TEST( BgenCodec, HeaderBlock ) {
	auto header = []( uint32_t length, std::string const& magic, std::string const& free, uint32_t flags ) {
		return Bytes().u32( length ).u32( 1000 ).u32( 3 ).raw( magic ).raw( free ).u32( flags ).data ;
	} ;
	{
		bgen::Context context ;
		std::istringstream in( header( 25, "bgen", "hello", 0x80000009 ) + "next" ) ;
		EXPECT_EQ( bgen::read_header_block( in, &context ), 25u ) ;
		EXPECT_EQ( context.number_of_variants, 1000u ) ;
		EXPECT_EQ( context.number_of_samples, 3u ) ;
		EXPECT_EQ( context.magic, "bgen" ) ;
		EXPECT_EQ( context.free_data, "hello" ) ;
		EXPECT_EQ( context.flags, 0x80000009u ) ;
		EXPECT_EQ( context.header_size(), 25u ) ;
		EXPECT_EQ( bgen::get_layout( context.flags ), 2u ) ;
		EXPECT_EQ( bgen::get_compression( context.flags ), 1u ) ;
		std::string rest ;
		in >> rest ;
		EXPECT_EQ( rest, "next" ) ;
	}
	{
		// L_H = 20: no free data; four zero bytes are an accepted magic.
		bgen::Context context ;
		std::istringstream in( header( 20, std::string( 4, '\0' ), "", 4 ) ) ;
		EXPECT_EQ( bgen::read_header_block( in, &context ), 20u ) ;
		EXPECT_EQ( context.magic, std::string( 4, '\0' ) ) ;
		EXPECT_EQ( context.free_data, "" ) ;
		EXPECT_EQ( context.header_size(), 20u ) ;
	}
	bgen::Context const fresh ;
	EXPECT_EQ( fresh.magic, "bgen" ) ;
	EXPECT_EQ( fresh.header_size(), 20u ) ;

	struct Case { char const* what ; std::string bytes ; } const bad[] = {
		{ "L_H below 20", header( 19, "bgen", "", 0 ) },
		{ "wrong magic", header( 20, "bgem", "", 0 ) },
		{ "partly zero magic", header( 20, std::string( "\0\0\0b", 4 ), "", 0 ) },
		{ "compression value 3", header( 20, "bgen", "", 3 | ( 2 << 2 ) ) },
		{ "free data cut short", header( 30, "bgen", "abc", 0 ).substr( 0, 19 ) },
		{ "flags cut short", header( 20, "bgen", "", 0 ).substr( 0, 18 ) },
		{ "empty", "" },
	} ;
	for( auto const& c: bad ) {
		bgen::Context context ;
		context.number_of_samples = 77 ;
		std::istringstream in( c.bytes ) ;
		EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_header_block( in, &context ) ; } ) ) << c.what ;
		// Nothing is filled from a header that fails.
		EXPECT_EQ( context.number_of_samples, 77u ) << c.what ;
	}
}

TEST( BgenCodec, SampleIdentifierBlock ) {
	bgen::Context context = context_for( 3, 2 ) ;
	std::vector< std::string > ids ;
	auto collect = [&ids]( std::string const& id ) { ids.push_back( id ) ; } ;
	{
		// 8 + (2+2) + (2+0) + (2+5) = 21 bytes.
		std::istringstream in( Bytes().u32( 21 ).u32( 3 ).str16( "s1" ).str16( "" ).str16( "third" ).data + "X" ) ;
		EXPECT_EQ( bgen::read_sample_identifier_block( in, context, collect ), 21u ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "s1", "", "third" } ) ) ;
		EXPECT_EQ( in.get(), 'X' ) ;
	}
	{
		ids.clear() ;
		std::istringstream in( Bytes().u32( 8 ).u32( 0 ) ) ;
		EXPECT_EQ( bgen::read_sample_identifier_block( in, context_for( 0, 2 ), collect ), 8u ) ;
		EXPECT_TRUE( ids.empty() ) ;
	}
	struct Case { char const* what ; std::string bytes ; } const bad[] = {
		{ "N_SI differs from N", Bytes().u32( 14 ).u32( 2 ).str16( "a" ).str16( "b" ) },
		{ "L_SI larger than the block", Bytes().u32( 22 ).u32( 3 ).str16( "a" ).str16( "b" ).str16( "c" ) },
		{ "L_SI smaller than the block", Bytes().u32( 16 ).u32( 3 ).str16( "a" ).str16( "b" ).str16( "cc" ) },
		{ "identifier cut short", Bytes().u32( 17 ).u32( 3 ).str16( "a" ).str16( "b" ).u16( 2 ).raw( "c" ) },
		{ "count cut short", Bytes().u32( 17 ).u16( 3 ) },
	} ;
	for( auto const& c: bad ) {
		std::istringstream in( c.bytes ) ;
		EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_sample_identifier_block( in, context, collect ) ; } ) ) << c.what ;
	}
}

// ---------------------------------------------------------------------------
// Variant identifying blocks

namespace {
	struct Identity {
		std::string snpid = "untouched", rsid = "untouched", chromosome = "untouched" ;
		uint32_t position = 12345 ;
		std::vector< std::string > alleles ;
		int number_of_alleles_calls = 0 ;
	} ;

	bool read_identity( std::istream& in, bgen::Context const& context, Identity* out ) {
		return bgen::read_snp_identifying_data(
			in, context, &out->snpid, &out->rsid, &out->chromosome, &out->position,
			[out]( std::size_t K ) { out->alleles.assign( K, "?" ) ; ++out->number_of_alleles_calls ; },
			[out]( std::size_t i, std::string const& a ) { out->alleles.at( i ) = a ; }
		) ;
	}

	std::string v11_identity( uint32_t N ) {
		return Bytes().u32( N ).str16( "SNP1" ).str16( "rs1" ).str16( "01" ).u32( 1234567 ).str32( "A" ).str32( "GT" ) ;
	}

	std::string v12_identity() {
		return Bytes().str16( "SNP1" ).str16( "rs1" ).str16( "" ).u32( 0xFFFFFFFF ).u16( 3 ).str32( "A" ).str32( "" ).str32( "CCC" ) ;
	}
}

TEST( BgenCodec, IdentifyingBlocksOfEachLayout ) {
	for( uint32_t layout: { 0u, 1u } ) {
		std::istringstream in( v11_identity( 4 ) ) ;
		Identity id ;
		ASSERT_TRUE( read_identity( in, context_for( 4, layout ), &id ) ) ;
		EXPECT_EQ( id.snpid, "SNP1" ) ;
		EXPECT_EQ( id.rsid, "rs1" ) ;
		EXPECT_EQ( id.chromosome, "01" ) ;
		EXPECT_EQ( id.position, 1234567u ) ;
		EXPECT_EQ( id.alleles, ( std::vector< std::string >{ "A", "GT" } ) ) ;
		EXPECT_EQ( id.number_of_alleles_calls, 1 ) ;
		// The clean end of the input after the block ends the data.
		Identity after ;
		EXPECT_FALSE( read_identity( in, context_for( 4, layout ), &after ) ) ;
		EXPECT_EQ( after.rsid, "untouched" ) ;
		EXPECT_EQ( after.position, 12345u ) ;
		EXPECT_EQ( after.number_of_alleles_calls, 0 ) ;
	}
	{
		std::istringstream in( v12_identity() ) ;
		Identity id ;
		ASSERT_TRUE( read_identity( in, context_for( 4, 2 ), &id ) ) ;
		EXPECT_EQ( id.snpid, "SNP1" ) ;
		EXPECT_EQ( id.chromosome, "" ) ;
		EXPECT_EQ( id.position, 0xFFFFFFFFu ) ;
		EXPECT_EQ( id.alleles, ( std::vector< std::string >{ "A", "", "CCC" } ) ) ;
	}
	{
		// N_V must equal N under layouts 0 and 1.
		std::istringstream in( v11_identity( 5 ) ) ;
		Identity id ;
		EXPECT_TRUE( raises_bgen_error( [&]() { read_identity( in, context_for( 4, 1 ), &id ) ; } ) ) ;
	}
	for( uint32_t layout: { 3u, 9u, 15u } ) {
		std::istringstream in( v12_identity() ) ;
		Identity id ;
		EXPECT_TRUE( raises_bgen_error( [&]() { read_identity( in, context_for( 4, layout ), &id ) ; } ) ) << layout ;
	}
	{
		// A variant without alleles.
		std::istringstream in( Bytes().str16( "S" ).str16( "r" ).str16( "1" ).u32( 1 ).u16( 0 ) ) ;
		Identity id ;
		EXPECT_TRUE( raises_bgen_error( [&]() { read_identity( in, context_for( 4, 2 ), &id ) ; } ) ) ;
	}
}

// Only an input that ends before the first byte of a block ends the data; a
// block cut anywhere else is an error, never a quiet end.
TEST( BgenCodec, IdentifyingBlockCutAtEveryByte ) {
	struct Case { uint32_t layout ; std::string block ; } const cases[] = {
		{ 1, v11_identity( 2 ) },
		{ 2, v12_identity() },
	} ;
	for( auto const& c: cases ) {
		for( std::size_t cut = 0; cut < c.block.size(); ++cut ) {
			std::istringstream in( c.block.substr( 0, cut ) ) ;
			Identity id ;
			if( cut == 0 ) {
				EXPECT_FALSE( read_identity( in, context_for( 2, c.layout ), &id ) ) ;
			} else {
				EXPECT_TRUE( raises_bgen_error( [&]() { read_identity( in, context_for( 2, c.layout ), &id ) ; } ) )
					<< "layout " << c.layout << ", cut after " << cut << " bytes" ;
			}
		}
	}
}

// ---------------------------------------------------------------------------
// Genotype data blocks

TEST( BgenCodec, ReadingAndSkippingGenotypeBlocks ) {
	struct Case { char const* what ; bgen::Context context ; std::string block ; std::size_t stored ; } const cases[] = {
		// Uncompressed layouts 0 and 1 have no length field: 6N bytes.
		{ "layout 1, N = 3", context_for( 3, 1 ), std::string( 18, 'x' ), 18 },
		{ "layout 0, N = 2", context_for( 2, 0 ), std::string( 12, 'x' ), 12 },
		{ "layout 2 uncompressed", context_for( 3, 2 ), Bytes().u32( 5 ).raw( "abcde" ), 5 },
		{ "layout 1 zlib", context_for( 3, 1, 1 ), Bytes().u32( 2 ).raw( "ab" ), 2 },
		{ "layout 2 zstd", context_for( 3, 2, 2 ), Bytes().u32( 0 ), 0 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::string const next = "NEXT" ;
		{
			std::istringstream in( c.block + next ) ;
			std::vector< byte_t > buffer( 100, 'z' ) ;
			bgen::read_genotype_data_block( in, c.context, &buffer ) ;
			ASSERT_EQ( buffer.size(), c.stored ) ;
			EXPECT_EQ( std::string( buffer.begin(), buffer.end() ), c.block.substr( c.block.size() - c.stored ) ) ;
			std::string rest ;
			in >> rest ;
			EXPECT_EQ( rest, next ) ;
		}
		{
			std::istringstream in( c.block + next ) ;
			bgen::ignore_genotype_data_block( in, c.context ) ;
			std::string rest ;
			in >> rest ;
			EXPECT_EQ( rest, next ) ;
		}
		if( c.block.size() > 0 ) {
			// Cut short by one byte: both raise.
			std::string const cut = c.block.substr( 0, c.block.size() - 1 ) ;
			std::istringstream in1( cut ), in2( cut ) ;
			std::vector< byte_t > buffer ;
			EXPECT_TRUE( raises_bgen_error( [&]() { bgen::read_genotype_data_block( in1, c.context, &buffer ) ; } ) ) ;
			EXPECT_TRUE( raises_bgen_error( [&]() { bgen::ignore_genotype_data_block( in2, c.context ) ; } ) ) ;
		}
	}
}

TEST( BgenCodec, UncompressingEachLayoutAndCompressor ) {
	std::string const payload = bgen_v11_payload( { 32768, 0, 0, 0, 16384, 16384 } ) ;
	struct Case { char const* what ; bgen::Context context ; std::string stored ; } const cases[] = {
		{ "layout 1 uncompressed", context_for( 2, 1, 0 ), payload },
		{ "layout 1 zlib: no stated size", context_for( 2, 1, 1 ), zlib_compress( payload ) },
		{ "layout 1 zstd: no stated size", context_for( 2, 1, 2 ), zstd_frame( payload ) },
		{ "layout 0 zlib: stated size", context_for( 2, 0, 1 ), Bytes().u32( 12 ).raw( zlib_compress( payload ) ) },
		{ "layout 2 zlib", context_for( 2, 2, 1 ), Bytes().u32( 12 ).raw( zlib_compress( payload ) ) },
		{ "layout 2 zstd", context_for( 2, 2, 2 ), Bytes().u32( 12 ).raw( zstd_frame( payload ) ) },
	} ;
	for( auto const& c: cases ) {
		std::vector< byte_t > out( 3, 'q' ) ;
		bgen::uncompress_probability_data( c.context, to_bytes( c.stored ), &out ) ;
		EXPECT_EQ( std::string( out.begin(), out.end() ), payload ) << c.what ;
		// Into a buffer that already has room, as when reused across variants.
		bgen::uncompress_probability_data( c.context, to_bytes( c.stored ), &out ) ;
		EXPECT_EQ( std::string( out.begin(), out.end() ), payload ) << c.what ;
	}
}

TEST( BgenCodec, MalformedCompressedBlocks ) {
	std::string const payload( 40, 'p' ) ;
	std::string const z = zlib_compress( payload ), zs = zstd_frame( payload ) ;
	std::string const zs_unsized = zstd_frame( payload, false ) ;
	ASSERT_EQ( ZSTD_getFrameContentSize( zs_unsized.data(), zs_unsized.size() ), ZSTD_CONTENTSIZE_UNKNOWN ) ;
	std::string corrupt = z ;
	corrupt[ corrupt.size() / 2 ] ^= 0x55 ;
	struct Case { char const* what ; uint32_t compression ; uint32_t layout ; uint32_t N ; std::string stored ; } const cases[] = {
		{ "zlib: stated size too large", 1, 2, 1, Bytes().u32( 41 ).raw( z ) },
		{ "zlib: stated size too small", 1, 2, 1, Bytes().u32( 39 ).raw( z ) },
		{ "zlib: 6N differs from the stream (layout 1)", 1, 1, 7, z },
		{ "zlib: stream cut short", 1, 2, 1, Bytes().u32( 40 ).raw( z.substr( 0, z.size() - 3 ) ) },
		{ "zlib: corrupt stream", 1, 2, 1, Bytes().u32( 40 ).raw( corrupt ) },
		{ "zlib: no stream", 1, 2, 1, Bytes().u32( 40 ) },
		{ "layout 2: fewer than 4 bytes", 1, 2, 1, "abc" },
		{ "layout 0: fewer than 4 bytes", 2, 0, 1, "" },
		{ "zstd: stated size differs from the frame", 2, 2, 1, Bytes().u32( 41 ).raw( zs ) },
		{ "zstd: frame without recorded size", 2, 2, 1, Bytes().u32( 40 ).raw( zs_unsized ) },
		{ "zstd: frame cut short", 2, 2, 1, Bytes().u32( 40 ).raw( zs.substr( 0, zs.size() - 2 ) ) },
		{ "zstd: not a frame", 2, 2, 1, Bytes().u32( 40 ).raw( z ) },
		{ "zstd: two frames", 2, 2, 1, Bytes().u32( 40 ).raw( zs + zs ) },
	} ;
	for( auto const& c: cases ) {
		for( std::size_t room: { std::size_t( 0 ), std::size_t( 1000 ) } ) {
			// Both with and without room in the buffer, which take different paths.
			std::vector< byte_t > out ;
			out.reserve( room ) ;
			EXPECT_TRUE( raises_bgen_error( [&]() {
				bgen::uncompress_probability_data( context_for( c.N, c.layout, c.compression ), to_bytes( c.stored ), &out ) ;
			} ) ) << c.what << ", room " << room ;
		}
	}
}

// ---------------------------------------------------------------------------
// Layouts 0 and 1

TEST( BgenCodec, Adler32AsZlibComputesIt ) {
	// Lengths around the 16-byte steps and the blocks between reductions,
	// bytes all 0xFF (the largest sums) or varied, and carried-on values.
	std::vector< byte_t > ones( 70000, 0xFF ), varied( 70000 ) ;
	for( std::size_t i = 0; i < varied.size(); ++i ) {
		varied[i] = byte_t( ( i * 2654435761u ) >> 13 ) ;
	}
	std::vector< std::size_t > lengths ;
	for( std::size_t n = 0; n <= 40; ++n ) {
		lengths.push_back( n ) ;
	}
	for( std::size_t n: { 5535, 5536, 5537, 5551, 5552, 5553, 11072, 11073, 65536, 70000 } ) {
		lengths.push_back( n ) ;
	}
	for( std::vector< byte_t > const* bytes: { &ones, &varied } ) {
		for( uint32_t const start: { 1u, 0u, 0xFFF0FFF0u, 0x1234ABCDu % 65521u } ) {
			for( std::size_t const n: lengths ) {
				uint32_t const expected = uint32_t( adler32( start, bytes->data(), uInt( n ) ) ) ;
				ASSERT_EQ( adler32_checksum( start, bytes->data(), n ), expected ) << n << " bytes from " << start ;
			}
		}
	}
}

TEST( BgenCodec, ZlibBlocksEndAsZlibsOwnUncompressEndsThem ) {
	// Every cut and a corruption at every byte of two streams (one whose
	// matches reach back across many KiB), each with the size expected exact,
	// one less and one more: decompressing succeeds exactly when uncompress()
	// does, with the same bytes, and fails with the message for its code.
	std::string repetitive ;
	for( int i = 0; i < 20000; ++i ) {
		repetitive += char( ( i * i / 7 ) % 3 == 0 ? 0xFF : i % 251 ) ;
	}
	for( std::string const& payload: { std::string( "short text, short text, short text" ), repetitive } ) {
		std::string const z = zlib_compress( payload ) ;
		std::vector< std::string > streams ;
		for( std::size_t cut = 0; cut <= z.size(); cut += ( z.size() > 200 ? 7 : 1 ) ) {
			streams.push_back( z.substr( 0, cut ) ) ;
		}
		for( std::size_t at = 0; at < z.size(); at += ( z.size() > 200 ? 5 : 1 ) ) {
			std::string damaged = z ;
			damaged[ at ] ^= char( 0x10 + at % 0xEF ) ;
			streams.push_back( damaged ) ;
		}
		streams.push_back( z + "trailing" ) ;
		for( std::string const& stream: streams ) {
			for( std::size_t const size: { payload.size() - 1, payload.size(), payload.size() + 1 } ) {
				std::vector< byte_t > expected( size + 1 ) ;
				uLongf produced = uLongf( size ) ;
				int const code = uncompress( expected.data(), &produced, reinterpret_cast< Bytef const* >( stream.data() ), uLong( stream.size() ) ) ;
				std::string const expected_error =
					code == Z_OK ? ( produced == size ? "" : "the zlib-compressed genotype data do not decompress to the " + std::to_string( size ) + " bytes expected" )
					: code == Z_BUF_ERROR ? "the zlib-compressed genotype data do not decompress to the " + std::to_string( size ) + " bytes expected"
					: "the zlib-compressed genotype data are corrupt" ;
				expected.resize( produced ) ;
				// With room in the buffer: no first pass counting the bytes.
				std::vector< byte_t > out ;
				out.reserve( size + 1 ) ;
				std::string error ;
				try {
					zlib_uncompress( reinterpret_cast< byte_t const* >( stream.data() ), reinterpret_cast< byte_t const* >( stream.data() ) + stream.size(), size, &out ) ;
				} catch( BGenError const& e ) {
					error = e.get_message() ;
				}
				ASSERT_EQ( error, expected_error ) << "stream of " << stream.size() << " bytes, size " << size ;
				if( error.empty() ) {
					ASSERT_TRUE( out == expected ) ;
				}
			}
		}
	}
}

TEST( BgenCodec, Layout1And0Values ) {
	std::vector< byte_t > layout1 = to_bytes( bgen_v11_payload( { 32768, 0, 0, 8192, 16384, 8192, 0, 0, 1 } ) ) ;
	// Layouts 0 and 1 send every sample's values, even for a declined sample.
	Recorder r ;
	r.declined = { 1 } ;
	r.declined_may_get_values = true ;
	bgen::v11::parse_probability_data( layout1.data(), layout1.data() + layout1.size(), context_for( 3, 1 ), r ) ;
	EXPECT_EQ( r.initialised_samples, 3u ) ;
	EXPECT_EQ( r.initialised_alleles, 2u ) ;
	EXPECT_EQ( r.set_sample_calls, ( std::vector< std::size_t >{ 0, 1, 2 } ) ) ;
	EXPECT_EQ( r.finalise_calls, 1 ) ;
	ASSERT_EQ( r.samples.size(), 3u ) ;
	EXPECT_EQ( r.samples[0].values, ( std::vector< double >{ 1, 0, 0 } ) ) ;
	EXPECT_EQ( r.samples[1].values, ( std::vector< double >{ 0.25, 0.5, 0.25 } ) ) ;
	EXPECT_EQ( r.samples[2].values, ( std::vector< double >{ 0, 0, 1.0 / 32768 } ) ) ;
	EXPECT_EQ( r.samples[0].ploidy, 2u ) ;
	EXPECT_EQ( r.samples[0].order, int( ePerUnorderedGenotype ) ) ;
	EXPECT_EQ( r.samples[0].value_type, int( eProbability ) ) ;

	EXPECT_DOUBLE_EQ( bgen::v11::impl::get_probability_conversion_factor( 1 << 2 ), 32768.0 ) ;
	EXPECT_DOUBLE_EQ( bgen::v11::impl::get_probability_conversion_factor( 0 ), 10000.0 ) ;

	std::vector< byte_t > layout0 = to_bytes( bgen_v11_payload( { 10000, 0, 0, 2500, 5000, 2500 } ) ) ;
	Recorder r0 ;
	bgen::v11::parse_probability_data( layout0.data(), layout0.data() + layout0.size(), context_for( 2, 0 ), r0 ) ;
	EXPECT_EQ( r0.text(), "0 P2 n3 o3 [1 0 0]; 1 P2 n3 o3 [0.25 0.5 0.25]" ) ;

	// Not exactly 6N bytes.
	for( std::size_t size: { 17u, 19u, 0u } ) {
		std::vector< byte_t > bytes( size, 0 ) ;
		Recorder any ;
		EXPECT_TRUE( raises_bgen_error( [&]() {
			bgen::v11::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), context_for( 3, 1 ), any ) ;
		} ) ) << size ;
	}
}

// ---------------------------------------------------------------------------
// Layout 2

TEST( BgenCodec, Layout2ValuesForEveryBitWidth ) {
	// One diploid two-allele sample per width B, storing the largest value,
	// zero, and then a second sample storing one and the largest minus one:
	// the probabilities are value / (2^B - 1).
	for( int B = 1; B <= 32; ++B ) {
		SCOPED_TRACE( B ) ;
		uint64_t const max = ( uint64_t( 1 ) << B ) - 1 ;
		std::string const payload = v12_payload( { 2, 2 }, 2, false, B, { max, 0, 1, max - 1 } ) ;
		Recorder r ;
		v12_text( payload, 2, &r ) ;
		ASSERT_EQ( r.samples.size(), 2u ) ;
		EXPECT_EQ( r.samples[0].values, ( std::vector< double >{ 1.0, 0.0, 0.0 } ) ) ;
		double const a = 1.0 / double( max ), b = double( max - 1 ) / double( max ) ;
		ASSERT_EQ( r.samples[1].values.size(), 3u ) ;
		EXPECT_EQ( r.samples[1].values[0], a ) ;
		EXPECT_EQ( r.samples[1].values[1], b ) ;
		EXPECT_EQ( r.samples[1].values[2], 1.0 - ( a + b ) ) ;
		// Every stored bit is needed: one byte less and the values run out.
		std::string const short_payload = payload.substr( 0, payload.size() - 1 ) ;
		EXPECT_TRUE( raises_bgen_error( [&]() { v12_text( short_payload, 2 ) ; } ) ) ;
	}
}

TEST( BgenCodec, Layout2Shapes ) {
	struct Case { char const* what ; std::string payload ; uint32_t N ; std::string expected ; } const cases[] = {
		{ "unphased diploid, B = 8", v12_payload( { 2 }, 2, false, 8, { 255, 0 } ), 1, "0 P2 n3 o3 [1 0 0]" },
		{ "haploid", v12_payload( { 1 }, 2, false, 8, { 255 } ), 1, "0 P1 n2 o3 [1 0]" },
		{ "phased diploid, B = 1", v12_payload( { 2 }, 2, true, 1, { 1, 0 } ), 1, "0 P2 n4 o6 [1 0 0 1]" },
		{ "phased triploid, three alleles, B = 2", v12_payload( { 3 }, 3, true, 2, { 3, 0, 0, 3, 1, 1 } ), 1,
			"0 P3 n9 o6 [1 0 0 0 1 0 0.3333333333 0.3333333333 0.3333333333]" },
		// C(3 + 3 - 1, 2) = 10 genotypes, 9 stored.
		{ "unphased triploid, three alleles", v12_payload( { 3 }, 3, false, 4, { 0, 0, 0, 0, 0, 15, 0, 0, 0 } ), 1,
			"0 P3 n10 o3 [0 0 0 0 0 1 0 0 0 0]" },
		{ "mixed ploidy", v12_payload( { 1, 2, 3 }, 2, false, 8, { 255, 0, 255, 0, 0, 255 } ), 3,
			"0 P1 n2 o3 [1 0]; 1 P2 n3 o3 [0 1 0]; 2 P3 n4 o3 [0 0 1 0]" },
		// The missing sample's three bits are consumed: the next sample's
		// values start mid-byte where they end.
		{ "missing sample between others, B = 3", v12_payload( { 2, 0x82, 2 }, 2, false, 3, { 7, 0, 7, 7, 0, 7 } ), 3,
			"0 P2 n3 o3 [1 0 0]; 1 P2 n3 o3 [NA NA NA]; 2 P2 n3 o3 [0 1 0]" },
		{ "missing phased sample", v12_payload( { 0x82, 2 }, 2, true, 1, { 1, 1, 1, 0 } ), 2,
			"0 P2 n4 o6 [NA NA NA NA]; 1 P2 n4 o6 [1 0 0 1]" },
		// Bit 6 of a ploidy byte is ignored; a missing sample of ploidy 0
		// announces its single genotype as missing.
		{ "ploidy byte bit 6 ignored", v12_payload( { 0x42 }, 2, false, 8, { 0, 255 } ), 1, "0 P2 n3 o3 [0 1 0]" },
		{ "missing, ploidy 0", v12_payload( { 0x80, 2 }, 2, false, 8, { 0, 255 } ), 2, "0 P0 n1 o3 [NA]; 1 P2 n3 o3 [0 1 0]" },
		// A sample of ploidy 0 not flagged missing is missing all the same
		// (the format allows it; plink2 reads it so); phased or not, its one
		// genotype is announced unordered, since it has no haplotype.
		{ "ploidy 0 not flagged", v12_payload( { 2, 0, 2 }, 2, false, 8, { 255, 0, 0, 255 } ), 3,
			"0 P2 n3 o3 [1 0 0]; 1 P0 n1 o3 [NA]; 2 P2 n3 o3 [0 1 0]" },
		{ "phased, ploidy 0 flagged or not", v12_payload( { 0, 0x80, 2 }, 2, true, 8, { 255, 0 } ), 3,
			"0 P0 n1 o3 [NA]; 1 P0 n1 o3 [NA]; 2 P2 n4 o6 [1 0 0 1]" },
		{ "trailing bytes ignored", v12_payload( { 2 }, 2, false, 8, { 0, 0 }, "junk" ), 1, "0 P2 n3 o3 [0 0 1]" },
		// Bits 1-7 of the phased byte are ignored.
		{ "phased byte 0xFE is unphased", Bytes().u32( 1 ).u16( 2 ).u8( 2 ).u8( 2 ).u8( 2 ).u8( 0xFE ).u8( 8 ).u8( 255 ).u8( 0 ), 1,
			"0 P2 n3 o3 [1 0 0]" },
		{ "no samples", v12_payload( {}, 2, false, 8, {} ), 0, "" },
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( v12_text( c.payload, c.N ), c.expected ) << c.what ;
	}
}

TEST( BgenCodec, Layout2DeclinedSampleStillConsumesItsBits ) {
	Recorder r ;
	r.declined = { 0, 2 } ;
	std::string const payload = v12_payload( { 2, 2, 0x82, 1 }, 2, false, 5, { 31, 0, 0, 31, 1, 2, 31 } ) ;
	EXPECT_EQ( v12_text( payload, 4, &r ), "1 P2 n3 o3 [0 1 0]; 3 P1 n2 o3 [1 0]" ) ;
	EXPECT_EQ( r.set_sample_calls, ( std::vector< std::size_t >{ 0, 1, 2, 3 } ) ) ;
	EXPECT_EQ( r.initialised_alleles, 2u ) ;
}

TEST( BgenCodec, Layout2SumsOfStoredValues ) {
	// 2^32 - 1 as a 32-bit value is 1 exactly; two of them sum to 2.
	uint64_t const one = 0xFFFFFFFF ;
	EXPECT_TRUE( raises_bgen_error( [&]() { v12_text( v12_payload( { 2 }, 2, false, 32, { one, one } ), 1 ) ; } ) ) ;
	EXPECT_TRUE( raises_bgen_error( [&]() { v12_text( v12_payload( { 1 }, 3, true, 8, { 200, 100 } ), 1 ) ; } ) ) ;
	// A sum just above 1 but within 1.00000001 is accepted, and the implied
	// value is pushed as computed: slightly negative.
	uint64_t const nearly_half = 2147483649u ; // (2^31 + 1) / (2^32 - 1), a little over 1/2
	Recorder r ;
	v12_text( v12_payload( { 2 }, 2, false, 32, { nearly_half, nearly_half } ), 1, &r ) ;
	ASSERT_EQ( r.samples.size(), 1u ) ;
	double const v = double( nearly_half ) / double( one ) ;
	EXPECT_EQ( r.samples[0].values[2], 1.0 - ( v + v ) ) ;
	EXPECT_LT( r.samples[0].values[2], 0.0 ) ;
	// Phased sums restart for each haplotype.
	EXPECT_EQ( v12_text( v12_payload( { 2 }, 3, true, 8, { 255, 0, 0, 255 } ), 1 ), "0 P2 n6 o6 [1 0 0 0 1 0]" ) ;
}

TEST( BgenCodec, Layout2MalformedData ) {
	struct Case { char const* what ; std::string payload ; uint32_t N ; } const cases[] = {
		{ "shorter than the fixed fields", v12_payload( { 2, 2 }, 2, false, 8, {} ).substr( 0, 11 ), 2 },
		{ "N_P differs from N", v12_payload( { 2, 2 }, 2, false, 8, { 0, 0, 0, 0 } ), 3 },
		{ "values run past the payload", v12_payload( { 2, 2 }, 2, false, 8, { 0, 0, 0 } ), 2 },
		{ "B = 0", v12_payload( { 2 }, 2, false, 0, {} ) + "xx", 1 },
		{ "B = 33", Bytes().u32( 1 ).u16( 2 ).u8( 2 ).u8( 2 ).u8( 2 ).u8( 0 ).u8( 33 ).raw( std::string( 9, '\0' ) ), 1 },
		{ "K = 0", Bytes().u32( 1 ).u16( 0 ).u8( 2 ).u8( 2 ).u8( 2 ).u8( 0 ).u8( 8 ).raw( std::string( 4, '\0' ) ), 1 },
		// Present samples that store no value: a single allele (ploidy 0 is
		// a missing sample).
		{ "unphased, one allele", v12_payload( { 2 }, 1, false, 8, {} ) + "x", 1 },
		{ "phased, one allele", v12_payload( { 2 }, 1, true, 8, {} ) + "x", 1 },
	} ;
	for( auto const& c: cases ) {
		EXPECT_TRUE( raises_bgen_error( [&]() { v12_text( c.payload, c.N ) ; } ) ) << c.what ;
	}
	// A missing sample with a single allele stores nothing and is fine.
	EXPECT_EQ( v12_text( v12_payload( { 0x82 }, 1, false, 8, {} ), 1 ), "0 P2 n1 o3 [NA]" ) ;
}

// ---------------------------------------------------------------------------
// Genotype setters: the codec drives a genotype setter it is handed directly
// by a shorter route than the per-entry calls it makes to any other receiver.
// Behind a receiver that only passes the calls on, the same genotype setter
// gets the per-entry calls; both routes must hand on the same values and
// raise the same errors after the same samples.

namespace {
	struct Forwarder: public vcf::PerSampleEntriesSetter {
		explicit Forwarder( vcf::PerSampleEntriesSetter& target ): m_target( target ) {}
		void initialise( std::size_t N, std::size_t K ) override { m_target.initialise( N, K ) ; }
		bool set_sample( std::size_t i ) override { return m_target.set_sample( i ) ; }
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType value ) override {
			m_target.set_number_of_entries( ploidy, n, order, value ) ;
		}
		void set_value( std::size_t j, MissingValue const v ) override { m_target.set_value( j, v ) ; }
		void set_value( std::size_t j, std::string& v ) override { m_target.set_value( j, v ) ; }
		void set_value( std::size_t j, Integer const v ) override { m_target.set_value( j, v ) ; }
		void set_value( std::size_t j, double const v ) override { m_target.set_value( j, v ) ; }
		void finalise() override { m_target.finalise() ; }
	private:
		vcf::PerSampleEntriesSetter& m_target ;
	} ;

	struct GenotypeSetterRun {
		std::string log ; // "i: AA AB BB; " per result, exact to the bit, then the error
		Eigen::MatrixXd matrix ; // the same through a matrix target
	} ;

	std::string error_text( std::function< void() > f ) {
		try {
			f() ;
		} catch( BGenError const& ) {
			return "BGenError" ;
		} catch( BadArgumentError const& e ) {
			return e.get_function() + " | " + e.get_arguments() + " | " + e.get_message() ;
		}
		return "" ;
	}

	GenotypeSetterRun run_genotype_setter(
		uint32_t layout, std::string const& payload, uint32_t N, std::string const& scale, bool behind_forwarder
	) {
		GenotypeSetterRun result ;
		std::ostringstream log ;
		log << std::hexfloat ;
		std::function< void( std::size_t, double, double, double ) > callback = [&log]( std::size_t i, double AA, double AB, double BB ) {
			log << i << ": " << AA << " " << AB << " " << BB << "; " ;
		} ;
		vcf::GenotypeSetter< std::function< void( std::size_t, double, double, double ) > > callback_setter( callback, scale ) ;
		// Rows that get no values keep this.
		result.matrix = Eigen::MatrixXd::Constant( N, 3, 7.0 ) ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > matrix_setter( result.matrix, scale ) ;
		std::vector< byte_t > const bytes = to_bytes( payload ) ;
		bgen::Context const context = context_for( N, layout ) ;
		for( vcf::PerSampleEntriesSetter* setter: { static_cast< vcf::PerSampleEntriesSetter* >( &callback_setter ), static_cast< vcf::PerSampleEntriesSetter* >( &matrix_setter ) } ) {
			Forwarder forwarder( *setter ) ;
			vcf::PerSampleEntriesSetter& target = behind_forwarder ? forwarder : *setter ;
			std::string const error = error_text( [&]() {
				if( layout == 2 ) {
					bgen::v12::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), context, target ) ;
				} else {
					bgen::v11::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), context, target ) ;
				}
			} ) ;
			if( setter == &callback_setter ) {
				log << error ;
			}
		}
		result.log = log.str() ;
		return result ;
	}
}

TEST( BgenCodec, GenotypeSetterGetsTheSameResultsDirectlyAndThroughTheProtocol ) {
	uint64_t const one32 = 0xFFFFFFFF ;
	uint64_t const nearly_half = 2147483649u ; // two of them sum to a little over 1, within the tolerance
	struct Case { char const* what ; uint32_t layout ; uint32_t N ; std::string payload ; std::string expected_error ; } cases[] = {
		{ "diploid, B = 8", 2, 4, v12_payload( { 2, 2, 2, 2 }, 2, false, 8, { 255, 0, 0, 255, 0, 0, 85, 85 } ), "" },
		{ "ploidy byte bit 6 ignored", 2, 2, v12_payload( { 0x42, 2 }, 2, false, 8, { 0, 255, 10, 20 } ), "" },
		{ "sum just above 1 within tolerance", 2, 2, v12_payload( { 2, 2 }, 2, false, 32, { nearly_half, nearly_half, 0, one32 } ), "" },
		{ "haploid, diploid and missing of ploidy 0 to 2, B = 3", 2, 7,
			v12_payload( { 1, 2, 0x80, 0x81, 0x82, 2, 1 }, 2, false, 3, { 7, 0, 7, 3, 2, 1, 5, 1, 6, 1, 2, 3, 4 } ), "" },
		{ "haploid, diploid and missing, B = 8", 2, 5, v12_payload( { 2, 0x82, 1, 2, 0x81 }, 2, false, 8, { 10, 20, 30, 40, 50, 60, 70, 80, 90 } ), "" },
		{ "missing and present, B = 13", 2, 4, v12_payload( { 0x82, 2, 1, 2 }, 2, false, 13, { 8191, 0, 100, 200, 4000, 8191, 0, 0 } ), "" },
		{ "trailing bytes ignored", 2, 1, v12_payload( { 2 }, 2, false, 8, { 1, 2 }, "junk" ), "" },
		{ "no samples", 2, 0, v12_payload( {}, 2, false, 8, {} ), "" },
		// Errors after some samples have been handed on.
		{ "sum above 1", 2, 3, v12_payload( { 2, 2, 2 }, 2, false, 8, { 100, 100, 200, 100, 0, 0 } ), "BGenError" },
		{ "haploid sum cannot exceed 1; diploid after it does", 2, 2, v12_payload( { 1, 2 }, 2, false, 32, { one32, one32, one32 } ), "BGenError" },
		{ "values run out", 2, 3, v12_payload( { 2, 2, 2 }, 2, false, 8, { 1, 2, 3, 4, 5 } ), "BGenError" },
		{ "values run out, B = 5", 2, 3, v12_payload( { 2, 2, 2 }, 2, false, 5, { 1, 2, 3, 4 } ), "BGenError" },
		{ "sample of ploidy 0 not flagged missing", 2, 3, v12_payload( { 2, 0, 2 }, 2, false, 8, { 0, 0, 10, 20 } ), "" },
		{ "phased, ploidy 0 flagged or not", 2, 3, v12_payload( { 0, 2, 0x80 }, 2, true, 8, { 255, 0 } ), "" },
		{ "triploid", 2, 3, v12_payload( { 2, 1, 3 }, 2, false, 8, { 0, 0, 255, 0, 0, 0 } ),
			"virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, ruzerev::vcf::EntriesSetter::OrderType, "
			"ruzerev::vcf::EntriesSetter::ValueType) | n=4 | n == 1 || n == 2 || n == 3" },
		{ "missing triploid", 2, 2, v12_payload( { 2, 0x83 }, 2, false, 8, { 0, 0, 0, 0, 0 } ),
			"virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, ruzerev::vcf::EntriesSetter::OrderType, "
			"ruzerev::vcf::EntriesSetter::ValueType) | n=4 | n == 1 || n == 2 || n == 3" },
		{ "triploid whose values run out", 2, 2, v12_payload( { 2, 3 }, 2, false, 8, { 0, 0, 1, 1 } ), "BGenError" },
		// Phased data: the probabilities of each haplotype's alleles.
		{ "phased", 2, 2, v12_payload( { 2, 2 }, 2, true, 8, { 255, 0, 0, 255 } ), "" },
		{ "phased, first sample missing", 2, 2, v12_payload( { 0x82, 2 }, 2, true, 8, { 0, 0, 255, 0 } ), "" },
		{ "phased haploid and diploid", 2, 2, v12_payload( { 1, 2 }, 2, true, 8, { 51, 51, 102 } ), "" },
		{ "phased triploid", 2, 1, v12_payload( { 3 }, 2, true, 8, { 0, 0, 0 } ),
			"virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, ruzerev::vcf::EntriesSetter::OrderType, "
			"ruzerev::vcf::EntriesSetter::ValueType) | n=6 | n == 1 || n == 2 || n == 3" },
		{ "three alleles", 2, 1, v12_payload( { 1 }, 3, false, 8, { 0, 0 } ),
			"virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t) | nAlleles=3 | nAlleles == 2" },
		{ "one allele", 2, 1, v12_payload( { 0x82 }, 1, false, 8, {} ),
			"virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t) | nAlleles=1 | nAlleles == 2" },
		{ "layout 1", 1, 3, bgen_v11_payload( { 32768, 0, 0, 8192, 16384, 8192, 0, 0, 1 } ), "" },
		{ "layout 0", 0, 2, bgen_v11_payload( { 10000, 0, 0, 2500, 5000, 2500 } ), "" },
		{ "layout 1, wrong size", 1, 2, bgen_v11_payload( { 1, 2, 3 } ), "BGenError" },
	} ;
	std::vector< Case > all( std::begin( cases ), std::end( cases ) ) ;
	// Every width, with the largest value, zero, one and values that leave
	// part of a byte for the next sample.
	for( int B = 1; B <= 32; ++B ) {
		uint64_t const max = ( uint64_t( 1 ) << B ) - 1 ;
		all.push_back( {
			"every width", 2, 5,
			v12_payload( { 2, 2, 0x82, 2, 1 }, 2, false, B, { max, 0, 0, max, max / 2, max / 3, 1, max - 1, max / 5, 0, max / 7 } ),
			""
		} ) ;
	}
	for( auto const& c: all ) {
		for( char const* scale: { "identity", "phred" } ) {
			SCOPED_TRACE( std::string( c.what ) + ", N " + std::to_string( c.N ) + ", scale " + scale + ", bytes " + std::to_string( c.payload.size() ) ) ;
			GenotypeSetterRun const direct = run_genotype_setter( c.layout, c.payload, c.N, scale, false ) ;
			GenotypeSetterRun const through_protocol = run_genotype_setter( c.layout, c.payload, c.N, scale, true ) ;
			EXPECT_EQ( direct.log, through_protocol.log ) ;
			// Bitwise: the matrices hold no NaN.
			EXPECT_TRUE( direct.matrix.cols() == through_protocol.matrix.cols() && direct.matrix == through_protocol.matrix ) ;
			std::string const& log = direct.log ;
			std::string const error = log.substr( log.rfind( "; " ) == std::string::npos ? 0 : log.rfind( "; " ) + 2 ) ;
			if( std::string( scale ) == "identity" ) {
				EXPECT_EQ( error, c.expected_error ) ;
			} else if( error != c.expected_error ) {
				// Probabilities read as phred values are not probabilities: the
				// first present sample is refused, on both routes alike.
				EXPECT_EQ( error.substr( 0, error.find( " | " ) ), "void ruzerev::vcf::GenotypeSetterBase::send()" ) << error ;
			}
		}
	}
	// The values themselves, for one case, from the format's definition.
	GenotypeSetterRun const r = run_genotype_setter( 2, v12_payload( { 2, 0x82, 1, 2 }, 2, false, 8, { 51, 102, 0, 0, 255, 0, 0 } ), 4, "identity", false ) ;
	Eigen::MatrixXd expected( 4, 3 ) ;
	expected << 0.2, 0.4, 1.0 - ( 0.2 + 0.4 ),
	            0, 0, 0,
	            1, 0, 0,
	            0, 0, 1 ;
	EXPECT_EQ( r.matrix, expected ) ;

	// Phased: each haplotype stores the probability of allele A, and the
	// haplotypes are independent. Haploid 0.2 gives (0.2, 0, 0.8); diploid
	// 0.2 and 0.4 give AA 0.2 * 0.4 = 0.08, AB 0.2 * 0.6 + 0.8 * 0.4 = 0.44,
	// BB 0.8 * 0.6 = 0.48.
	GenotypeSetterRun const phased = run_genotype_setter( 2, v12_payload( { 1, 2 }, 2, true, 8, { 51, 51, 102 } ), 2, "identity", false ) ;
	Eigen::MatrixXd expected_phased( 2, 3 ) ;
	expected_phased << 0.2, 0, 0.8,
	                   0.08, 0.44, 0.48 ;
	EXPECT_TRUE( phased.matrix.isApprox( expected_phased, 1e-12 ) ) << phased.matrix ;
}

namespace {
	// A matrix target that notes the runs of rows the parser writes itself.
	struct RunNotingMatrixSetter: public vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > {
		RunNotingMatrixSetter( Eigen::MatrixBase< Eigen::MatrixXd >& matrix ):
			vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > >( matrix, "identity" )
		{}
		void stored_directly( std::size_t begin, std::size_t end ) override {
			for( std::size_t i = begin; i < end; ++i ) {
				written.push_back( i ) ;
			}
		}
		std::vector< std::size_t > written ;
	} ;

	// Values for the ploidy bytes at `bits` bits (each present diploid
	// sample's two summing to at most 1), made from the seed.
	std::vector< uint64_t > values_for( std::vector< uint8_t > const& ploidy_bytes, int bits, uint32_t seed ) {
		uint64_t const max = ( uint64_t( 1 ) << bits ) - 1 ;
		std::vector< uint64_t > values ;
		for( uint8_t const byte: ploidy_bytes ) {
			uint64_t left = max ;
			for( int j = 0; j < ( byte & 0x3F ); ++j ) {
				seed = seed * 1103515245u + 12345u ;
				// Certain genotypes often, as in real data; otherwise anything that fits.
				uint64_t const v = ( seed >> 28 ) < 6 ? ( ( seed >> 20 ) & 1 ) * left : ( uint64_t( seed >> 8 ) % ( left + 1 ) ) ;
				values.push_back( v ) ;
				left -= v ;
			}
		}
		return values ;
	}
}

TEST( BgenCodec, RowsTheParserWritesItselfMatchTheGeneralSteps ) {
	// Diploid samples of unphased two-allele variants at 8 and 16 bits, present
	// (2, and 0x42: bit 6 means nothing) or missing (0x82, 0xC2), go straight
	// into a target's rows; any other sample breaks the run and takes the
	// general steps.
	struct Case { char const* what ; std::vector< uint8_t > ploidy_bytes ; } cases[] = {
		{ "one sample", { 2 } },
		{ "one missing sample", { 0x82 } },
		{ "an odd run", { 2, 2, 2, 2, 2, 2, 2 } },
		{ "missing at both ends and inside", { 0x82, 2, 2, 0xC2, 2, 0x42, 0x82 } },
		{ "haploid and ploidy 0 between runs", { 1, 2, 2, 0x80, 2, 0x81, 2, 2, 1 } },
		{ "no diploid sample", { 1, 0x80, 0x81, 1 } },
		// Eight samples and more in a row go in blocks of eight at 8 bits.
		{ "two blocks of eight", std::vector< uint8_t >( 16, 2 ) },
		{ "a missing sample in the second block of eight", { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0x82, 2, 2, 2, 2, 2, 2, 2 } },
		{ "a missing sample and the last present one in one block of eight", { 2, 2, 2, 2, 2, 2, 2, 2, 2, 0xC2, 2, 2, 2, 2, 2, 2 } },
		{ "bit 6 throughout a block, then a haploid sample in the next", { 0x42, 2, 0x42, 2, 0x42, 2, 0x42, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2 } },
	} ;
	std::vector< Case > all( std::begin( cases ), std::end( cases ) ) ;
	// A long one, mostly diploid.
	std::vector< uint8_t > long_run ;
	for( uint32_t i = 0; i < 1001; ++i ) {
		uint32_t const r = ( i * 2654435761u ) >> 24 ;
		long_run.push_back( r < 200 ? 2 : r < 220 ? 0x82 : r < 235 ? 1 : r < 245 ? 0x42 : 0x80 ) ;
	}
	all.push_back( { "a thousand and one samples", long_run } ) ;

	for( int const bits: { 8, 16 } ) {
		uint64_t const max = ( uint64_t( 1 ) << bits ) - 1 ;
		for( Case const& c: all ) {
			uint32_t const N = uint32_t( c.ploidy_bytes.size() ) ;
			std::vector< uint64_t > const values = values_for( c.ploidy_bytes, bits, N ) ;
			// Diploid samples from the last going back: the error cases break
			// the values of the one nearest the end.
			std::vector< std::size_t > diploid ;
			for( std::size_t i = 0; i < N; ++i ) {
				if( ( c.ploidy_bytes[i] & 0xBF ) == 2 || ( c.ploidy_bytes[i] & 0xBF ) == 0x82 ) {
					diploid.push_back( i ) ;
				}
			}
			// The last sample that stores values.
			std::size_t last_storing = N ;
			for( std::size_t i = 0; i < N; ++i ) {
				if( c.ploidy_bytes[i] & 0x3F ) {
					last_storing = i ;
				}
			}
			// Each with the sample it fails at (N for none).
			struct Variation { std::string what ; std::vector< uint64_t > values ; std::string error ; std::size_t fails_at ; } ;
			std::vector< Variation > tried = { { "", values, "", N } } ;
			if( !values.empty() ) {
				tried.push_back( { ", last value missing", std::vector< uint64_t >( values.begin(), values.end() - 1 ), "BGenError", last_storing } ) ;
			}
			// A missing sample's stored values are passed over unchecked: the
			// first missing diploid sample's summing to more than 1 is no error.
			for( std::size_t const i: diploid ) {
				if( !( c.ploidy_bytes[i] & 0x80 ) ) {
					continue ;
				}
				std::size_t position = 0 ;
				for( std::size_t j = 0; j < i; ++j ) {
					position += c.ploidy_bytes[j] & 0x3F ;
				}
				std::vector< uint64_t > unchecked = values ;
				unchecked[ position ] = max ;
				unchecked[ position + 1 ] = max ;
				tried.push_back( { ", missing sample " + std::to_string( i + 1 ) + " storing a sum above 1", unchecked, "", N } ) ;
				break ;
			}
			// The last present diploid sample's values summing to more than 1.
			for( std::size_t k = diploid.size(); k-- > 0; ) {
				if( c.ploidy_bytes[ diploid[k] ] & 0x80 ) {
					continue ;
				}
				std::size_t position = 0 ;
				for( std::size_t i = 0; i < diploid[k]; ++i ) {
					position += c.ploidy_bytes[i] & 0x3F ;
				}
				std::vector< uint64_t > broken = values ;
				broken[ position ] = max ;
				broken[ position + 1 ] = 1 ;
				tried.push_back( { ", sum above 1 at sample " + std::to_string( diploid[k] + 1 ), broken, "BGenError", diploid[k] } ) ;
				break ;
			}
			for( Variation const& v: tried ) {
				std::string const payload = v12_payload( c.ploidy_bytes, 2, false, bits, v.values ) ;
				SCOPED_TRACE( std::string( c.what ) + v.what + ", B = " + std::to_string( bits ) ) ;
				for( char const* scale: { "identity", "phred" } ) {
					GenotypeSetterRun const direct = run_genotype_setter( 2, payload, N, scale, false ) ;
					GenotypeSetterRun const through_protocol = run_genotype_setter( 2, payload, N, scale, true ) ;
					EXPECT_EQ( direct.log, through_protocol.log ) << scale ;
					EXPECT_TRUE( direct.matrix == through_protocol.matrix ) << scale ;
					std::string const error = direct.log.substr( direct.log.rfind( "; " ) == std::string::npos ? 0 : direct.log.rfind( "; " ) + 2 ) ;
					if( std::string( scale ) == "identity" || error == v.error ) {
						EXPECT_EQ( error, v.error ) << scale ;
					} else {
						// Probabilities read as phred values are refused, on both routes alike.
						EXPECT_EQ( error.substr( 0, error.find( " | " ) ), "void ruzerev::vcf::GenotypeSetterBase::send()" ) << error ;
					}
				}
				// The diploid samples were the ones written directly, each once,
				// up to the one whose values fail.
				Eigen::MatrixXd matrix ;
				RunNotingMatrixSetter setter( matrix ) ;
				std::vector< byte_t > const bytes = to_bytes( payload ) ;
				std::string const error = error_text( [&]() {
					bgen::v12::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), context_for( N, 2 ), setter ) ;
				} ) ;
				EXPECT_EQ( error, v.error ) ;
				std::vector< std::size_t > expected ;
				for( std::size_t const i: diploid ) {
					if( i < v.fails_at ) {
						expected.push_back( i ) ;
					}
				}
				EXPECT_EQ( setter.written, expected ) ;
			}
		}
	}
}

TEST( BgenCodec, BitReader ) {
	// 0b1011'0110, 0b0000'0001: three 3-bit values 6, 6, 6 (110 110 110 read LSB first).
	std::vector< byte_t > bytes = { 0xB6, 0x01 } ;
	uint64_t data = 0 ;
	int size = 0 ;
	byte_t const* p = bytes.data() ;
	byte_t const* const end = p + 2 ;
	std::vector< double > got ;
	for( int i = 0; i < 3; ++i ) {
		p = bgen::v12::impl::read_bits_from_buffer( p, end, &data, &size, 3 ) ;
		got.push_back( bgen::v12::impl::parse_bit_representation( &data, &size, 3 ) * 7 ) ;
	}
	EXPECT_EQ( got, ( std::vector< double >{ 6, 6, 6 } ) ) ;
	EXPECT_EQ( p, end ) ;
	EXPECT_EQ( size, 7 ) ;
	EXPECT_TRUE( raises_bgen_error( [&]() { bgen::v12::impl::read_bits_from_buffer( p, end, &data, &size, 8 ) ; } ) ) ;
}

TEST( BgenCodec, BinomialCoefficients ) {
	struct Case { uint32_t n, k, expected ; } const cases[] = {
		{ 3, 1, 3 }, { 4, 2, 6 }, { 5, 2, 10 }, { 10, 10, 1 }, { 64, 1, 64 }, { 65, 2, 2080 },
		{ 34, 17, 2333606220u }, { 66, 63, 45760 },
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( bgen::impl::n_choose_k( c.n, c.k ), c.expected ) << c.n << " " << c.k ;
	}
	// C(36, 18) = 9075135300 does not fit in 32 bits.
	EXPECT_TRUE( raises_bgen_error( []() { bgen::impl::n_choose_k( 36, 18 ) ; } ) ) ;
}

// ---------------------------------------------------------------------------
// Lying lengths: a corrupt or hostile file is refused without sizing any
// buffer from the length it states.

TEST( BgenCodec, LengthsFromTheFileDoNotSizeBuffers ) {
	std::size_t const limit = std::size_t( 16 ) << 20 ;
	struct Case { char const* what ; std::function< void() > run ; } const cases[] = {
		{ "free data of 4 GiB", []() {
			std::istringstream in( Bytes().u32( 0xFFFFFFFF ).u32( 1 ).u32( 1 ).raw( "bgen" ).raw( "few" ) ) ;
			bgen::Context context ;
			bgen::read_header_block( in, &context ) ;
		} },
		{ "allele of 4 GiB", []() {
			std::istringstream in( Bytes().str16( "S" ).str16( "r" ).str16( "1" ).u32( 1 ).u16( 2 ).u32( 0xFFFFFFF0 ).raw( "A" ) ) ;
			Identity id ;
			read_identity( in, context_for( 1, 2 ), &id ) ;
		} },
		{ "stored block of 4 GiB", []() {
			std::istringstream in( Bytes().u32( 0xFFFFFFFF ).raw( "abc" ) ) ;
			std::vector< byte_t > buffer ;
			bgen::read_genotype_data_block( in, context_for( 1, 2, 1 ), &buffer ) ;
		} },
		{ "6N bytes for 700 million samples", []() {
			std::istringstream in( "abc" ) ;
			std::vector< byte_t > buffer ;
			bgen::read_genotype_data_block( in, context_for( 700000000, 1 ), &buffer ) ;
		} },
		{ "zlib stream stating 4 GiB", []() {
			std::vector< byte_t > out ;
			bgen::uncompress_probability_data( context_for( 1, 2, 1 ), to_bytes( Bytes().u32( 0xFFFFFFF0 ).raw( zlib_compress( "abc" ) ) ), &out ) ;
		} },
		{ "zlib stream for 700 million samples", []() {
			std::vector< byte_t > out ;
			bgen::uncompress_probability_data( context_for( 700000000, 1, 1 ), to_bytes( zlib_compress( "abc" ) ), &out ) ;
		} },
		{ "zstd frame declaring 3 GiB", []() {
			// A frame header that records a content size of 3 GiB (single
			// segment, 8-byte size field), then one raw block of one byte.
			Bytes frame ;
			frame.u32( 0xFD2FB528 ).u8( 0xE0 ).u32( 0xC0000000 ).u32( 0 ).u8( 9 ).u8( 0 ).u8( 0 ).u8( 'x' ) ;
			ASSERT_EQ( ZSTD_getFrameContentSize( frame.data.data(), frame.data.size() ), 0xC0000000ull ) ;
			std::vector< byte_t > out ;
			bgen::uncompress_probability_data( context_for( 1, 2, 2 ), to_bytes( Bytes().u32( 0xC0000000 ).raw( frame ) ), &out ) ;
		} },
		{ "sample identifier block for 2^31 samples", []() {
			std::istringstream in( Bytes().u32( 100 ).u32( 0x80000000 ).str16( "a" ) ) ;
			bgen::read_sample_identifier_block( in, context_for( 0x80000000, 2 ), []( std::string const& ) {} ) ;
		} },
	} ;
	for( auto const& c: cases ) {
		largest_allocation = 0 ;
		EXPECT_TRUE( raises_bgen_error( c.run ) ) << c.what ;
		EXPECT_LT( largest_allocation.load(), limit ) << c.what ;
	}
}

// ---------------------------------------------------------------------------
// The source: whole files written here, read through the factory.

namespace {
	struct TestVariant {
		std::string snpid, rsid, chromosome ;
		uint32_t position ;
		std::vector< std::string > alleles ;
		std::string payload ; // probability data before compression
	} ;

	struct TestFile {
		uint32_t layout = 2 ;
		uint32_t compression = 0 ;
		uint32_t N = 0 ;
		std::optional< std::vector< std::string > > ids ;
		std::string free_data ;
		std::string gap ;
		std::optional< uint32_t > declared_number_of_variants ;
		std::optional< uint32_t > offset_override ;
		std::vector< TestVariant > variants ;
		// zstd frames written as a streaming compressor writes them, without their size.
		bool zstd_streamed = false ;

		std::string compress( std::string const& payload ) const {
			return compression == 1 ? zlib_compress( payload ) : ( zstd_streamed ? zstd_streamed_frame( payload ) : zstd_frame( payload ) ) ;
		}

		std::string header() const {
			Bytes sample_block ;
			if( ids ) {
				uint32_t length = 8 ;
				for( auto const& id: *ids ) {
					length += 2 + uint32_t( id.size() ) ;
				}
				sample_block.u32( length ).u32( uint32_t( ids->size() ) ) ;
				for( auto const& id: *ids ) {
					sample_block.str16( id ) ;
				}
			}
			uint32_t const header_length = 20 + uint32_t( free_data.size() ) ;
			uint32_t const flags = compression | ( layout << 2 ) | ( ids ? 0x80000000u : 0u ) ;
			uint32_t const offset = offset_override ? *offset_override : header_length + uint32_t( sample_block.data.size() + gap.size() ) ;
			return Bytes()
				.u32( offset )
				.u32( header_length ).u32( declared_number_of_variants ? *declared_number_of_variants : uint32_t( variants.size() ) )
				.u32( N ).raw( "bgen" ).raw( free_data ).u32( flags )
				.raw( sample_block ).raw( gap ) ;
		}

		std::string variant_block( TestVariant const& v ) const {
			Bytes b ;
			if( layout == 2 ) {
				b.str16( v.snpid ).str16( v.rsid ).str16( v.chromosome ).u32( v.position ).u16( uint32_t( v.alleles.size() ) ) ;
			} else {
				b.u32( N ).str16( v.snpid ).str16( v.rsid ).str16( v.chromosome ).u32( v.position ) ;
			}
			for( auto const& a: v.alleles ) {
				b.str32( a ) ;
			}
			if( compression == 0 ) {
				if( layout == 2 ) {
					b.u32( uint32_t( v.payload.size() ) ) ;
				}
				b.raw( v.payload ) ;
			} else if( layout == 1 ) {
				std::string const stream = compress( v.payload ) ;
				b.u32( uint32_t( stream.size() ) ).raw( stream ) ;
			} else {
				std::string const stream = compress( v.payload ) ;
				b.u32( uint32_t( stream.size() + 4 ) ).u32( uint32_t( v.payload.size() ) ).raw( stream ) ;
			}
			return b ;
		}

		std::string bytes() const {
			std::string result = header() ;
			for( auto const& v: variants ) {
				result += variant_block( v ) ;
			}
			return result ;
		}
	} ;

	// Two samples, two variants, with the same genotypes under every layout:
	// variant 1 (1,0,0) (0,0.5,0.5); variant 2 (0,0,1) (0.25,0.5,0.25).
	TestFile two_by_two( uint32_t layout, uint32_t compression ) {
		TestFile f ;
		f.layout = layout ;
		f.compression = compression ;
		f.N = 2 ;
		f.ids = std::vector< std::string >{ "sample_1", "sample_2" } ;
		std::string p1, p2 ;
		if( layout == 2 ) {
			p1 = v12_payload( { 2, 2 }, 2, false, 16, { 65535, 0, 0, 32767 } ) ;
			p2 = v12_payload( { 2, 2 }, 2, false, 16, { 0, 0, 16383, 32767 } ) ;
		} else {
			double const scale = layout == 1 ? 32768 : 10000 ;
			auto v = [scale]( double p ) { return uint32_t( p * scale ) ; } ;
			p1 = bgen_v11_payload( { v( 1 ), 0, 0, 0, v( 0.5 ), v( 0.5 ) } ) ;
			p2 = bgen_v11_payload( { 0, 0, v( 1 ), v( 0.25 ), v( 0.5 ), v( 0.25 ) } ) ;
		}
		f.variants = {
			{ "SNP1", "rs1", "01", 1000, { "A", "G" }, p1 },
			{ "SNP2", "rs2", "01", 2000, { "C", "T" }, p2 },
		} ;
		return f ;
	}

	struct ReadVariant {
		std::string identity ;
		std::vector< double > genotypes ; // AA AB BB per sample, rounded to 4 places
	} ;

	double round4( double x ) { return std::round( x * 10000 ) / 10000 ; }

	std::vector< ReadVariant > read_all( SNPDataSource& source ) {
		std::vector< ReadVariant > result ;
		VariantIdentifyingData v ;
		Eigen::MatrixXd matrix ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		while( source.get_snp_identifying_data( &v ) ) {
			ReadVariant r ;
			r.identity = string_utils::to_string( v ) ;
			source.read_variant_data()->get( ":genotypes:", setter ) ;
			for( Eigen::Index i = 0; i < matrix.rows(); ++i ) {
				for( Eigen::Index j = 0; j < 3; ++j ) {
					r.genotypes.push_back( round4( matrix( i, j ) ) ) ;
				}
			}
			result.push_back( r ) ;
		}
		return result ;
	}

	std::vector< std::string > identities( std::vector< ReadVariant > const& variants ) {
		std::vector< std::string > result ;
		for( auto const& v: variants ) {
			result.push_back( v.identity ) ;
		}
		return result ;
	}

	// The label and, for a BGenError or an SNPDataError, its message.
	std::string bgen_message_of( std::function< void() > f ) {
		try {
			f() ;
		} catch( BGenError const& e ) {
			return std::string( e.what() ) + ": " + e.get_message() ;
		} catch( SNPDataError const& e ) {
			return std::string( e.what() ) + ": " + e.get_message() ;
		} catch( std::exception const& e ) {
			return e.what() ;
		}
		return "no error" ;
	}

	std::string error_of( std::function< void() > f ) {
		try {
			f() ;
		} catch( InputError const& e ) {
			return std::string( e.what() ) + ": " + e.format_message() ;
		} catch( std::exception const& e ) {
			return e.what() ;
		}
		return "no error" ;
	}
}

TEST( BgenSource, EveryLayoutAndCompressorReadsTheSameGenotypes ) {
	TempDir dir ;
	char const* const versions[] = { "bgen v1.0; ", "bgen v1.1; ", "bgen v1.2; " } ;
	char const* const compressions[] = { "uncompressed", "zlib compression", "zstd compression" } ;
	for( uint32_t layout: { 0u, 1u, 2u } ) {
		for( uint32_t compression: { 0u, 1u, 2u } ) {
			SCOPED_TRACE( "layout " + std::to_string( layout ) + ", compression " + std::to_string( compression ) ) ;
			std::string const file = dir.write( "d.bgen", two_by_two( layout, compression ).bytes() ) ;
			auto source = SNPDataSource::create( file, Chromosome( "9" ) ) ;
			EXPECT_EQ( source->get_source_spec(), file + " (" + versions[ layout ] + "2 named samples; " + compressions[ compression ] + ")" ) ;
			EXPECT_EQ( source->number_of_samples(), 2u ) ;
			EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 2 ) ) ;
			std::vector< ReadVariant > const variants = read_all( *source ) ;
			EXPECT_EQ( identities( variants ), ( std::vector< std::string >{ "rs1 [SNP1] 01 1000 A G", "rs2 [SNP2] 01 2000 C T" } ) ) ;
			ASSERT_EQ( variants.size(), 2u ) ;
			EXPECT_EQ( variants[0].genotypes, ( std::vector< double >{ 1, 0, 0, 0, 0.5, 0.5 } ) ) ;
			EXPECT_EQ( variants[1].genotypes, ( std::vector< double >{ 0, 0, 1, 0.25, 0.5, 0.25 } ) ) ;
			EXPECT_EQ( source->number_of_snps_read(), 2u ) ;
		}
	}
}

TEST( BgenSource, IdentifiersChromosomesAndSampleNames ) {
	TestFile f ;
	f.N = 1 ;
	std::string const payload = v12_payload( { 2 }, 2, false, 8, { 255, 0 } ) ;
	f.variants = {
		{ "SNP1", "rs1", "", 10, { "A", "G" }, payload },
		{ "", "rs2", "X", 20, { "A", "G", "T" }, v12_payload( { 2 }, 3, false, 8, { 255, 0, 0, 0, 0 } ) },
		{ "same", "same", "", 30, { "A", "C" }, payload },
	} ;
	TempDir dir ;
	std::string const file = dir.write( "ids.bgen", f.bytes() ) ;
	std::vector< std::string > seen ;
	VariantIdentifyingData v ;
	{
		auto source = SNPDataSource::create( file, Chromosome( "7" ) ) ;
		while( source->get_snp_identifying_data( &v ) ) {
			seen.push_back( string_utils::to_string( v ) + " (" + std::to_string( v.number_of_identifiers() ) + " ids)" ) ;
			source->ignore_snp_probability_data() ;
		}
		// The RSID is primary; an empty SNPID adds nothing; an empty chromosome
		// takes the chromosome given at construction.
		EXPECT_EQ( seen, ( std::vector< std::string >{
			"rs1 [SNP1] 7 10 A G (2 ids)", "rs2 X 20 A G,T (1 ids)", "same [same] 7 30 A C (2 ids)"
		} ) ) ;
		// No sample identifier block: no call.
		int calls = 0 ;
		source->get_sample_ids( [&calls]( uint64_t, std::string const& ) { ++calls ; } ) ;
		EXPECT_EQ( calls, 0 ) ;
		EXPECT_EQ( source->get_source_spec(), file + " (bgen v1.2; 1 unnamed samples; uncompressed)" ) ;
	}
	{
		auto source = SNPDataSource::create( file, Chromosome() ) ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		EXPECT_EQ( string_utils::to_string( v ), "rs1 [SNP1] NA 10 A G" ) ;
	}
	{
		f.N = 3 ;
		f.ids = std::vector< std::string >{ "a", "", "c c" } ;
		f.variants.clear() ;
		auto source = SNPDataSource::create( dir.write( "named.bgen", f.bytes() ), Chromosome() ) ;
		std::vector< std::string > names ;
		source->get_sample_ids( [&names]( uint64_t i, std::string const& id ) { names.push_back( std::to_string( i ) + "=" + id ) ; } ) ;
		EXPECT_EQ( names, ( std::vector< std::string >{ "0=a", "1=", "2=c c" } ) ) ;
	}
}

TEST( BgenSource, MetadataSpecsAndReader ) {
	TempDir dir ;
	auto source = SNPDataSource::create( dir.write( "m.bgen", two_by_two( 2, 1 ).bytes() ), Chromosome() ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GP" }, { "Number", "G" }, { "Type", "Float" }, { "Description", "Genotype call probabilities" }
	} ) ) ;
	VariantDataReader::UniquePtr reader = next_reader( *source ) ;
	ASSERT_TRUE( reader ) ;
	EXPECT_TRUE( reader->supports( "GP" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GT" ) ) ;
	EXPECT_EQ( reader->get_number_of_samples(), 2u ) ;
	EXPECT_EQ( supported_specs( *reader ), std::vector< std::string >{ "GP/Float" } ) ;
	// Each get decodes the variant again, with the same result.
	Recorder first, second ;
	reader->get( "GP", first ) ;
	reader->get( ":genotypes:", second ) ;
	EXPECT_EQ( first.text(), "0 P2 n3 o3 [1 0 0]; 1 P2 n3 o3 [0 0.4999923705 0.5000076295]" ) ;
	EXPECT_EQ( second.text(), first.text() ) ;
	EXPECT_EQ(
		error_of( [&]() { reader->get( "GT", first ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"GT\" to function ruzerev::impl::BRuzErevSNPDataReader::get(): "
		"Only \"GP\" and \":genotypes:\" are supported in a BGEN file."
	) ;
}

TEST( BgenSource, SkippingRewindingAndZeroVariants ) {
	TempDir dir ;
	TestFile f = two_by_two( 2, 0 ) ;
	f.variants.push_back( { "SNP3", "rs3", "02", 3000, { "G", "A" }, f.variants[0].payload } ) ;
	std::string const bytes = f.bytes() ;
	// Read the same file plainly, and gzip-compressed, which rewinds by opening
	// the file again.
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "s.bgen.gz" : "s.bgen", bytes, gzip ) ;
		auto source = SNPDataSource::create( file, Chromosome(), std::nullopt, "bgen" ) ;
		VariantIdentifyingData v ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		source->ignore_snp_probability_data() ;
		// Skipping the uncompressed layout-2 block consumed its length and bytes.
		std::vector< ReadVariant > rest = read_all( *source ) ;
		EXPECT_EQ( identities( rest ), ( std::vector< std::string >{ "rs2 [SNP2] 01 2000 C T", "rs3 [SNP3] 02 3000 G A" } ) ) ;
		source->reset_to_start() ;
		EXPECT_EQ( source->number_of_snps_read(), 0u ) ;
		std::vector< ReadVariant > all = read_all( *source ) ;
		ASSERT_EQ( all.size(), 3u ) ;
		EXPECT_EQ( all[0].identity, "rs1 [SNP1] 01 1000 A G" ) ;
		EXPECT_EQ( all[0].genotypes, ( std::vector< double >{ 1, 0, 0, 0, 0.5, 0.5 } ) ) ;
		EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 3u ) ;
	}
	{
		// Offset pointing exactly at the end of the file: no variants.
		TestFile empty = two_by_two( 1, 1 ) ;
		empty.variants.clear() ;
		auto source = SNPDataSource::create( dir.write( "e.bgen", empty.bytes() ), Chromosome() ) ;
		EXPECT_TRUE( *source ) ;
		EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 0 ) ) ;
		EXPECT_TRUE( read_all( *source ).empty() ) ;
	}
	{
		// The same file whose header declares 5 variants opens and reports 5,
		// but reading finds the file short of them.
		TestFile empty = two_by_two( 1, 1 ) ;
		empty.variants.clear() ;
		empty.declared_number_of_variants = 5 ;
		std::string const file = dir.write( "e5.bgen", empty.bytes() ) ;
		auto source = SNPDataSource::create( file, Chromosome() ) ;
		EXPECT_TRUE( *source ) ;
		EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 5 ) ) ;
		std::string const expected = "BGenError: Source \"" + file + "\": the header declares 5 variants but the file ends after 0" ;
		EXPECT_EQ( bgen_message_of( [&]() { read_all( *source ) ; } ), expected ) ;
		EXPECT_EQ( bgen_message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ), expected ) ;
	}
	// A header that declares fewer variants than the file holds: refused
	// when the first variant past the count is reached, naming both counts
	// (the rest of the file counted, as far as it can be read), in every
	// layout and whether the genotypes are read or skipped.
	struct Fewer { uint32_t layout ; uint32_t compression ; uint32_t declared ; std::size_t cut ; std::string holds ; } const fewer[] = {
		{ 1, 1, 1, 0, "2" },
		{ 2, 0, 1, 0, "2" },
		{ 2, 1, 0, 0, "2" },
		{ 1, 0, 1, 3, "at least 2" },    // the last block cut short
	} ;
	for( Fewer const& c: fewer ) {
		SCOPED_TRACE( "layout " + std::to_string( c.layout ) + ", declared " + std::to_string( c.declared ) + ", cut " + std::to_string( c.cut ) ) ;
		TestFile f = two_by_two( c.layout, c.compression ) ;
		f.declared_number_of_variants = c.declared ;
		std::string bytes = f.bytes() ;
		bytes.resize( bytes.size() - c.cut ) ;
		std::string const file = dir.write( "fewer.bgen", bytes ) ;
		auto source = SNPDataSource::create( file, Chromosome() ) ;
		std::string const expected = "BGenError: Source \"" + file + "\": the header declares " + std::to_string( c.declared )
			+ " variants but the file holds " + c.holds ;
		EXPECT_EQ( bgen_message_of( [&]() { read_all( *source ) ; } ), expected ) ;
		source->reset_to_start() ;
		EXPECT_EQ( bgen_message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ), expected ) ;
	}
}

TEST( BgenSource, OffsetsAndGap ) {
	TempDir dir ;
	{
		// A gap of junk between the sample identifiers and the first variant is skipped.
		TestFile f = two_by_two( 1, 0 ) ;
		f.gap = "junk junk" ;
		f.free_data = "free" ;
		auto source = SNPDataSource::create( dir.write( "g.bgen", f.bytes() ), Chromosome() ) ;
		EXPECT_EQ( read_all( *source ).size(), 2u ) ;
		source->reset_to_start() ;
		EXPECT_EQ( read_all( *source ).size(), 2u ) ;
	}
	struct Case { char const* what ; std::function< void( TestFile& ) > change ; std::string error ; } const cases[] = {
		{ "offset inside the header", []( TestFile& f ) { f.ids.reset() ; f.offset_override = 19 ; }, "ruzerev::FileStructureInvalidError" },
		// 20 header bytes + 8 + 2 * (2 + 8) sample block bytes = 48.
		{ "offset inside the sample block", []( TestFile& f ) { f.offset_override = 47 ; }, "ruzerev::FileStructureInvalidError" },
		{ "offset beyond the end of the file", []( TestFile& f ) { f.variants.clear() ; f.offset_override = 49 ; }, "BGenError" },
		{ "offset inside the free data", []( TestFile& f ) { f.ids.reset() ; f.free_data = "x" ; f.offset_override = 20 ; }, "ruzerev::FileStructureInvalidError" },
		{ "compression 3", []( TestFile& f ) { f.compression = 3 ; }, "BGenError" },
	} ;
	for( auto const& c: cases ) {
		TestFile f = two_by_two( 2, 0 ) ;
		c.change( f ) ;
		std::string const file = dir.write( "o.bgen", f.bytes() ) ;
		EXPECT_EQ( error_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ), c.error ) << c.what ;
	}
	{
		std::string bytes = two_by_two( 2, 0 ).bytes() ;
		bytes[ 16 ] = 'B' ; // the magic
		std::string const file = dir.write( "magic.bgen", bytes ) ;
		EXPECT_EQ( error_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ), "BGenError" ) ;
	}
	EXPECT_EQ(
		error_of( [&]() { SNPDataSource::create( dir.path( "absent.bgen" ), Chromosome() ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "absent.bgen" ) + "\": there is no such file."
	) ;
}

// A file cut at any byte after its header raises BGenError: inside a block
// because the block is cut, between two blocks because the header declares
// more variants than the file holds. Either way the error says how many were
// declared and how many were found whole.
TEST( BgenSource, FileCutAtEveryByte ) {
	for( uint32_t layout: { 1u, 2u } ) {
		for( uint32_t compression: { 0u, 2u } ) {
			TestFile const f = two_by_two( layout, compression ) ;
			std::string const bytes = f.bytes() ;
			std::size_t const header_size = f.header().size() ;
			std::size_t const first_end = header_size + f.variant_block( f.variants[0] ).size() ;
			for( std::size_t cut = header_size; cut < bytes.size(); ++cut ) {
				SCOPED_TRACE( "layout " + std::to_string( layout ) + ", compression " + std::to_string( compression ) + ", cut at " + std::to_string( cut ) ) ;
				BRuzErevSNPDataSource source( std::unique_ptr< std::istream >( new std::istringstream( bytes.substr( 0, cut ) ) ), Chromosome() ) ;
				std::string const error = bgen_message_of( [&]() { read_all( source ) ; } ) ;
				std::string const prefix = "BGenError: Source \"(anonymous stream)\"" ;
				if( cut == header_size || cut == first_end ) {
					EXPECT_EQ(
						error,
						prefix + ": the header declares 2 variants but the file ends after " + ( cut == header_size ? "0" : "1" )
					) ;
				} else {
					// Cut inside the first or the second variant's blocks.
					std::string const whole = cut < first_end ? "0" : "1" ;
					std::string const index = cut < first_end ? "1" : "2" ;
					EXPECT_EQ( error.compare( 0, prefix.size() + 11, prefix + ", variant " + index ), 0 ) << error ;
					std::string const counts = "; the header declares 2 variants and the file holds " + whole + " whole ones" ;
					ASSERT_GE( error.size(), counts.size() ) << error ;
					EXPECT_EQ( error.substr( error.size() - counts.size() ), counts ) << error ;
					EXPECT_NE( error.find( "the file ends inside " ), std::string::npos ) << error ;
				}
			}
		}
	}
}

// Every error names the file and says what is wrong: in which header field,
// or at which variant (counted from 1).
TEST( BgenSource, ErrorsNameTheFileAndWhere ) {
	struct Case {
		char const* what ;
		std::function< std::string() > bytes ;
		std::string message ; // with F for the file's name
	} const cases[] = {
		{ "free data cut short", []() {
			TestFile f = two_by_two( 2, 0 ) ;
			f.free_data = "abcdef" ;
			// 4 offset bytes and 16 header bytes come before the free data.
			return f.bytes().substr( 0, 22 ) ;
		}, "BGenError: Source \"F\", header: the file ends inside the header field \"free data\" (2 of its 6 bytes are present)" },
		{ "wrong magic", []() {
			std::string bytes = two_by_two( 2, 0 ).bytes() ;
			bytes[ 16 ] = 'B' ;
			return bytes ;
		}, "BGenError: Source \"F\", header: the header field \"magic\" is neither \"bgen\" nor four zero bytes: this is not a BGEN file" },
		{ "offset inside the header", []() {
			TestFile f = two_by_two( 2, 0 ) ;
			f.ids.reset() ;
			f.offset_override = 19 ;
			return f.bytes() ;
		}, "ruzerev::FileStructureInvalidError: Source \"F\", header: the offset of the first variant (19) points inside the header block (20 bytes)" },
		{ "second variant without alleles", []() {
			TestFile f = two_by_two( 2, 0 ) ;
			f.variants[1].alleles.clear() ;
			return f.bytes() ;
		}, "BGenError: Source \"F\", variant 2: the field \"number of alleles\" is 0" },
		{ "second variant's sample count", []() {
			TestFile f = two_by_two( 1, 0 ) ;
			std::string bytes = f.header() + f.variant_block( f.variants[0] ) ;
			f.N = 3 ;
			return bytes + f.variant_block( f.variants[1] ) ;
		}, "BGenError: Source \"F\", variant 2: the identifying block gives 3 samples but the header declares 2" },
		{ "second variant's probabilities sum above 1", []() {
			TestFile f = two_by_two( 2, 1 ) ;
			f.variants[1].payload = v12_payload( { 2, 2 }, 2, false, 8, { 0, 0, 200, 100 } ) ;
			return f.bytes() ;
		}, "BGenError: Source \"F\", variant 2: the probabilities of sample 2 sum to more than 1 (the stored values sum to 1.1764705882352942)" },
		{ "second variant's zlib data corrupt", []() {
			TestFile f = two_by_two( 1, 1 ) ;
			std::string bytes = f.bytes() ;
			bytes[ bytes.size() - 1 ] ^= 0x55 ;
			return bytes ;
		}, "BGenError: Source \"F\", variant 2: the zlib-compressed genotype data are corrupt" },
		{ "second variant with a triploid sample", []() {
			TestFile f = two_by_two( 2, 1 ) ;
			f.variants[1].payload = v12_payload( { 2, 3 }, 2, false, 8, { 0, 0, 0, 0, 255 } ) ;
			return f.bytes() ;
		}, "BGenError: Source \"F\", variant 2: the variant 01:2000 (SNPID \"SNP2\", rsid \"rs2\"), sample 2 (\"sample_2\"): it has ploidy 3 and 4 values,"
			" which cannot be read as the genotype of a two-allele variant: only haploid and diploid samples can be analysed" },
		{ "zstd frames that do not record their size", []() {
			TestFile f = two_by_two( 2, 2 ) ;
			f.zstd_streamed = true ;
			return f.bytes() ;
		}, "BGenError: Source \"F\", variant 1: the zstd frame of the genotype data does not declare its size; the file was written by a zstd"
			" compressor that was not told each block's size: write it again with one that records the content size in every frame"
			" (the one-shot zstd call, or the streaming call with the size pledged first), or with zlib compression" },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::string const file = dir.write( "e.bgen", c.bytes() ) ;
		std::string expected = c.message ;
		expected.replace( expected.find( "\"F\"" ), 3, "\"" + file + "\"" ) ;
		EXPECT_EQ(
			bgen_message_of( [&]() { read_all( *SNPDataSource::create( file, Chromosome() ) ) ; } ),
			expected
		) ;
	}
}

TEST( BgenSource, LayoutsOutsideTheFormat ) {
	TempDir dir ;
	TestFile f = two_by_two( 2, 0 ) ;
	f.layout = 3 ;
	auto source = SNPDataSource::create( dir.write( "l3.bgen", f.bytes() ), Chromosome() ) ;
	EXPECT_EQ( error_of( [&]() { source->get_source_spec() ; } ), "ruzerev::FileStructureInvalidError" ) ;
	VariantIdentifyingData v ;
	EXPECT_EQ( error_of( [&]() { source->get_snp_identifying_data( &v ) ; } ), "BGenError" ) ;
}

// Standard input, for the name "-": these run in a child process whose
// standard input is replaced.
namespace {
	std::string const stdin_file_bytes = two_by_two( 2, 1 ).bytes() ;

	// Reads standard input as a BGEN file twice (rewinding in between) or,
	// when rewinding must fail, once. Returns the exit status for the child.
	int read_standard_input( bool expect_rewind_to_fail ) {
		try {
			auto source = SNPDataSource::create( "-", Chromosome(), std::nullopt, "bgen" ) ;
			if( source->get_source_spec() != "(anonymous stream) (bgen v1.2; 2 named samples; zlib compression)" ) {
				return 2 ;
			}
			std::vector< ReadVariant > first = read_all( *source ) ;
			if( first.size() != 2 || first[1].genotypes != std::vector< double >{ 0, 0, 1, 0.25, 0.5, 0.25 } ) {
				return 3 ;
			}
			try {
				source->reset_to_start() ;
			} catch( BGenError const& ) {
				return expect_rewind_to_fail ? 0 : 4 ;
			}
			if( expect_rewind_to_fail ) {
				return 5 ;
			}
			std::vector< ReadVariant > second = read_all( *source ) ;
			return ( second.size() == 2 && second[0].identity == first[0].identity ) ? 0 : 6 ;
		} catch( ... ) {
			return 7 ;
		}
	}
}

TEST( BgenSourceDeathTest, StandardInputRedirectedFromAFile ) {
	TempDir dir ;
	std::string const file = dir.write( "stdin.bgen", stdin_file_bytes ) ;
	EXPECT_EXIT( {
		int const fd = ::open( file.c_str(), O_RDONLY ) ;
		::dup2( fd, 0 ) ;
		::close( fd ) ;
		std::_Exit( read_standard_input( false ) ) ;
	}, ::testing::ExitedWithCode( 0 ), "" ) ;
}

TEST( BgenSourceDeathTest, StandardInputFromAPipeCannotRewind ) {
	ASSERT_LT( stdin_file_bytes.size(), 4096u ) ; // fits in the pipe without a reader
	EXPECT_EXIT( {
		int fds[2] ;
		if( ::pipe( fds ) != 0 || ::write( fds[1], stdin_file_bytes.data(), stdin_file_bytes.size() ) != ssize_t( stdin_file_bytes.size() ) ) {
			std::_Exit( 9 ) ;
		}
		::close( fds[1] ) ;
		::dup2( fds[0], 0 ) ;
		::close( fds[0] ) ;
		std::_Exit( read_standard_input( true ) ) ;
	}, ::testing::ExitedWithCode( 0 ), "" ) ;
}

// Damaged files: every single-bit flip of a small file, under fixed seeds, is
// read to its end or refused with an error of the data library's families
// whose text says what is wrong in words: never an assertion, never a
// function signature or a failed condition.
TEST( BgenSource, BitFlipsAreRefusedInWordsOrReadWhole ) {
	TestFile base ;
	base.layout = 2 ;
	base.N = 5 ;
	base.ids = std::vector< std::string >{ "s1", "s2", "s3", "s4", "s5" } ;
	base.variants = {
		{ "SNP1", "rs1", "01", 1000, { "A", "G" }, v12_payload( { 2, 2, 1, 0x82, 2 }, 2, false, 8, { 255, 0, 0, 255, 128, 100, 100, 0, 0 } ) },
		{ "SNP2", "rs2", "01", 2000, { "C", "T" }, v12_payload( { 2, 2, 2, 2, 2 }, 2, true, 8, { 255, 0, 10, 20, 30, 40, 0, 255, 128, 128 } ) },
		{ "SNP3", "rs3", "02", 3000, { "G", "GA" }, v12_payload( { 2, 2, 2, 2, 2 }, 2, false, 16, { 65535, 0, 0, 65535, 0, 0, 30000, 30000, 1, 2 } ) },
	} ;
	auto acceptable = []( std::exception const& e, std::string* text ) -> bool {
		if( auto b = dynamic_cast< BGenError const* >( &e ) ) {
			*text = b->get_message() ;
		} else if( auto d = dynamic_cast< SNPDataError const* >( &e ) ) {
			*text = d->get_message() ;
		} else if( dynamic_cast< BadArgumentError const* >( &e ) ) {
			// Reported as "Error in function: ..." with the signature.
			*text = "BadArgumentError" ;
			return false ;
		} else if( auto i = dynamic_cast< InputError const* >( &e ) ) {
			*text = i->format_message() ;
		} else {
			*text = std::string( "not of the data library: " ) + e.what() ;
			return false ;
		}
		for( char const* internal: { "Error in function", "virtual ", "::", "const&", "==", "||" } ) {
			if( text->find( internal ) != std::string::npos ) {
				return false ;
			}
		}
		return !text->empty() ;
	} ;
	TempDir dir ;
	for( uint32_t compression: { 0u, 1u } ) {
		base.compression = compression ;
		std::string const good = base.bytes() ;
		// Every variant of the undamaged file is read.
		EXPECT_EQ( read_all( *SNPDataSource::create( dir.write( "good.bgen", good ), Chromosome() ) ).size(), 3u ) ;
		int refused = 0 ;
		int refused_by_setter = 0 ;
		for( uint32_t seed = 1; seed <= 150; ++seed ) {
			// A fixed sequence: the same flips on every run.
			uint64_t x = seed * 0x9E3779B97F4A7C15ull ;
			x ^= x >> 29 ;
			x *= 0xBF58476D1CE4E5B9ull ;
			x ^= x >> 32 ;
			std::size_t const bit = std::size_t( x % ( 8 * good.size() ) ) ;
			std::string damaged = good ;
			damaged[ bit / 8 ] = char( damaged[ bit / 8 ] ^ ( 1 << ( bit % 8 ) ) ) ;
			SCOPED_TRACE( "compression " + std::to_string( compression ) + ", seed " + std::to_string( seed ) + ", bit " + std::to_string( bit ) ) ;
			std::string const file = dir.write( "flipped.bgen", damaged ) ;
			try {
				read_all( *SNPDataSource::create( file, Chromosome() ) ) ;
			} catch( std::exception const& e ) {
				++refused ;
				std::string text ;
				EXPECT_TRUE( acceptable( e, &text ) ) << e.what() << ": " << text ;
				refused_by_setter += ( text.find( "it has ploidy" ) != std::string::npos ) ? 1 : 0 ;
			}
		}
		// Most flips land in the data and are caught; in the uncompressed file
		// some by the genotype setter (a ploidy byte turned to 3), which is
		// the refusal that used to reach the user as a signature. The counts
		// guard the test against flips that no longer reach anything.
		EXPECT_GT( refused, 20 ) ;
		if( compression == 0 ) {
			EXPECT_GT( refused_by_setter, 0 ) << refused << " refused" ;
		}
	}
}
