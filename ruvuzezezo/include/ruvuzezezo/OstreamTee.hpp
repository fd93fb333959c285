#ifndef RUVUZEZEZO_OSTREAM_TEE_HPP
#define RUVUZEZEZO_OSTREAM_TEE_HPP

#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ruvuzezezo {
	// A set of named output streams that behaves like one: every value (and every
	// manipulator) is written to each stream in byte-wise order of the names,
	// using that stream's own formatting state. With the names "log" and "screen"
	// each piece of text therefore reaches the log file before the screen.
	//
	// Failures of ordinary streams are not reported: a failed stream sets its own
	// state and the others go on receiving text. A stream added as a checked
	// file (the log file) is checked at every flush (std::flush, std::endl) and
	// when it is closed: once it has failed, it is taken out of the tee, so that
	// the report of the failure reaches the other streams, and
	// ruzerev::OperationFailedError is raised naming its file, with the
	// system's cause and what to do (see describe_write_failure()).
	class OstreamTee {
	public:
		OstreamTee() ;
		// Deletes the owned streams in order of addition (closing log files).
		~OstreamTee() ;
		OstreamTee( OstreamTee const& ) = delete ;
		OstreamTee& operator=( OstreamTee const& ) = delete ;

		// Takes ownership of the stream (which must be non-null) and makes the name
		// refer to it. A stream formerly under that name stays owned (and open)
		// until the tee is destroyed.
		void add_stream( std::string const& name, std::unique_ptr< std::ostream > stream ) ;
		// Borrows the stream; the caller keeps it alive longer than the tee.
		void add_stream( std::string const& name, std::ostream& stream ) ;
		// Takes ownership of the open file stream (non-null), written to the
		// file `filename`, and makes the name refer to it; the stream is checked
		// as said above.
		void add_checked_file( std::string const& name, std::unique_ptr< std::ofstream > stream, std::string const& filename ) ;
		// Flushes and closes every checked file still in the tee, raising
		// ruzerev::OperationFailedError for the first that fails.
		void close_checked_files() ;

		// Writes the text to the stream of that name alone (for instance
		// "log", for details the screen can do without); nothing when there
		// is no such stream.
		void write_to( std::string const& name, std::string const& text ) ;

		template< typename T >
		friend OstreamTee& operator<<( OstreamTee& tee, T const& value ) {
			for( auto const& entry: tee.m_streams ) {
				*entry.second << value ;
			}
			return tee ;
		}

		// std::endl, std::flush and the like.
		friend OstreamTee& operator<<( OstreamTee& tee, std::ostream& (*manipulator)( std::ostream& ) ) ;
		// std::fixed, std::scientific and the like.
		friend OstreamTee& operator<<( OstreamTee& tee, std::ios_base& (*manipulator)( std::ios_base& ) ) ;

	private:
		class CheckedFileStream ;
		struct CheckedFile {
			std::string name ;
			CheckedFileStream* stream ;
			std::string filename ;
		} ;

		std::map< std::string, std::ostream* > m_streams ;
		std::vector< std::unique_ptr< std::ostream > > m_owned_streams ;
		std::vector< CheckedFile > m_checked_files ;

		// Raises for the first checked file that has failed (or, with `close`,
		// fails to close), after taking it out of the tee.
		void check_files( bool close ) ;
	} ;

	OstreamTee& operator<<( OstreamTee& tee, std::ostream& (*manipulator)( std::ostream& ) ) ;
	OstreamTee& operator<<( OstreamTee& tee, std::ios_base& (*manipulator)( std::ios_base& ) ) ;
}

#endif
