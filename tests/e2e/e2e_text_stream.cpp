// Whole runs of the built taliven on text files whose bytes fall awkwardly for
// the stream that reads them: a VCF whose "#CHROM" line begins on the last
// byte of a 64 KiB read block (where the reader, having taken its "#", puts
// it back after a new block was read), stored plain, gzip-compressed, with
// Windows line ends or given as a pipe; and gzip files followed by the zero
// padding some tools leave, which gzip ignores. Each must give the results of
// the same variants in a plain VCF with a short header.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Compression.hpp"
#include "FifoWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	std::string const samples = "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\ns3 s3 0\ns4 s4 0\n" ;

	// The column line and the data lines, Unix line ends.
	std::string vcf_body() {
		std::string result = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\n" ;
		char const* const calls[] = { "0/0", "0/1", "1/1", "./." } ;
		for( std::size_t v = 0; v < 30; ++v ) {
			result += "1\t" + std::to_string( 1000 + v ) + "\trs" + std::to_string( v ) + "\tA\tG\t.\t.\t.\tGT" ;
			for( std::size_t s = 0; s < 4; ++s ) {
				result += std::string( "\t" ) + calls[ ( v * 7 + s * 5 + v / 3 ) % 4 ] ;
			}
			result += "\n" ;
		}
		return result ;
	}

	std::string with_line_ends( std::string const& text, std::string const& line_end ) {
		std::string result ;
		for( char const c: text ) {
			result += ( c == '\n' ) ? line_end : std::string( 1, c ) ;
		}
		return result ;
	}

	// Metadata lines of exactly `bytes` bytes (line ends included), so that the
	// "#CHROM" line after them begins at byte `bytes`, counted from 0.
	std::string metadata_of_length( std::size_t bytes, std::string const& line_end ) {
		std::string result = "##fileformat=VCFv4.2" + line_end + "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">" + line_end ;
		std::size_t const shortest = std::string( "##filler=x" ).size() + line_end.size() ;
		while( result.size() < bytes ) {
			std::size_t const left = bytes - result.size() ;
			std::size_t const length = left <= 200 ? left : ( left - 200 >= shortest ? 200 : left - shortest ) ;
			EXPECT_GE( length, shortest ) ;
			result += "##filler=" + std::string( length - shortest + 1, 'x' ) + line_end ;
		}
		EXPECT_EQ( result.size(), bytes ) ;
		return result ;
	}

	// As bgzip writes a file: gzip members of at most 65280 bytes of the text.
	std::string bgzip( std::string const& text ) {
		std::string result ;
		for( std::size_t start = 0; start < text.size(); start += 65280 ) {
			result += gzip_compress( text.substr( start, 65280 ) ) ;
		}
		return result ;
	}

	// The data rows of a -summary_stats_only run of the VCF `name` in `dir`,
	// given as a FIFO holding `pipe_content` when that is not empty.
	std::vector< std::vector< std::string > > analyse( TempDir const& dir, std::string const& name, std::string const& pipe_content = "" ) {
		dir.write( "s.sample", samples ) ;
		std::unique_ptr< FifoWriter > fifo ;
		if( !pipe_content.empty() ) {
			fifo.reset( new FifoWriter( dir.path( name ), pipe_content ) ) ;
		}
		Result const result = run_taliven( dir, { "-data", name, "s.sample", "-filetype", "vcf", "-summary_stats_only", "-o", "out.csv" }, "", true ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
		EXPECT_TRUE( table.complete ) ;
		return table.rows ;
	}
}

TEST( TextStream, AColumnLineOnTheLastByteOfAReadBlockIsReadWhateverTheStorage ) {
	TempDir reference_dir ;
	std::string const body = vcf_body() ;
	reference_dir.write( "v.vcf", metadata_of_length( 200, "\n" ) + body ) ;
	auto const expected = analyse( reference_dir, "v.vcf" ) ;
	ASSERT_EQ( expected.size(), 30u ) ;

	enum Storage { ePlain, eGzip, eBgzip, ePipe } ;
	struct Case {
		char const* name ;
		std::size_t column_line_at ;
		std::string line_end ;
		Storage storage ;
	} const cases[] = {
		{ "plain, first block", 65535, "\n", ePlain },
		{ "plain, second block", 131071, "\n", ePlain },
		{ "gzip, first block", 65535, "\n", eGzip },
		{ "gzip, second block", 131071, "\n", eGzip },
		{ "bgzip", 65535, "\n", eBgzip },
		{ "Windows line ends", 65535, "\r\n", ePlain },
		{ "Windows line ends, gzip", 131071, "\r\n", eGzip },
		{ "a pipe", 65535, "\n", ePipe },
		// The byte before the last and the first of the next block.
		{ "plain, a byte earlier", 65534, "\n", ePlain },
		{ "plain, a byte later", 65536, "\n", ePlain }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const text = metadata_of_length( c.column_line_at, c.line_end ) + with_line_ends( body, c.line_end ) ;
		ASSERT_EQ( text.compare( c.column_line_at, 6, "#CHROM" ), 0 ) ;
		TempDir dir ;
		switch( c.storage ) {
		case ePlain:
			dir.write( "v.vcf", text ) ;
			EXPECT_EQ( analyse( dir, "v.vcf" ), expected ) ;
			break ;
		case eGzip:
			dir.write( "v.vcf.gz", gzip_compress( text ) ) ;
			EXPECT_EQ( analyse( dir, "v.vcf.gz" ), expected ) ;
			break ;
		case eBgzip:
			dir.write( "v.vcf.gz", bgzip( text ) ) ;
			EXPECT_EQ( analyse( dir, "v.vcf.gz" ), expected ) ;
			break ;
		case ePipe:
			EXPECT_EQ( analyse( dir, "v.vcf", text ), expected ) ;
			break ;
		}
	}
}

TEST( TextStream, ZeroPaddingAfterTheLastGzipMemberIsIgnored ) {
	TempDir reference_dir ;
	std::string const text = metadata_of_length( 200, "\n" ) + vcf_body() ;
	reference_dir.write( "v.vcf", text ) ;
	auto const expected = analyse( reference_dir, "v.vcf" ) ;
	ASSERT_EQ( expected.size(), 30u ) ;

	struct Case { char const* name ; std::string content ; } const cases[] = {
		{ "gzip, one zero byte", gzip_compress( text ) + std::string( 1, '\0' ) },
		{ "gzip, a block of zeros", gzip_compress( text ) + std::string( 4096, '\0' ) },
		{ "bgzip, zeros", bgzip( text ) + std::string( 512, '\0' ) }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "v.vcf.gz", c.content ) ;
		EXPECT_EQ( analyse( dir, "v.vcf.gz" ), expected ) ;
	}

	// Other bytes after the padding are a fault, as they were.
	TempDir dir ;
	dir.write( "s.sample", samples ) ;
	dir.write( "v.vcf.gz", gzip_compress( text ) + std::string( 8, '\0' ) + "x" ) ;
	Result const result = run_taliven( dir, { "-data", "v.vcf.gz", "s.sample", "-summary_stats_only", "-o", "out.csv" }, "", true ) ;
	EXPECT_NE( result.status, 0 ) ;
	EXPECT_NE( result.out.find( "the gzip-compressed file is cut short or corrupt (gzip -t names the fault); compress it again from the original,"
		" or download or copy it again: its compressed data are damaged (other data follow the zero bytes after its last compressed member)" ),
		std::string::npos ) << result.out ;
}
