// Whole runs of the built taliven on small data sets that the tests write
// themselves, one per genotype format: the results file (compared whole,
// time stamps masked) or the results database, the exit status and what the
// run prints about the sample file. Each run works in a fresh directory and
// names its files relative to it, so the expected outputs hold no paths.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>
#include <zstd.h>
#include "TempDir.hpp"

namespace {
	struct Result {
		int status ;
		std::string out ;
		std::string err ;
	} ;

	std::string read_file( std::string const& path ) {
		std::ifstream stream( path, std::ios::binary ) ;
		return std::string( std::istreambuf_iterator< char >( stream ), std::istreambuf_iterator< char >() ) ;
	}

	// Runs the program in `directory` with the given arguments (no shell) and
	// collects its exit status and output. Standard input is the file
	// `standard_input` (relative to `directory`), or empty.
	Result run_taliven( TempDir const& directory, std::vector< std::string > const& arguments, std::string const& standard_input = "" ) {
		std::string const out_path = directory.path( ".stdout" ) ;
		std::string const err_path = directory.path( ".stderr" ) ;
		std::vector< std::string > copies = arguments ;
		std::string program = TALIVEN_EXECUTABLE ;
		std::vector< char* > argv = { &program[0] } ;
		for( auto& argument: copies ) {
			argv.push_back( &argument[0] ) ;
		}
		argv.push_back( nullptr ) ;
		std::string const working = directory.path( "" ) ;
		std::string const in_path = standard_input.empty() ? std::string( "/dev/null" ) : directory.path( standard_input ) ;

		pid_t const pid = ::fork() ;
		if( pid < 0 ) {
			throw std::runtime_error( "fork failed" ) ;
		}
		if( pid == 0 ) {
			int const in_fd = ::open( in_path.c_str(), O_RDONLY ) ;
			int const out_fd = ::open( out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 ) ;
			int const err_fd = ::open( err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 ) ;
			if( in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir( working.c_str() ) != 0 ) {
				::_exit( 127 ) ;
			}
			::dup2( in_fd, 0 ) ;
			::dup2( out_fd, 1 ) ;
			::dup2( err_fd, 2 ) ;
			::execv( argv[0], argv.data() ) ;
			::_exit( 127 ) ;
		}
		int status = 0 ;
		if( ::waitpid( pid, &status, 0 ) != pid ) {
			throw std::runtime_error( "waitpid failed" ) ;
		}
		Result result ;
		result.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1 ;
		result.out = read_file( out_path ) ;
		result.err = read_file( err_path ) ;
		return result ;
	}

	std::string mask_times( std::string const& text ) {
		static std::regex const time( "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}" ) ;
		return std::regex_replace( text, time, "<time>" ) ;
	}

	// ---------------------------------------------------------------------
	// The data set: four samples and three variants, written in every format.

	struct Variant {
		std::string snpid, rsid, chromosome ;
		uint32_t position ;
		std::string alleleA, alleleB ;
		// Most likely genotype of each sample (0 AA, 1 AB, 2 BB; -1 missing).
		std::vector< int > calls ;
	} ;

	std::vector< Variant > const variants = {
		{ "SNP1", "rs1", "01", 1000, "A", "G", { 0, 1, 2, 1 } },
		{ "SNP2", "rs2", "01", 2000, "C", "T", { 2, 2, -1, 0 } },
		{ "SNP3", "rs3", "02", 3000, "A", "C", { 1, 0, 0, 0 } },
	} ;
	std::size_t const number_of_samples = 4 ;

	std::string const sample_file =
		"ID_1 ID_2 missing age sex status\n"
		"0 0 0 C D B\n"
		"s1 s1 0 30.5 F 0\n"
		"s2 s2 0 41 M 1\n"
		"s3 s3 0 NA F case\n"
		"s4 s4 0 52.25 M control\n" ;

	std::string gen_line( Variant const& v ) {
		std::string line = v.snpid + " " + v.rsid + " " + std::to_string( v.position ) + " " + v.alleleA + " " + v.alleleB ;
		for( int call: v.calls ) {
			line += call == 0 ? " 1 0 0" : call == 1 ? " 0 1 0" : call == 2 ? " 0 0 1" : " 0 0 0" ;
		}
		return line + "\n" ;
	}

	// Little-endian byte builder for the binary formats.
	struct Bytes {
		std::string data ;
		Bytes& u8( uint32_t v ) { data.push_back( char( v & 0xFF ) ) ; return *this ; }
		Bytes& u16( uint32_t v ) { return u8( v ).u8( v >> 8 ) ; }
		Bytes& u32( uint32_t v ) { return u16( v & 0xFFFF ).u16( v >> 16 ) ; }
		Bytes& raw( std::string const& s ) { data += s ; return *this ; }
		Bytes& str16( std::string const& s ) { return u16( uint32_t( s.size() ) ).raw( s ) ; }
		Bytes& str32( std::string const& s ) { return u32( uint32_t( s.size() ) ).raw( s ) ; }
	} ;

