#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"

namespace bio = boost::iostreams ;

namespace ruzerev {
	namespace {
		std::size_t const stream_buffer_size = 4096 ;
		// Binary files are read a block at a time, each a few KiB or more:
		// a large buffer lets one system call fetch many blocks. Not larger:
		// a chain of files (one per chromosome) holds all of them open.
		std::size_t const binary_file_buffer_size = std::size_t( 1 ) << 18 ;

		std::unique_ptr< std::istream > open_file_for_input(
			std::string const& filename,
			CompressionType const& compression_type,
			std::ios_base::openmode mode
		) {
			std::unique_ptr< bio::filtering_istream > stream( new bio::filtering_istream ) ;
			if( compression_type == CompressionType( "gzip_compression" ) ) {
				stream->push( bio::gzip_decompressor( 15, stream_buffer_size ) ) ;
			}
			errno = 0 ;
			bio::file_source source( filename, mode ) ;
			if( !source.is_open() ) {
				int const error_number = errno ;
				throw ResourceNotOpenedError( filename, describe_failure_to_open( filename, error_number ) ) ;
			}
			if( mode & std::ios_base::binary ) {
				stream->push( source, binary_file_buffer_size ) ;
			} else {
				stream->push( source ) ;
			}
			return std::unique_ptr< std::istream >( stream.release() ) ;
		}
	}

	CompressionType::CompressionType( std::string const& type ):
		m_type( type )
	{
		check_type() ;
	}

	CompressionType::CompressionType( char const* type ):
		m_type( type )
	{
		check_type() ;
	}

	void CompressionType::check_type() const {
		if( m_type != "no_compression" && m_type != "gzip_compression" && m_type != "zstd_compression" ) {
			throw BadArgumentError( "CompressionType::check_type()", "type==\"" + m_type + "\".", "" ) ;
		}
	}

	CompressionType get_compression_type_indicated_by_filename( std::string const& filename ) {
		if( filename.size() > 3 && filename.compare( filename.size() - 3, 3, ".gz" ) == 0 ) {
			return CompressionType( "gzip_compression" ) ;
		}
		return CompressionType( "no_compression" ) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename, CompressionType compression_type ) {
		return open_file_for_input( filename, compression_type, std::ios_base::in ) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename ) {
		return open_text_file_for_input( filename, get_compression_type_indicated_by_filename( filename ) ) ;
	}

	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename, CompressionType compression_type ) {
		return open_file_for_input( filename, compression_type, std::ios_base::in | std::ios_base::binary ) ;
	}

	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename ) {
		return open_binary_file_for_input( filename, get_compression_type_indicated_by_filename( filename ) ) ;
	}

	std::unique_ptr< std::ostream > open_text_file_for_output( std::string const& filename, CompressionType compression_type ) {
		std::unique_ptr< bio::filtering_ostream > stream( new bio::filtering_ostream ) ;
		if( compression_type == CompressionType( "gzip_compression" ) ) {
			stream->push( bio::gzip_compressor( bio::gzip_params(), stream_buffer_size ) ) ;
		}
		if( filename == "-" ) {
			stream->push( std::cout, stream_buffer_size ) ;
		} else {
			errno = 0 ;
			bio::file_sink sink( filename, std::ios_base::out | std::ios_base::trunc ) ;
			if( !sink.is_open() ) {
				int const error_number = errno ;
				std::string const reason = error_number != 0 ? std::strerror( error_number ) : "" ;
				throw ResourceNotOpenedError( filename, reason.empty() ? "it cannot be written" : "it cannot be written (" + reason + ")" ) ;
			}
			stream->push( sink ) ;
		}
		return std::unique_ptr< std::ostream >( stream.release() ) ;
	}

	std::string describe_failure_to_open( std::string const& filename, int error_number ) {
		std::error_code ec ;
		std::filesystem::file_status const status = std::filesystem::status( filename, ec ) ;
		if( status.type() == std::filesystem::file_type::not_found ) {
			return "there is no such file" ;
		}
		if( status.type() == std::filesystem::file_type::directory ) {
			return "it is a folder, not a file" ;
		}
		if( error_number == EACCES || error_number == EPERM ) {
			return "it cannot be read (permission denied)" ;
		}
		if( error_number != 0 ) {
			return std::string( "it cannot be opened (" ) + std::strerror( error_number ) + ")" ;
		}
		return "it cannot be opened" ;
	}

	uint32_t count_lines_left_in_stream( std::istream& stream, bool allow_two_trailing_newlines ) {
		std::size_t const block_size = 1048576 ;
		std::vector< char > buffer( block_size ) ;
		uint32_t count = 0 ;
		uint64_t bytes_read = 0 ;
		// The last two bytes of the stream so far, carried across blocks so that
		// the result does not depend on where a block ends.
		char last = '\0' ;
		char before_last = '\0' ;
		do {
			stream.read( buffer.data(), static_cast< std::streamsize >( block_size ) ) ;
			std::size_t const got = static_cast< std::size_t >( stream.gcount() ) ;
			count += static_cast< uint32_t >( std::count( buffer.data(), buffer.data() + got, '\n' ) ) ;
			if( got >= 2 ) {
				before_last = buffer[ got - 2 ] ;
				last = buffer[ got - 1 ] ;
			} else if( got == 1 ) {
				before_last = last ;
				last = buffer[ 0 ] ;
			}
			bytes_read += got ;
		} while( stream ) ;

		if( stream.bad() || !stream.eof() ) {
			throw MalformedInputError( "(stream)", static_cast< int >( count ), -1 ) ;
		}
		if( !allow_two_trailing_newlines && bytes_read >= 2 && last == '\n' && before_last == '\n' ) {
			throw FileHasTwoTrailingNewlinesError( "(stream)", static_cast< int >( count ), -1 ) ;
		}
		if( bytes_read > 0 && last != '\n' ) {
			++count ;
		}
		return count ;
	}
}
