#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>
#include <Eigen/Core>
#include "FuzzSupport.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace fuzz {
	void check_failed( char const* condition, char const* file, int line ) {
		std::fprintf( stderr, "!! Fuzz invariant failed: %s (%s:%d)\n", condition, file, line ) ;
		std::fflush( stderr ) ;
		std::abort() ;
	}

	namespace {
		// One directory per process, under TMPDIR, removed when the process
		// exits through exit(). libFuzzer ends a timed run without that, so
		// scripts/fuzz-smoke points TMPDIR into a directory it removes.
		struct ScratchDirectory {
			ScratchDirectory() {
				std::string pattern = ( std::filesystem::temp_directory_path() / "taliven-fuzz-XXXXXX" ).string() ;
				if( ::mkdtemp( &pattern[0] ) == nullptr ) {
					throw std::runtime_error( "could not make a scratch directory" ) ;
				}
				path = pattern ;
			}
			~ScratchDirectory() {
				std::error_code ignored ;
				std::filesystem::remove_all( path, ignored ) ;
			}
			std::string path ;
		} ;

		ScratchDirectory& scratch() {
			static ScratchDirectory directory ;
			return directory ;
		}

		// Checks the order of the per-sample value protocol as a reader drives
		// it (see ruzerev/vcf/PerSampleEntriesSetter.hpp). Every third sample is
		// declined, so that readers which honour a refusal take that path too;
		// values may still arrive for it.
		struct ProtocolChecker: public ruzerev::vcf::PerSampleEntriesSetter {
			void expect( std::size_t number_of_samples ) {
				m_expected_samples = number_of_samples ;
				m_initialised = false ;
				m_finalised = false ;
			}

			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override {
				FUZZ_CHECK( !m_initialised ) ;
				FUZZ_CHECK( number_of_samples == m_expected_samples ) ;
				FUZZ_CHECK( number_of_alleles >= 1 ) ;
				m_initialised = true ;
				m_next_sample = 0 ;
				m_in_sample = false ;
				m_entries = m_received = 0 ;
			}
			bool set_sample( std::size_t i ) override {
				FUZZ_CHECK( m_initialised && !m_finalised ) ;
				FUZZ_CHECK( i == m_next_sample && i < m_expected_samples ) ;
				FUZZ_CHECK( m_received == m_entries ) ;
				++m_next_sample ;
				m_in_sample = true ;
				m_entries = m_received = 0 ;
				return i % 3 != 2 ;
			}
			void set_number_of_entries( uint32_t, std::size_t n, OrderType, ValueType ) override {
				FUZZ_CHECK( m_in_sample ) ;
				m_in_sample = false ;
				m_entries = n ;
				m_received = 0 ;
			}
			void receive( std::size_t j ) {
				FUZZ_CHECK( !m_in_sample && j == m_received && j < m_entries ) ;
				++m_received ;
			}
			void set_value( std::size_t j, MissingValue const ) override { receive( j ) ; }
			void set_value( std::size_t j, std::string& ) override { receive( j ) ; }
			void set_value( std::size_t j, Integer const ) override { receive( j ) ; }
			void set_value( std::size_t j, double const ) override { receive( j ) ; }
			void finalise() override {
				FUZZ_CHECK( m_initialised && !m_finalised ) ;
				FUZZ_CHECK( m_next_sample == m_expected_samples && m_received == m_entries ) ;
				m_finalised = true ;
			}
			bool initialised() const { return m_initialised ; }
			bool finalised() const { return m_finalised ; }

		private:
			std::size_t m_expected_samples = 0 ;
			bool m_initialised = false ;
			bool m_finalised = false ;
			bool m_in_sample = false ;
			std::size_t m_next_sample = 0 ;
			std::size_t m_entries = 0 ;
			std::size_t m_received = 0 ;
		} ;

		// A compressed BGEN block of a few kilobytes can truly decode to hundreds
		// of megabytes, and so declare a hundred million samples: the program's
		// matrix of 24 bytes a sample would then outgrow the fuzzer's memory
		// limit, which is the caller's allocation, not the reader's. Above this
		// count the values go through the protocol checker only.
		std::size_t const max_samples_in_matrix = std::size_t( 1 ) << 20 ;

		bool is_blank( char c ) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ; }
	}

	std::string write_file( std::string const& name, std::string const& content ) {
		std::string const path = ( std::filesystem::path( scratch().path ) / name ).string() ;
		std::ofstream out( path, std::ios::binary | std::ios::trunc ) ;
		out.write( content.data(), std::streamsize( content.size() ) ) ;
		out.close() ;
		if( !out ) {
			throw std::runtime_error( "could not write " + path ) ;
		}
		return path ;
	}

	bool is_gzip( std::string const& content ) {
		return content.size() >= 2 && static_cast< unsigned char >( content[0] ) == 0x1F && static_cast< unsigned char >( content[1] ) == 0x8B ;
	}

	bool reads_cleanly( std::vector< std::string > const& files, std::function< void() > const& body ) {
		// With TALIVEN_FUZZ_VERBOSE set, say how each read ended: for looking
		// at what a seed or a found input exercises.
		static bool const verbose = std::getenv( "TALIVEN_FUZZ_VERBOSE" ) != nullptr ;
		char const* refusal = nullptr ;
		// The readers' errors name the file they read.
		auto const names_a_file = [&files]( std::string const& text ) {
			bool named = false ;
			for( std::string const& file: files ) {
				named = named || text.find( file ) != std::string::npos ;
			}
			return named ;
		} ;
		auto const check_named = [&]( char const* label, std::string const& text ) {
			bool const named = names_a_file( text ) ;
			if( !named || verbose ) {
				std::fprintf( stderr, "%s: %s\n", label, text.c_str() ) ;
			}
			FUZZ_CHECK( named ) ;
		} ;
		try {
			body() ;
		} catch( ruzerev::GenotypeValueError const& e ) {
			// A value the genotype setter refused that left the reader
			// without the file, line and variant: the user would see the
			// setter's function and condition.
			std::fprintf( stderr, "%s: %s\n", e.what(), e.get_cause().c_str() ) ;
			FUZZ_CHECK( !"a genotype value refusal passed through a reader" ) ;
		} catch( ruzerev::BadArgumentError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::InputError const& e ) {
			check_named( e.what(), e.get_source() + ": " + e.format_message() ) ;
			return false ;
		} catch( ruzerev::FileStructureInvalidError const& e ) {
			check_named( e.what(), e.get_message() ) ;
			return false ;
		} catch( ruzerev::SNPDataError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::DuplicateKeyError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::MismatchError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::OperationFailedError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::OperationUnsupportedError const& e ) {
			refusal = e.what() ;
		} catch( ruzerev::string_utils::StringConversionError const& e ) {
			check_named( e.what(), e.get_message() ) ;
			return false ;
		} catch( ruzerev::bgen::BGenError const& e ) {
			check_named( e.what(), e.get_message() ) ;
			return false ;
		}
		if( verbose ) {
			std::fprintf( stderr, "%s\n", refusal ? refusal : "read whole" ) ;
		}
		return refusal == nullptr ;
	}

	std::size_t read_every_variant( ruzerev::SNPDataSource& source ) {
		using namespace ruzerev ;
		source.get_summary() ;
		std::vector< VariantIdentifyingData > const listed = get_list_of_snps_in_source( source ) ;
		std::size_t const N = source.number_of_samples() ;
		std::size_t ids = 0 ;
		source.get_sample_ids( [&]( std::size_t i, std::string const& ) { FUZZ_CHECK( i == ids++ && i < N ) ; } ) ;
		FUZZ_CHECK( ids == 0 || ids == N ) ;

		source.reset_to_start() ;
		Eigen::MatrixXd genotypes ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		ProtocolChecker checker ;
		VariantIdentifyingData variant ;
		std::size_t count = 0 ;
		while( source.get_snp_identifying_data( &variant ) ) {
			FUZZ_CHECK( count < listed.size() && variant == listed[ count ] ) ;
			// Asked again before its data is read, a source hands out the same variant.
			VariantIdentifyingData again ;
			FUZZ_CHECK( source.get_snp_identifying_data( &again ) && again == variant ) ;
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			FUZZ_CHECK( reader ) ;
			FUZZ_CHECK( reader->get_number_of_samples() == N ) ;
			checker.expect( N ) ;
			reader->get( ":genotypes:", checker ) ;
			// The whole protocol, or (a VCF line without the field, or a file
			// without samples) no call at all.
			FUZZ_CHECK( checker.finalised() || !checker.initialised() ) ;
			if( N <= max_samples_in_matrix && checker.finalised() ) {
				reader->get( ":genotypes:", setter ) ;
				FUZZ_CHECK( std::size_t( genotypes.rows() ) == N && genotypes.cols() == 3 ) ;
			}
			++count ;
		}
		FUZZ_CHECK( count == listed.size() ) ;

		source.reset_to_start() ;
		count = 0 ;
		auto const check_sample = [N]( uint64_t i, double, double, double ) { FUZZ_CHECK( i < N ) ; } ;
		while( source.get_snp_identifying_data( &variant ) ) {
			source.read_snp_probability_data( check_sample ) ;
			++count ;
		}
		FUZZ_CHECK( count == listed.size() ) ;
		return count ;
	}

	std::size_t cut_inside_last_line( std::string const& content ) {
		std::size_t last = content.size() ;
		while( last > 0 && is_blank( content[ last - 1 ] ) ) {
			--last ;
		}
		if( last == 0 ) {
			return std::string::npos ;
		}
		// [first, last) is the last line's text, without its leading and
		// trailing blanks.
		std::size_t const line_start = content.rfind( '\n', last - 1 ) ;
		std::size_t first = ( line_start == std::string::npos ) ? 0 : line_start + 1 ;
		while( is_blank( content[ first ] ) ) {
			++first ;
		}
		// Keep at least one character of the line, and lose at least its end.
		std::size_t const cut = first + 1 + std::hash< std::string >()( content ) % ( last - first ) ;
		return ( cut < content.size() ) ? cut : std::string::npos ;
	}

	long read_source_file(
		std::string const& content,
		std::string const& ending,
		std::string const& filetype,
		ruzerev::Chromosome const& chromosome,
		std::function< void( ruzerev::SNPDataSource& ) > const& before
	) {
		std::string const file = write_file( "x" + ending + ( is_gzip( content ) ? ".gz" : "" ), content ) ;
		std::size_t variants = 0 ;
		bool const clean = reads_cleanly( { file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( file, chromosome, std::nullopt, filetype ) ;
			if( before ) {
				before( *source ) ;
			}
			variants = read_every_variant( *source ) ;
		} ) ;
		return clean ? long( variants ) : -1 ;
	}

	void check_cut_short_is_refused( std::string const& content, std::function< long( std::string const& ) > const& read ) {
		if( is_gzip( content ) || read( content ) <= 0 ) {
			return ;
		}
		std::size_t const cut = cut_inside_last_line( content ) ;
		if( cut != std::string::npos ) {
			FUZZ_CHECK( read( content.substr( 0, cut ) ) < 0 ) ;
		}
	}
}