	std::string zlib_compress( std::string const& s ) {
		uLongf size = compressBound( uLong( s.size() ) ) ;
		std::string out( size, '\0' ) ;
		if( compress2( reinterpret_cast< Bytef* >( &out[0] ), &size, reinterpret_cast< Bytef const* >( s.data() ), uLong( s.size() ), 6 ) != Z_OK ) {
			throw std::runtime_error( "zlib compression failed" ) ;
		}
		out.resize( size ) ;
		return out ;
	}

	std::string zstd_compress( std::string const& s ) {
		std::string out( ZSTD_compressBound( s.size() ), '\0' ) ;
		std::size_t const size = ZSTD_compress( &out[0], out.size(), s.data(), s.size(), 3 ) ;
		if( ZSTD_isError( size ) ) {
			throw std::runtime_error( "zstd compression failed" ) ;
		}
		out.resize( size ) ;
		return out ;
	}

	enum Compression { eUncompressed = 0, eZlib = 1, eZstd = 2 } ;

	// A BGEN file with a sample identifier block. Layout 1 (v1.1) stores
	// three 16-bit probabilities per sample scaled by 32768; layout 2 (v1.2)
	// stores, per sample, P(AA) and P(AB) in 8 bits scaled by 255 after the
	// ploidy header.
	// The header declares `declared` variants (by default as many as it holds).
	std::string bgen_file( uint32_t layout, Compression compression, int64_t declared = -1 ) {
		uint32_t const N = uint32_t( number_of_samples ) ;
		Bytes sample_block ;
		uint32_t sample_block_length = 8 ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			sample_block_length += 2 + 2 ;
		}
		sample_block.u32( sample_block_length ).u32( N ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			sample_block.str16( "s" + std::to_string( i + 1 ) ) ;
		}
		uint32_t const header_length = 20 ;
		uint32_t const flags = uint32_t( compression ) | ( layout << 2 ) | 0x80000000u ;
		Bytes file ;
		file.u32( header_length + uint32_t( sample_block.data.size() ) )
			.u32( header_length ).u32( declared < 0 ? uint32_t( variants.size() ) : uint32_t( declared ) ).u32( N ).raw( "bgen" ).u32( flags )
			.raw( sample_block.data ) ;

