#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "statfile/DelimitedStatSink.hpp"
#include "OutputFile.hpp"

namespace statfile {
	DelimitedStatSink::DelimitedStatSink( std::string const& filename, std::string const& delimiter ):
		m_stream( nullptr ),
		m_comment_character( '#' ),
		m_delimiter( delimiter ),
		m_precision( 6 )
	{
		RUZ_CHECK( m_delimiter.size() == 1 ) ;
		setup( filename ) ;
	}

	DelimitedStatSink::~DelimitedStatSink() {}

	void DelimitedStatSink::setup( std::string const& filename ) {
		m_file.reset( new OutputFile( filename ) ) ;
		m_stream = &m_file->stream() ;
	}

	std::string const& DelimitedStatSink::get_filename() const {
		return m_file->filename() ;
	}

	DelimitedStatSink::operator bool() const {
		return m_file->good() ;
	}

	void DelimitedStatSink::check_stream() const {
		if( !m_file->good() ) {
			throw ruzerev::OperationFailedError( "statfile::DelimitedStatSink::check_stream()", m_file->filename(), "write" ) ;
		}
	}

	void DelimitedStatSink::flush() {
		m_stream->flush() ;
		check_stream() ;
	}

	void DelimitedStatSink::close() {
		m_file->close() ;
	}

	void DelimitedStatSink::write_metadata( std::string const& text ) {
		set_descriptive_text( text ) ;
	}

	void DelimitedStatSink::set_descriptive_text( std::string const& text ) {
		std::string const prefix = std::string( 1, m_comment_character ) + " " ;
		m_descriptive_text = prefix ;
		for( char c: text ) {
			m_descriptive_text.push_back( c ) ;
			if( c == '\n' ) {
				m_descriptive_text += prefix ;
			}
		}
	}

	void DelimitedStatSink::write_comment( std::string const& text ) {
		RUZ_CHECK( current_column() == 0 ) ;
		check_stream() ;
		m_stream->put( m_comment_character ) ;
		m_stream->put( ' ' ) ;
		write_text( text ) ;
		m_stream->put( '\n' ) ;
		check_stream() ;
	}

	void DelimitedStatSink::begin_data_impl() {
		if( !data_started() ) {
			write_header() ;
		}
	}

	void DelimitedStatSink::write_header() {
		write_text( m_descriptive_text ) ;
		if( !m_descriptive_text.empty() && m_descriptive_text.back() != '\n' ) {
			m_stream->put( '\n' ) ;
		}
		std::vector< std::string > const& names = column_names() ;
		for( std::size_t i = 0; i < names.size(); ++i ) {
			if( i > 0 ) {
				write_text( m_delimiter ) ;
			}
			escape_string( names[i], m_delimiter[0], '"', '"' ) ;
		}
		m_stream->put( '\n' ) ;
		check_stream() ;
	}

	void DelimitedStatSink::move_to_next_row_impl() {
		m_stream->put( '\n' ) ;
		check_stream() ;
	}

	void DelimitedStatSink::begin_value() {
		if( !data_started() ) {
			write_header() ;
		}
		if( current_column() > 0 ) {
			write_text( m_delimiter ) ;
		}
	}

	void DelimitedStatSink::write_text( std::string const& text ) {
		m_stream->write( text.data(), static_cast< std::streamsize >( text.size() ) ) ;
	}

	template< typename Integer >
	void DelimitedStatSink::write_integer( Integer value ) {
		char buffer[32] ;
		std::to_chars_result const result = std::to_chars( buffer, buffer + sizeof( buffer ), value ) ;
		m_stream->write( buffer, result.ptr - buffer ) ;
	}

	template< typename Integer >
	void DelimitedStatSink::write_integer_value( Integer value ) {
		begin_value() ;
		write_integer( value ) ;
		check_stream() ;
	}

	void DelimitedStatSink::escape_string( std::string const& value, char delimiter, char open_quote, char close_quote ) {
		if( value.find( delimiter ) == std::string::npos ) {
			write_text( value ) ;
		} else if( value.find( close_quote ) != std::string::npos ) {
			std::cerr << "!! value = \"" << value << "\".\n" ;
			throw ruzerev::BadArgumentError(
				"statfile::DelimitedStatSink::escape_string()",
				"value=\"" + value + "\"",
				"a value holding both the delimiter and a double quote cannot be written"
			) ;
		} else {
			m_stream->put( open_quote ) ;
			write_text( value ) ;
			m_stream->put( close_quote ) ;
		}
	}

	void DelimitedStatSink::write_value( ruzerev::MissingValue const& ) {
		begin_value() ;
		write_text( "NA" ) ;
		check_stream() ;
	}

	void DelimitedStatSink::write_value( int32_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( uint32_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( int64_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( uint64_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( std::string const& value ) {
		begin_value() ;
		escape_string( value, m_delimiter[0], '"', '"' ) ;
		check_stream() ;
	}

	void DelimitedStatSink::write_value( double const& value ) {
		begin_value() ;
		if( std::isnan( value ) ) {
			write_text( "NA" ) ;
		} else if( std::isinf( value ) ) {
			write_text( value > 0 ? "inf" : "-inf" ) ;
		} else {
			// The C library's %g is what a stream writes in its default
			// notation, without depending on the stream's formatting state
			// (standard output is shared with the screen messages).
			char buffer[64] ;
			int const size = std::snprintf( buffer, sizeof( buffer ), "%.*g", m_precision, value ) ;
			m_stream->write( buffer, size ) ;
		}
		check_stream() ;
	}

	void DelimitedStatSink::write_value( ruzerev::Chromosome const& value ) {
		begin_value() ;
		if( value.is_missing() ) {
			write_text( "NA" ) ;
		} else {
			escape_string( value.name(), m_delimiter[0], '"', '"' ) ;
		}
		check_stream() ;
	}

	void DelimitedStatSink::write_value( ruzerev::GenomePosition const& value ) {
		begin_value() ;
		if( value.chromosome().is_missing() ) {
			write_integer( value.position() ) ;
		} else {
			escape_string( value.chromosome().name() + ":" + std::to_string( value.position() ), m_delimiter[0], '"', '"' ) ;
		}
		check_stream() ;
	}
}
