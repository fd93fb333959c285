#ifndef TALIVEN_TESTS_TEMPDIR_HPP
#define TALIVEN_TESTS_TEMPDIR_HPP

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

// A fresh directory under the system temporary directory, removed with its
// contents when the object goes out of scope.
struct TempDir {
	TempDir() {
		std::string pattern = ( std::filesystem::temp_directory_path() / "taliven-test-XXXXXX" ).string() ;
		char* made = ::mkdtemp( &pattern[0] ) ;
		if( !made ) {
			throw std::runtime_error( "could not make a temporary directory" ) ;
		}
		m_path = made ;
	}
	~TempDir() {
		std::error_code ignored ;
		std::filesystem::remove_all( m_path, ignored ) ;
	}
	TempDir( TempDir const& ) = delete ;
	TempDir& operator=( TempDir const& ) = delete ;

	std::string path( std::string const& name ) const { return ( std::filesystem::path( m_path ) / name ).string() ; }

	// Writes `content` to the file `name` (gzip-compressed when `gzip` is set)
	// and returns its full path.
	std::string write( std::string const& name, std::string const& content, bool gzip = false ) const {
		std::string const filename = path( name ) ;
		if( gzip ) {
			boost::iostreams::filtering_ostream out ;
			out.push( boost::iostreams::gzip_compressor() ) ;
			out.push( boost::iostreams::file_sink( filename, std::ios::binary ) ) ;
			out << content ;
		} else {
			std::ofstream out( filename, std::ios::binary ) ;
			out << content ;
		}
		return filename ;
	}

private:
	std::string m_path ;
} ;

#endif