		for( Variant const& v: variants ) {
			Bytes payload ;
			if( layout == 1 ) {
				file.u32( N ) ;
				for( int call: v.calls ) {
					for( int g = 0; g < 3; ++g ) {
						payload.u16( call == g ? 32768 : 0 ) ;
					}
				}
			} else {
				payload.u32( N ).u16( 2 ).u8( 2 ).u8( 2 ) ;
				for( int call: v.calls ) {
					payload.u8( call < 0 ? 0x82 : 2 ) ;
				}
				payload.u8( 0 ).u8( 8 ) ;
				for( int call: v.calls ) {
					payload.u8( call == 0 ? 255 : 0 ).u8( call == 1 ? 255 : 0 ) ;
				}
			}
			file.str16( v.snpid ).str16( v.rsid ).str16( v.chromosome ).u32( v.position ) ;
			if( layout == 2 ) {
				file.u16( 2 ) ;
			}
			file.str32( v.alleleA ).str32( v.alleleB ) ;
			if( compression == eUncompressed ) {
				if( layout == 2 ) {
					file.u32( uint32_t( payload.data.size() ) ) ;
				}
				file.raw( payload.data ) ;
			} else {
				std::string const stream = compression == eZlib ? zlib_compress( payload.data ) : zstd_compress( payload.data ) ;
				if( layout == 1 ) {
					file.u32( uint32_t( stream.size() ) ).raw( stream ) ;
				} else {
					file.u32( uint32_t( stream.size() + 4 ) ).u32( uint32_t( payload.data.size() ) ).raw( stream ) ;
				}
			}
		}
		return file.data ;
	}

	// A PLINK binary fileset: SNP-major .bed with two bits per sample (00
	// homozygous first allele, 01 missing, 10 heterozygous, 11 homozygous
	// second allele), and its .bim and .fam; returns the .bed file's name.
	std::string write_plink( TempDir const& dir, std::string const& stem ) {
		std::string bim, fam ;
		Bytes bed ;
		bed.u8( 0x6C ).u8( 0x1B ).u8( 0x01 ) ;
		for( Variant const& v: variants ) {
			bim += v.chromosome + "\t" + v.rsid + "\t0\t" + std::to_string( v.position ) + "\t" + v.alleleA + "\t" + v.alleleB + "\n" ;
			uint32_t byte = 0 ;
			for( std::size_t i = 0; i < v.calls.size(); ++i ) {
				int const call = v.calls[i] ;
				uint32_t const code = call == 0 ? 0 : call == 1 ? 2 : call == 2 ? 3 : 1 ;
				byte |= code << ( 2 * i ) ;
			}
			bed.u8( byte ) ;
		}
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			fam += "f" + std::to_string( i + 1 ) + " s" + std::to_string( i + 1 ) + " 0 0 1 -9\n" ;
		}
		dir.write( stem + ".bim", bim ) ;
		dir.write( stem + ".fam", fam ) ;
		dir.write( stem + ".bed", bed.data ) ;
		return stem + ".bed" ;
	}

	std::string dosage_file() {
		std::string text = "chromosome SNPID rsid position alleleA alleleB s1 s2 s3 s4\n" ;
		for( Variant const& v: variants ) {
			text += v.chromosome + " " + v.snpid + " " + v.rsid + " " + std::to_string( v.position ) + " " + v.alleleA + " " + v.alleleB ;
			for( int call: v.calls ) {
				text += call < 0 ? " NA" : " " + std::to_string( call ) ;
			}
			text += "\n" ;
		}
		return text ;
	}

	// One genotype format: how to write it into a directory (returning the
	// name to give -data), and how its variants appear in the results.
	struct Format {
		std::string name ;
		std::string ( *write )( TempDir const& ) ;
		std::vector< std::string > rows ; // "alternate_ids,rsid,chromosome,position,alleleA,alleleB"
	} ;

	std::vector< std::string > const gen_rows = {
		"SNP1,rs1,NA,1000,A,G", "SNP2,rs2,NA,2000,C,T", "SNP3,rs3,NA,3000,A,C"
	} ;
	std::vector< std::string > const chromosome_rows = {
		"SNP1,rs1,01,1000,A,G", "SNP2,rs2,01,2000,C,T", "SNP3,rs3,02,3000,A,C"
	} ;

	std::vector< Format > const formats = {
		{ "GEN", []( TempDir const& dir ) {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen", text ) ;
			return std::string( "g.gen" ) ;
		}, gen_rows },
		{ "gzipped GEN", []( TempDir const& dir ) {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen.gz", text, true ) ;
			return std::string( "g.gen.gz" ) ;
		}, gen_rows },
		{ "GEN, one file per chromosome", []( TempDir const& dir ) {
			std::string chromosome_1, chromosome_2 ;
			for( Variant const& v: variants ) {
				( v.chromosome == "01" ? chromosome_1 : chromosome_2 ) += gen_line( v ) ;
			}
			dir.write( "g_01.gen", chromosome_1 ) ;
			dir.write( "g_02.gen", chromosome_2 ) ;
			return std::string( "g_#.gen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.1, uncompressed", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eUncompressed ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.1, zlib", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eZlib ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.2, zlib", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 2, eZlib ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.2, zstd", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 2, eZstd ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "PLINK binary", []( TempDir const& dir ) {
			return write_plink( dir, "p" ) ;
			// A .bim line holds one identifier, so there are no others.
		}, { "NA,rs1,01,1000,A,G", "NA,rs2,01,2000,C,T", "NA,rs3,02,3000,A,C" } },
		{ "dosage", []( TempDir const& dir ) {
			dir.write( "d.dosage", dosage_file() ) ;
			return std::string( "d.dosage" ) ;
		}, chromosome_rows },
	} ;

	void PrintTo( Format const& format, std::ostream* out ) {
		*out << format.name ;
	}

	// What a run without covariates prints about the sample file.
	std::string const sample_summary =
		"\nReading sample files :\n"
		"Summary of covariates and phenotypes\n"
		" # discrete variables : 1\n"
		"  sex : type = D (Discrete covariate)\n"
		" # continuous variables : 1\n"
		"  age : type = C (Continuous covariate)\n"
		" # phenotypes : 1\n"
		"  status : type = B (Binary phenotype)\n"
		"Covariate summary :\n"
		"  (no covariates in use.)\n"
		"Phenotype summary :\n"
		"  (no phenotypes in use.)\n"
		"\n"
		"You have specified the following model:\n"
		"   ~ (baseline) + (genotype)\n" ;

	// Reads single values from a results database.
	struct Database {
		explicit Database( std::string const& path ) {
			if( sqlite3_open_v2( path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK ) {
				throw std::runtime_error( "cannot open " + path ) ;
			}
		}
		~Database() { sqlite3_close( m_db ) ; }
		Database( Database const& ) = delete ;
		Database& operator=( Database const& ) = delete ;

		// Each row's columns joined by ",", NULL as "NULL".
		std::vector< std::string > rows( std::string const& sql ) const {
			sqlite3_stmt* statement = nullptr ;
			if( sqlite3_prepare_v2( m_db, sql.c_str(), -1, &statement, nullptr ) != SQLITE_OK ) {
				throw std::runtime_error( "cannot prepare \"" + sql + "\": " + sqlite3_errmsg( m_db ) ) ;
			}
			std::vector< std::string > result ;
			int code = 0 ;
			while( ( code = sqlite3_step( statement ) ) == SQLITE_ROW ) {
				std::string row ;
				for( int i = 0; i < sqlite3_column_count( statement ); ++i ) {
					unsigned char const* text = sqlite3_column_text( statement, i ) ;
					row += ( i ? "," : "" ) + ( text ? std::string( reinterpret_cast< char const* >( text ) ) : std::string( "NULL" ) ) ;
				}
				result.push_back( row ) ;
			}
			sqlite3_finalize( statement ) ;
			if( code != SQLITE_DONE ) {
				throw std::runtime_error( "cannot run \"" + sql + "\"" ) ;
			}
			return result ;
		}

	private:
		sqlite3* m_db = nullptr ;
	} ;

	class FormatRun: public ::testing::TestWithParam< Format > {} ;

	std::string test_name( ::testing::TestParamInfo< Format > const& info ) {
		std::string result ;
		for( char c: info.param.name ) {
			if( std::isalnum( static_cast< unsigned char >( c ) ) ) {
				result += c ;
			}
		}
		return result ;
	}
}

TEST_P( FormatRun, SummaryStatisticsRunWritesEveryVariantToTheResultsFile ) {
	Format const& format = GetParam() ;
	TempDir dir ;
	std::string const data = format.write( dir ) ;
	dir.write( "s.sample", sample_file ) ;

	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-hwe", "-o", "out.csv" } ) ;
	EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( sample_summary ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( "\nfinito\n" ), std::string::npos ) << result.out ;

	std::string expected =
		"# Analysis: \"TALIVEN " TALIVEN_VERSION " analysis, started <time>\"\n"
		"#  started: <time>\n"
		"# \n"
		"# Analysis properties:\n"
		"#   -data " + data + " s.sample (user-supplied)\n"
		"#   -hwe  (user-supplied)\n"
		"#   -o out.csv (user-supplied)\n"
		"#   -summary_stats_only  (user-supplied)\n"
		"# \n"
		"alternate_ids,rsid,chromosome,position,alleleA,alleleB,index,average_maximum_posterior_call,info,"
		"cohort_1_AA,cohort_1_AB,cohort_1_BB,cohort_1_NULL,all_AA,all_AB,all_BB,all_NULL,all_total,all_maf,"
		"missing_data_proportion,cohort_1_hwe,comment\n" ;
	// The summaries of the calls, worked out by hand: SNP1 AA AB BB AB; SNP2
	// BB BB (missing) AA, whose minor allele is A (2 of 6 alleles), one sample
	// of four missing, and exact Hardy-Weinberg p-value 3/15 (the probability
	// of no heterozygote among three samples carrying two A alleles); SNP3 AB
	// AA AA AA. Certain calls give certainty and information 1.
	std::string const summaries[] = {
		"1,1,1,1,2,1,0,1,2,1,0,4,0.5,0,1,NA",
		"2,1,1,1,0,2,1,1,0,2,1,4,0.333333,0.25,0.2,NA",
		"3,1,1,3,1,0,0,3,1,0,0,4,0.125,0,1,NA"
	} ;
	ASSERT_EQ( format.rows.size(), 3u ) ;
	for( std::size_t i = 0; i < format.rows.size(); ++i ) {
		expected += format.rows[i] + "," + summaries[i] + "\n" ;
	}
	expected += "# Completed successfully at <time>\n" ;
	EXPECT_EQ( mask_times( read_file( dir.path( "out.csv" ) ) ), expected ) ;
}

TEST_P( FormatRun, SummaryStatisticsRunFillsTheResultsDatabase ) {
	Format const& format = GetParam() ;
	TempDir dir ;
	std::string const data = format.write( dir ) ;
	dir.write( "s.sample", sample_file ) ;

	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-odb", "r.db" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;

	Database const db( dir.path( "r.db" ) ) ;
	EXPECT_EQ( db.rows( "SELECT status FROM AnalysisStatusView" ), std::vector< std::string >{ "success" } ) ;
	EXPECT_EQ( db.rows( "SELECT COUNT(*) FROM AnalysisStatus WHERE completed IS NOT NULL" ), std::vector< std::string >{ "1" } ) ;
	// One row per variant, with the variant's identity.
	std::vector< std::string > expected ;
	for( std::string const& row: format.rows ) {
		expected.push_back( row.substr( row.find( ',' ) + 1 ) ) ;
	}
	EXPECT_EQ(
		db.rows( "SELECT V.rsid, T.chromosome, T.position, V.alleleA, V.alleleB FROM Analysis1 T INNER JOIN Variant V ON V.id = T.variant_id ORDER BY T.position" ),
		expected
	) ;
}

INSTANTIATE_TEST_SUITE_P( CoreFormats, FormatRun, ::testing::ValuesIn( formats ), test_name ) ;

// Runs into one database share its Variant rows. A variant without a
// chromosome (GEN) is stored with NULL there and is the same variant as one
// on the chromosome named "." (here from a dosage file); a named chromosome
// is a variant of its own. The third run finds every row it needs.
TEST( ResultsDatabase, LaterRunsReuseVariantRowsAndMatchAMissingChromosomeToADot ) {
	TempDir dir ;
	dir.write( "s.sample", sample_file ) ;
	dir.write( "g.gen", gen_line( variants[0] ) + gen_line( variants[1] ) + gen_line( variants[2] ) ) ;
	std::string dosage = "chromosome SNPID rsid position alleleA alleleB s1 s2 s3 s4\n" ;
	char const* const dosage_chromosomes[] = { ".", ".", "02" } ;
	for( std::size_t i = 0; i < variants.size(); ++i ) {
		Variant const& v = variants[i] ;
		dosage += std::string( dosage_chromosomes[i] ) + " " + v.snpid + " " + v.rsid + " " + std::to_string( v.position ) + " " + v.alleleA + " " + v.alleleB ;
		for( int call: v.calls ) {
			dosage += call < 0 ? " NA" : " " + std::to_string( call ) ;
		}
		dosage += "\n" ;
	}
	dir.write( "d.dosage", dosage ) ;

	for( char const* data: { "g.gen", "d.dosage", "d.dosage" } ) {
		Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-odb", "r.db" } ) ;
		ASSERT_EQ( result.status, 0 ) << data << "\n" << result.out << result.err ;
	}

	Database const db( dir.path( "r.db" ) ) ;
	EXPECT_EQ(
		db.rows( "SELECT analysis_id, status, completed IS NOT NULL FROM AnalysisStatus ORDER BY analysis_id" ),
		std::vector< std::string >( { "1,success,1", "2,success,1", "3,success,1" } )
	) ;
	EXPECT_EQ(
		db.rows( "SELECT id, rsid, chromosome, position, alleleA, alleleB FROM Variant ORDER BY id" ),
		std::vector< std::string >( {
			"1,rs1,NULL,1000,A,G", "2,rs2,NULL,2000,C,T", "3,rs3,NULL,3000,A,C", "4,rs3,02,3000,A,C"
		} )
	) ;
	// Each identifier once per variant, however often the variant came.
	EXPECT_EQ(
		db.rows( "SELECT variant_id, identifier FROM VariantIdentifier ORDER BY rowid" ),
		std::vector< std::string >( { "1,SNP1", "2,SNP2", "3,SNP3", "4,SNP3" } )
	) ;
	struct Expected { char const* table ; std::vector< std::string > rows ; } const results[] = {
		{ "Analysis1", { "1,1,NA,1000", "1,2,NA,2000", "1,3,NA,3000" } },
		{ "Analysis2", { "2,1,.,1000", "2,2,.,2000", "2,4,02,3000" } },
		{ "Analysis3", { "3,1,.,1000", "3,2,.,2000", "3,4,02,3000" } }
	} ;
	for( Expected const& expected: results ) {
		EXPECT_EQ(
			db.rows( std::string( "SELECT analysis_id, variant_id, chromosome, position FROM " ) + expected.table + " ORDER BY position" ),
			expected.rows
		) << expected.table ;
	}
	// The variants are found through the indexes the schema always had.
	EXPECT_EQ(
		db.rows( "SELECT name FROM sqlite_master WHERE type == 'index' AND tbl_name IN ( 'Variant', 'VariantIdentifier' ) ORDER BY name" ),
		std::vector< std::string >( {
			"VariantIdentifierIdentifierIndex", "VariantIdentifierVariantIndex", "Variant_position_index", "Variant_rsid_index"
		} )
	) ;
}

TEST( StandardInput, BgenIsReadFromRedirectedStandardInput ) {
	TempDir dir ;
	dir.write( "b.bgen", bgen_file( 2, eZlib ) ) ;
	dir.write( "s.sample", sample_file ) ;
	Result const result = run_taliven(
		dir, { "-data", "-", "s.sample", "-filetype", "bgen", "-summary_stats_only", "-o", "out.csv" }, "b.bgen"
	) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::string const written = read_file( dir.path( "out.csv" ) ) ;
	for( std::string const& row: chromosome_rows ) {
		EXPECT_NE( written.find( "\n" + row + "," ), std::string::npos ) << row ;
	}
	EXPECT_NE( written.find( "# Completed successfully at " ), std::string::npos ) ;
}

namespace {
	struct SampleFileRun: public ::testing::Test {
		TempDir dir ;
		SampleFileRun() {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen", text ) ;
			dir.write( "s.sample", sample_file ) ;
		}
		Result run( std::vector< std::string > options ) {
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-o", "out.csv" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return run_taliven( dir, arguments ) ;
		}
	} ;
}

TEST_F( SampleFileRun, ChosenPhenotypeAndCovariatesAreReported ) {
	Result const result = run( { "-pheno", "status", "-cov_names", "age", "sex", "-frequentist", "1", "-method", "score" } ) ;
	EXPECT_NE( result.out.find( "\nYou have specified the following model:\n  status ~ (baseline) + (genotype) + age + sex\n" ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( "\nPhenotype being used : status\n" ), std::string::npos ) << result.out ;
}

TEST_F( SampleFileRun, DeclinedRunsEndWithAnErrorAndIncompleteResults ) {
	struct Case { std::vector< std::string > options ; std::string message ; } const cases[] = {
		{ { "-pheno", "status", "-cov_names", "Age", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! The covariate name \"Age\" you have specified is not found in the sample files\n" },
		{ { "-pheno", "status", "-cov_names", "ID_2", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! The covariate name \"ID_2\" you have specified is not listed as a covariate\n" },
		{ { "-pheno", "weight", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! You specified -pheno weight\n        this is not one of the phenotypes in the sample files.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		Result const result = run( c.options ) ;
		EXPECT_EQ( result.status, 255 ) ;
		ASSERT_GE( result.out.size(), c.message.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.message.size() ), c.message ) << result.out ;
		EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed" ), std::string::npos ) ;
	}
}

TEST( ExampleDataSet, SummaryStatisticsOfBothChromosomes ) {
	// The shipped example, run as scripts/example runs it: 25 variants on
	// each of two chromosomes, found through the "#" wildcard.
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	Result const result = run_taliven(
		dir, { "-data", example + "example_#.gen", example + "example.sample", "-summary_stats_only", "-o", "example.csv", "-log", "example.log" }
	) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_EQ( read_file( dir.path( "example.log" ) ), result.out ) ;

	std::istringstream results( read_file( dir.path( "example.csv" ) ) ) ;
	std::vector< std::string > rows ;
	std::string last ;
	for( std::string line; std::getline( results, line ); last = line ) {
		if( line.compare( 0, 1, "#" ) != 0 ) {
			rows.push_back( line ) ;
		}
	}
	ASSERT_EQ( rows.size(), 51u ) ;
	EXPECT_EQ(
		rows[0],
		"alternate_ids,rsid,chromosome,position,alleleA,alleleB,index,average_maximum_posterior_call,info,"
		"cohort_1_AA,cohort_1_AB,cohort_1_BB,cohort_1_NULL,all_AA,all_AB,all_BB,all_NULL,all_total,all_maf,"
		"missing_data_proportion,comment"
	) ;
	EXPECT_EQ( rows[1].compare( 0, 18, "SNP01_1,rs1001,01," ), 0 ) << rows[1] ;
	EXPECT_EQ( rows[26].compare( 0, 18, "SNP02_1,rs2001,02," ), 0 ) << rows[26] ;
	EXPECT_EQ( last.compare( 0, 27, "# Completed successfully at" ), 0 ) << last ;
}

namespace {
	// A damaged input: how it is made from the good files, and the error line
	// the run must end with.
	struct Damage {
		std::string name ;
		std::string ( *write )( TempDir const& ) ; // returns the genotype file name
		std::string sample_text ;
		std::string expected_line ;
	} ;

	std::string all_gen_lines() {
		std::string text ;
		for( Variant const& v: variants ) {
			text += gen_line( v ) ;
		}
		return text ;
	}

	std::vector< Damage > const damages = {
		// A BGEN file that ends before the variants its header declares, cut
		// inside a block or cleanly between two: the error says where, and how
		// many variants were declared and found.
		{ "BGEN cut inside a block", []( TempDir const& dir ) {
			std::string const bgen = bgen_file( 2, eZlib ) ;
			dir.write( "b.bgen", bgen.substr( 0, bgen.size() - 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, sample_file, "!! Error (BGenError): Source \"b.bgen\", variant 3: the file ends inside the genotype data block" },
		{ "BGEN cut inside a block, the count", []( TempDir const& dir ) {
			std::string const bgen = bgen_file( 2, eZlib ) ;
			dir.write( "b.bgen", bgen.substr( 0, bgen.size() - 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, sample_file, "; the header declares 3 variants and the file holds 2 whole ones\n" },
		{ "BGEN declaring more variants than it holds", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eZlib, 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, sample_file, "!! Error (BGenError): Source \"b.bgen\": the header declares 5 variants but the file ends after 3\n" },
		{ "BGEN with a corrupt compressed block", []( TempDir const& dir ) {
			std::string bgen = bgen_file( 1, eZlib ) ;
			// The last bytes of the file are the last variant's zlib checksum.
			bgen[ bgen.size() - 1 ] ^= 0x55 ;
			dir.write( "b.bgen", bgen ) ;
			return std::string( "b.bgen" ) ;
		}, sample_file, "!! Error (BGenError): Source \"b.bgen\", variant 3: the zlib-compressed genotype data are corrupt\n" },
		// A value that does not convert names the file, the line as the file
		// has it (blank lines counted), the field and the text.
		{ "GEN probability that is not a number", []( TempDir const& dir ) {
			std::string text = gen_line( variants[0] ) + "\n\n" + gen_line( variants[1] ) ;
			text.replace( text.rfind( " 0 0 0" ), 6, " 0 x 0" ) ;
			dir.write( "g.gen", text ) ;
			return std::string( "g.gen" ) ;
		}, sample_file, "!! Error (StringConversionError): In source \"g.gen\" on line 4, field 13 (probability of AB for sample 3): found \"x\" where a number was expected.\n" },
		{ "GEN line with too few samples after blank lines", []( TempDir const& dir ) {
			dir.write( "g.gen", gen_line( variants[0] ) + "\n \n\t\nSNP2 rs2 2000 C T 1 0 0\n" ) ;
			return std::string( "g.gen" ) ;
		}, sample_file, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 5: Expected 4 samples but found 1.\n" },
		{ "dosage that is not a whole number, after comments and blank lines", []( TempDir const& dir ) {
			std::string text = dosage_file() ;
			text = "# made by hand\n" + text.insert( text.find( '\n' ) + 1, "\n" ) ;
			text.replace( text.rfind( " 0\n" ), 3, " 0.5\n" ) ;
			dir.write( "d.dosage", text ) ;
			return std::string( "d.dosage" ) ;
		}, sample_file, "!! Error (StringConversionError): In source \"d.dosage\" on line 6, field 10 (dosage of sample 4): found \"0.5\" where a whole number or \"NA\" was expected.\n" },
		{ ".bim line with a bad position after a blank line", []( TempDir const& dir ) {
			std::string const bed = write_plink( dir, "p" ) ;
			std::string bim = read_file( dir.path( "p.bim" ) ) ;
			bim.insert( bim.find( '\n' ) + 1, "\n" ) ;
			bim.replace( bim.find( "2000" ), 4, "2k" ) ;
			dir.write( "p.bim", bim ) ;
			return bed ;
		}, sample_file, "!! Error: (ruzerev::MalformedInputError): Source \"p.bim\" is malformed on line 3: Position \"2k\" is not a non-negative whole number.\n" },
		{ "sample file value that is not a number, after a comment", []( TempDir const& dir ) {
			dir.write( "g.gen", all_gen_lines() ) ;
			return std::string( "g.gen" ) ;
		}, "# ages in years\n" + std::string( "ID_1 ID_2 missing age sex status\n0 0 0 C D B\ns1 s1 0 30.5 F 0\ns2 s2 0 41y M 1\ns3 s3 0 NA F 1\ns4 s4 0 52 M 0\n" ),
		"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 5, column 4: column \"age\": found \"41y\" where a number was expected.\n" },
		{ "GEN line cut mid-probability", []( TempDir const& dir ) {
			std::string const text = all_gen_lines() ;
			dir.write( "g.gen", text.substr( 0, text.size() - 4 ) + "\n" ) ;
			return std::string( "g.gen" ) ;
		}, sample_file, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 3: Wrong number of elements (11, not a multiple of 3)." },
		{ "GEN without its last line end", []( TempDir const& dir ) {
			std::string const text = all_gen_lines() ;
			dir.write( "g.gen", text.substr( 0, text.size() - 1 ) ) ;
			return std::string( "g.gen" ) ;
		}, sample_file, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 3: The last line has no line end; the file may be truncated." },
		{ ".bed shorter than the .bim says", []( TempDir const& dir ) {
			std::string const bed = write_plink( dir, "p" ) ;
			std::string const bytes = read_file( dir.path( bed ) ) ;
			dir.write( bed, bytes.substr( 0, bytes.size() - 1 ) ) ;
			return bed ;
		}, sample_file, "Unable to read genotypes from file" },
		{ "sample file with a missing column", []( TempDir const& dir ) {
			dir.write( "g.gen", all_gen_lines() ) ;
			return std::string( "g.gen" ) ;
		}, "ID_1 ID_2 missing age sex status\n0 0 0 C D B\ns1 s1 0 30.5 F 0\ns2 s2 0 41 M\ns3 s3 0 NA F 1\ns4 s4 0 52 M 0\n",
		"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 4" },
	} ;

	class DamagedInput: public ::testing::TestWithParam< Damage > {} ;

	std::string damage_name( ::testing::TestParamInfo< Damage > const& info ) {
		std::string result ;
		for( char c: info.param.name ) {
			if( std::isalnum( static_cast< unsigned char >( c ) ) ) {
				result += c ;
			}
		}
		return result ;
	}
}

// Every damaged file ends the run with its reader's error and status 255, and
// the results file never gets its completion line.
TEST_P( DamagedInput, EndsWithItsErrorAndNoCompletionMark ) {
	Damage const& damage = GetParam() ;
	TempDir dir ;
	std::string const data = damage.write( dir ) ;
	dir.write( "s.sample", damage.sample_text ) ;
	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_EQ( result.status, 255 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( damage.expected_line ), std::string::npos ) << result.out << result.err ;
	EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}

INSTANTIATE_TEST_SUITE_P( TruncatedAndCorrupt, DamagedInput, ::testing::ValuesIn( damages ), damage_name ) ;

// Errors that reach the entry point's last handler carry their own message
// after the error's label: which file, and what is wrong.
TEST( ErrorReports, NameTheFileAndWhatIsWrong ) {
	struct Case {
		std::string name ;
		std::vector< std::string > arguments ;
		std::string line ;
	} const cases[] = {
		{ "missing genotype file", { "-data", "absent.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"absent.gen\"\n" },
		{ "missing per-chromosome files", { "-data", "absent_#.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"absent_#.gen\"\n" },
		{ "database that cannot be opened", { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "absent/r.db" },
			"!! Error (db::ConnectionError): SQLite3Connection::open_db_connection(): database \"absent/r.db\": SQLite error 14 (unable to open database file)\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.gen", all_gen_lines() ) ;
		dir.write( "s.sample", sample_file ) ;
		Result const result = run_taliven( dir, c.arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		EXPECT_FALSE( std::ifstream( dir.path( "out.csv" ) ).good() ) ;
	}
}

namespace {
	struct OutputRun: public ::testing::Test {
		TempDir dir ;
		OutputRun() {
			dir.write( "g.gen", all_gen_lines() ) ;
			dir.write( "s.sample", sample_file ) ;
		}
		Result run( std::vector< std::string > const& options ) {
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return run_taliven( dir, arguments ) ;
		}
	} ;
}

// Output paths that cannot work stop the run before any data is read.
TEST_F( OutputRun, UnusablePathsAreRefusedBeforeAnyVariantIsRead ) {
	dir.write( "kept.csv", "earlier results\n" ) ;
	struct Case {
		std::vector< std::string > options ;
		std::string line ;
	} const cases[] = {
		{ { "-o", "absent/out.csv" },
			"ERROR : cannot write the results file \"absent/out.csv\": the folder \"absent\" does not exist.\n" },
		{ { "-o", "g.gen/out.csv" },
			"ERROR : cannot write the results file \"g.gen/out.csv\": \"g.gen\" is not a folder.\n" },
		{ { "-o", "kept.csv", "-log", "./kept.csv" },
			"ERROR : -log and -o name the same file \"./kept.csv\"; the log would be written into the results. Please give the log a file of its own.\n" },
		{ { "-o", "out.csv", "-log", "absent/run.log" },
			"ERROR : could not open the log file \"absent/run.log\".\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		Result const result = run( c.options ) ;
		EXPECT_EQ( result.status, 255 ) ;
		// The refusal is the last thing printed, and no data was looked at.
		ASSERT_GE( result.out.size(), c.line.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.line.size() ), c.line ) << result.out ;
		EXPECT_EQ( result.out.find( "Inspecting data" ), std::string::npos ) << result.out ;
	}
	EXPECT_EQ( read_file( dir.path( "kept.csv" ) ), "earlier results\n" ) ;
	EXPECT_FALSE( std::ifstream( dir.path( "out.csv" ) ).good() ) ;
}

// A log that cannot be written fails the run, whose results are then not
// marked complete.
TEST_F( OutputRun, LogWriteFailureEndsTheRunWithAnError ) {
	Result const result = run( { "-o", "out.csv", "-log", "/dev/full" } ) ;
	EXPECT_EQ( result.status, 255 ) ;
	EXPECT_NE(
		result.out.find( "!! Error (ruzerev::OperationFailedError): ruvuzezezo::OstreamTee: could not write \"/dev/full\"\n" ),
		std::string::npos
	) << result.out ;
	EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}

TEST_F( OutputRun, AWritableLogHoldsWhatTheScreenShows ) {
	Result const result = run( { "-o", "out.csv", "-log", "run.log" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;
	EXPECT_EQ( read_file( dir.path( "run.log" ) ), result.out ) ;
	EXPECT_NE( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}

// "bed", the keyword the option's help shows, reads the PLINK binary fileset;
// an unknown keyword reads GEN after a warning.
TEST( FileTypeKeyword, BedReadsPlinkAndUnknownKeywordsWarn ) {
	TempDir dir ;
	std::string const bed = write_plink( dir, "p" ) ;
	dir.write( "g.txt", all_gen_lines() ) ;
	dir.write( "s.sample", sample_file ) ;

	Result const plink = run_taliven( dir, { "-data", bed, "s.sample", "-filetype", "bed", "-summary_stats_only", "-o", "bed.csv" } ) ;
	ASSERT_EQ( plink.status, 0 ) << plink.out ;
	EXPECT_EQ( plink.out.find( "WARNING" ), std::string::npos ) << plink.out ;
	std::string const rows = read_file( dir.path( "bed.csv" ) ) ;
	for( std::string const row: { "NA,rs1,01,1000,A,G", "NA,rs2,01,2000,C,T", "NA,rs3,02,3000,A,C" } ) {
		EXPECT_NE( rows.find( "\n" + row + "," ), std::string::npos ) << row ;
	}

	Result const unknown = run_taliven( dir, { "-data", "g.txt", "s.sample", "-filetype", "genn", "-summary_stats_only", "-o", "gen.csv" } ) ;
	ASSERT_EQ( unknown.status, 0 ) << unknown.out ;
	EXPECT_NE(
		unknown.out.find( "!! WARNING: unknown -filetype \"genn\"; the keywords accepted are guess, gen, bgen, bed, binary_ped, dosage, vcf, long, shapeit_haplotypes, impute_haplotypes, impute_allele_probs, hlaimp, hapmap_haplotypes. The files are read as GEN.\n" ),
		std::string::npos
	) << unknown.out ;
	std::string const gen_rows_written = read_file( dir.path( "gen.csv" ) ) ;
	for( std::string const& row: gen_rows ) {
		EXPECT_NE( gen_rows_written.find( "\n" + row + "," ), std::string::npos ) << row ;
	}
}

// A constant continuous covariate normalises to not-a-number, printed "nan"
// (never "-nan") in the covariate summary.
TEST( CovariateSummary, NotANumberPrintsAsNan ) {
	TempDir dir ;
	dir.write( "g.gen", all_gen_lines() ) ;
	dir.write( "s.sample", "ID_1 ID_2 missing dose status\n0 0 0 C B\ns1 s1 0 5 0\ns2 s2 0 5 1\ns3 s3 0 5 0\ns4 s4 0 5 1\n" ) ;
	// Covariates are summarised for a test; whether the test itself can run
	// does not matter here.
	Result const result = run_taliven(
		dir, { "-data", "g.gen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "score", "-cov_names", "dose", "-o", "out.csv" }
	) ;
	EXPECT_NE( result.out.find( "Covariate summary :\n" ), std::string::npos ) << result.out ;
	EXPECT_NE(
		result.out.find( "(normalised): 0        nan      nan      nan      nan     \n" ),
		std::string::npos
	) << result.out ;
	EXPECT_EQ( result.out.find( "-nan" ), std::string::npos ) << result.out ;
}
