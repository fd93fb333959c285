// Fuzz target for the sample file reader: the input is one sample file,
// plain or (when it starts with the gzip signature) gzip-compressed, read as
// the program reads it, with "NA" and "-9" as missing values.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/CohortIndividualSource.hpp"

namespace {
	typedef ruzerev::CohortIndividualSource Source ;

	// Whether the entry has the kind the column's type gives its values.
	bool has_kind_of_column( Source::Entry const& entry, Source::ColumnType type ) {
		switch( type ) {
			case Source::eIdentifyingColumn:
				return entry.is_string() ;
			case Source::eDiscreteCovariate:
				return entry.is_missing() || entry.is_string() ;
			case Source::eBinaryPhenotype:
				return entry.is_missing() || ( entry.is_int() && ( entry.as< int >() == 0 || entry.as< int >() == 1 ) ) ;
			case Source::eMissingnessColumn:
			case Source::eContinuousCovariate:
			case Source::eContinuousPhenotype:
				return entry.is_missing() || entry.is_double() ;
		}
		return false ;
	}

	void read_every_value( Source const& source ) {
		Source::ColumnSpec const spec = source.get_column_spec() ;
		std::size_t const N = source.get_number_of_individuals() ;
		source.get_source_spec() ;
		for( std::size_t j = 0; j < spec.size(); ++j ) {
			Source::SingleColumnSpec const column = spec[j] ;
			FUZZ_CHECK( source.check_for_column( column.name() ) ) ;
			std::size_t values = 0 ;
			source.get_column_values( column.name(), [&]( std::size_t i, Source::Entry const& entry ) {
				FUZZ_CHECK( i == values && i < N ) ;
				// Identifiers are named by column 0 whatever spelling of id_1 is asked for.
				FUZZ_CHECK( entry == source.get_entry( i, spec.find_column( column.name() ) ) ) ;
				++values ;
			} ) ;
			FUZZ_CHECK( values == N ) ;
			for( std::size_t i = 0; i < N; ++i ) {
				Source::Entry const entry = source.get_entry( i, j ) ;
				FUZZ_CHECK( has_kind_of_column( entry, column.type() ) ) ;
			}
		}
	}

	// The samples and columns read, or samples -1 when the file was refused.
	struct Outcome {
		long samples ;
		std::size_t columns ;
	} ;

	Outcome read_file( std::string const& content ) {
		std::string const file = fuzz::write_file( fuzz::is_gzip( content ) ? "x.sample.gz" : "x.sample", content ) ;
		Outcome outcome = { -1, 0 } ;
		fuzz::reads_cleanly( { file }, [&]() {
			Source::UniquePtr source = Source::create( file, "NA,-9", "categorical" ) ;
			read_every_value( *source ) ;
			outcome.samples = long( source->get_number_of_individuals() ) ;
			outcome.columns = source->get_column_spec().size() ;
		} ) ;
		return outcome ;
	}

	// Where the first field of the last line that holds a field ends. Blank
	// lines at the end (blanks and tabs only, up to any carriage return,
	// which ends a line's content) are no samples: the reader skips them.
	std::size_t end_of_first_field_of_last_line( std::string const& content ) {
		std::size_t line_end = content.size() ;
		while( true ) {
			std::size_t const newline = ( line_end == 0 ) ? std::string::npos : content.rfind( '\n', line_end - 1 ) ;
			std::size_t const line_begin = ( newline == std::string::npos ) ? 0 : newline + 1 ;
			std::size_t content_end = line_begin ;
			while( content_end < line_end && content[ content_end ] != '\r' ) {
				++content_end ;
			}
			std::size_t pos = line_begin ;
			while( pos < content_end && ( content[ pos ] == ' ' || content[ pos ] == '\t' ) ) {
				++pos ;
			}
			if( pos < content_end || newline == std::string::npos ) {
				while( pos < content_end && content[ pos ] != ' ' && content[ pos ] != '\t' ) {
					++pos ;
				}
				return pos ;
			}
			line_end = newline ;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	Outcome const outcome = read_file( content ) ;
	if( outcome.samples > 0 && outcome.columns > 1 && !fuzz::is_gzip( content ) ) {
		// The last sample's line cut after its first field is short of fields.
		FUZZ_CHECK( read_file( content.substr( 0, end_of_first_field_of_last_line( content ) ) ).samples < 0 ) ;
	}
	return 0 ;
}
