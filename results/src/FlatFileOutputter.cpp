/*
 * Writes buffered results as rows of a text sink, below a header that describes the run. The
 * constructor stores the settings and describes the input files at once, but opens no output. The
 * first call of store_block() opens the sink and writes the header, since the result columns must
 * be known by then; that call and later ones write the buffered rows and flush. finalise() comes
 * last: it stores what is still buffered, adds the notes and, if asked, a completion line, then
 * closes the sink.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>
#include <sys/stat.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruvuzezezo/get_current_time_as_string.hpp"
#include "statfile/StatSink.hpp"
#include "tabulo/FlatFileOutputter.hpp"

namespace tabulo {
	namespace {
		typedef ruzerev::string_utils::slice slice ;

		// Adds "," before the item unless the text is still empty.
		void append_to_string( std::string* text, slice const& item ) {
			if( !text->empty() ) {
				text->push_back( ',' ) ;
			}
			text->append( item.begin(), item.end() ) ;
		}

		// Written in place of an allele the variant does not have.
		char const* const absent_allele = "." ;

		// The text in double quotes as a JSON string.
		std::string json_string( std::string const& text ) {
			std::string result = "\"" ;
			for( char const c: text ) {
				// Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the
				// test for control characters below; as unsigned it is 195 and is copied
				// unchanged.
				unsigned char const byte = static_cast< unsigned char >( c ) ;
				switch( c ) {
					case '"': result += "\\\"" ; break ;
					case '\\': result += "\\\\" ; break ;
					case '\n': result += "\\n" ; break ;
					case '\t': result += "\\t" ; break ;
					case '\r': result += "\\r" ; break ;
					default:
						if( byte < 0x20 || byte == 0x7F ) {
							char escaped[ 8 ] ;
							std::snprintf( escaped, sizeof( escaped ), "\\u%04X", static_cast< unsigned >( byte ) ) ;
							result += escaped ;
						} else {
							result.push_back( c ) ;
						}
				}
			}
			return result + "\"" ;
		}

		// A file as the header names it: its resolved absolute path (links
		// followed, "." and ".." taken out), then its size and last
		// modification (to the nanosecond, in UTC) or why they are not known.
		// Cheap whatever the file's size: nothing is read.
		std::string identify_file( std::string const& path ) {
			std::error_code error ;
			std::filesystem::path name = std::filesystem::canonical( path, error ) ;
			// canonical() fails when the path does not exist, for example. The name is then made
			// absolute and tidied as text, with links left unresolved; if that fails too, the path
			// stays as given.
			if( error ) {
				name = std::filesystem::absolute( path, error ) ;
				name = error ? std::filesystem::path( path ) : name.lexically_normal() ;
			}
			std::string const written = FlatFileOutputter::header_text( name.string() ) ;
			struct stat status ;
			if( ::stat( path.c_str(), &status ) != 0 ) {
				return written + " (not identified: " + std::strerror( errno ) + ")" ;
			}
			if( !S_ISREG( status.st_mode ) ) {
				return written + " (not identified: not a regular file)" ;
			}
			std::tm utc ;
			char time[ 64 ] = "" ;
			if( ::gmtime_r( &status.st_mtim.tv_sec, &utc ) ) {
				std::strftime( time, sizeof( time ), "%Y-%m-%d %H:%M:%S", &utc ) ;
			}
			char nanoseconds[ 16 ] ;
			// The padding to nine digits matters: 5000000 nanoseconds must read .005000000, not
			// .5000000.
			std::snprintf( nanoseconds, sizeof( nanoseconds ), ".%09ld", static_cast< long >( status.st_mtim.tv_nsec ) ) ;
			return written + " (" + std::to_string( status.st_size ) + " bytes, modified " + time + nanoseconds + " UTC)" ;
		}
	}

	std::string FlatFileOutputter::header_text( std::string const& value ) {
		// An empty value is quoted, so that it shows as "" rather than as nothing. Bytes above
		// 0x7F alone do not cause quoting.
		bool plain = !value.empty() ;
		for( char const c: value ) {
			unsigned char const byte = static_cast< unsigned char >( c ) ;
			if( c == ' ' || c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F ) {
				plain = false ;
				break ;
			}
		}
		return plain ? value : json_string( value ) ;
	}

	std::string FlatFileOutputter::describe_inputs( Inputs const& inputs ) {
		std::string result ;
		if( !inputs.files.empty() ) {
			result += "Input files:\n" ;
			for( Input const& file: inputs.files ) {
				result += "  " + file.role + ": " + identify_file( file.path ) + "\n" ;
			}
		}
		if( !inputs.program.empty() ) {
			result += "Program: " + identify_file( inputs.program ) + "\n" ;
		}
		return result ;
	}

	// An empty clock is replaced by the default one, so m_clock can be called without a test.
	// Sizes and modification times of the inputs are those at construction, not those when the
	// header is written.
	FlatFileOutputter::FlatFileOutputter(
		std::string const& filename,
		std::string const& analysis_name,
		Metadata const& metadata,
		Clock clock,
		Inputs const& inputs
	):
		SinkWithBuffering( "tabulo::FlatFileOutputter" ),
		m_filename( filename ),
		m_analysis_name( analysis_name ),
		m_metadata( metadata ),
		m_clock( clock ? clock : Clock( &ruvuzezezo::get_current_time_as_string ) ),
		// After the blank comment line that ends the options.
		m_inputs( inputs.files.empty() && inputs.program.empty() ? std::string() : "\n" + describe_inputs( inputs ) ),
		m_finalised( false )
	{}

	// Does not finish the output: without a call of finalise(), the notes and the completion line
	// are not written.
	FlatFileOutputter::~FlatFileOutputter() {}

	std::string FlatFileOutputter::format_metadata() const {
		std::string result = "Analysis: " + json_string( m_analysis_name ) + "\n"
			+ " started: " + m_clock() + "\n"
			+ "\nAnalysis properties:\n" ;
		for( Metadata::value_type const& option: m_metadata ) {
			result += "  " + option.first + " " ;
			std::vector< std::string > const& values = option.second.first ;
			for( std::size_t i = 0; i < values.size(); ++i ) {
				// Values are separated by a space, and header_text() quotes a value that contains
				// one, so the boundaries stay visible: the values a b and c give "a b" c.
				result += ( i > 0 ? " " : "" ) + header_text( values[i] ) ;
			}
			result += " (" + option.second.second + ")\n" ;
		}
		return result + m_inputs ;
	}

	// The six fixed names must keep the order in which write_variant() sends its values. The
	// header takes the variables known now, while write_variant() asks for their number again at
	// every row, so the two must agree. m_sink is set last: if a step here throws, it stays empty.
	void FlatFileOutputter::open_sink() {
		statfile::BuiltInTypeStatSink::UniquePtr sink = statfile::BuiltInTypeStatSink::open( m_filename ) ;
		sink->write_metadata( format_metadata() ) ;
		sink->add_columns( { "alternate_ids", "rsid", "chromosome", "position", "alleleA", "alleleB" } ) ;
		sink->add_columns( variables() ) ;
		( *sink ) << statfile::begin_data() ;
		m_sink = std::move( sink ) ;
	}

	void FlatFileOutputter::store_block() {
		RUZ_CHECK( !m_finalised ) ;
		if( !m_sink ) {
			open_sink() ;
		}
		for( std::size_t row = 0; row < number_of_buffered_variants(); ++row ) {
			write_variant( row ) ;
		}
		// Each block reaches the file before the run goes on, so that a full
		// disk is reported at the block where it happens and a run stopped
		// later keeps the rows written before.
		m_sink->flush() ;
	}

	void FlatFileOutputter::write_variant( std::size_t row ) {
		ruzerev::VariantIdentifyingData const& variant = buffered_variant( row ) ;
		statfile::BuiltInTypeStatSink& sink = *m_sink ;

		if( variant.number_of_identifiers() == 1 ) {
			sink << "NA" ;
		} else {
			// The string is reused from row to row and must be emptied first, or
			// append_to_string() would add to the ids of an earlier variant.
			m_alternate_ids.clear() ;
			variant.get_identifiers(
				[this]( slice const& id ) { append_to_string( &m_alternate_ids, id ) ; },
				1
			) ;
			sink << m_alternate_ids ;
		}
		sink << variant.get_primary_id() ;
		sink << variant.get_position().chromosome() ;
		sink << variant.get_position().position() ;

		// A variant with fewer than two alleles gets "." for each one missing.
		std::size_t const number_of_alleles = variant.number_of_alleles() ;
		if( number_of_alleles > 0 ) {
			sink << variant.get_allele( 0 ) ;
		} else {
			sink << absent_allele ;
		}
		if( number_of_alleles > 1 ) {
			m_other_alleles.clear() ;
			for( std::size_t i = 1; i < number_of_alleles; ++i ) {
				// The comma depends on the index, not on whether the text is empty, so an empty
				// allele keeps its place: alleles A, C and G give "C,G" here, and an empty one
				// instead of C gives ",G".
				if( i > 1 ) {
					m_other_alleles.push_back( ',' ) ;
				}
				slice const allele = variant.get_allele( i ) ;
				m_other_alleles.append( allele.begin(), allele.end() ) ;
			}
			sink << m_other_alleles ;
		} else {
			sink << absent_allele ;
		}

		std::size_t const number_of_variables = variables().size() ;
		for( std::size_t column = 0; column < number_of_variables; ++column ) {
			// The sink receives the value in the type it holds, so it must have an output operator
			// for every type the variant can hold.
			std::visit( [&sink]( auto const& value ) { sink << value ; }, get_value( row, column ).get_value() ) ;
		}
		sink << statfile::end_row() ;
	}

	// Setting a key again replaces its text but keeps its place in the order of output. The key
	// serves for this lookup and is not written.
	void FlatFileOutputter::set_note( std::string const& key, std::string const& text ) {
		for( auto& note: m_notes ) {
			if( note.first == key ) {
				note.second = text ;
				return ;
			}
		}
		m_notes.emplace_back( key, text ) ;
	}

	void FlatFileOutputter::finalise( int64_t options ) {
		RUZ_CHECK( !m_finalised ) ;
		// Must come before m_finalised is set, which store_block() checks. It also has to leave
		// m_sink open, even for a run without variants, because the lines below use it untested.
		store_and_clear_block() ;
		for( auto const& note: m_notes ) {
			m_sink->write_comment( note.second ) ;
		}
		// Bit 0 of options asks for the completion line: 1 and 3 write it, 0 and 2 do not.
		if( options & 1 ) {
			m_sink->write_comment( "Completed successfully at " + m_clock() ) ;
		}
		// Set before close(), so that if closing throws, the object already counts as finalised
		// and the check above fails on a second call.
		m_finalised = true ;
		m_sink->close() ;
	}
}
