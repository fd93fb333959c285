#ifndef TABULO_FLAT_FILE_OUTPUTTER_HPP
#define TABULO_FLAT_FILE_OUTPUTTER_HPP

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "statfile/BuiltInTypeStatSink.hpp"
#include "tabulo/SinkWithBuffering.hpp"

namespace tabulo {
	// Writes the results as one delimited text file:
	//
	//	# Analysis: "name"
	//	#  started: 2024-01-02 03:04:05
	//	# 
	//	# Analysis properties:
	//	#   -data a "my study/b" (user-supplied)
	//	# 
	//	# Input files:
	//	#   cohort 1 genotypes: /home/me/a (1024 bytes, modified 2024-01-01 09:00:00.000000000 UTC)
	//	#   cohort 1 samples: "/home/me/my study/b" (20 bytes, modified 2024-01-01 09:00:00.000000000 UTC)
	//	# Program: /opt/taliven (5120 bytes, modified 2023-12-01 08:00:00.000000000 UTC)
	//	# 
	//	alternate_ids	rsid	chromosome	position	alleleA	alleleB	<variables...>
	//	<one row per variant>
	//	# Completed successfully at 2024-01-02 03:04:06
	//
	// The file name chooses the delimiter (".csv" comma, ".txt" and ".ssv" one
	// blank, anything else tab), ".gz" compresses and "-" is the standard
	// output. The file is created with the first block written (the 1001st
	// variant or finalise()), and the header then fixes the columns.
	class FlatFileOutputter: public SinkWithBuffering {
	public:
		typedef std::unique_ptr< FlatFileOutputter > UniquePtr ;
		// Option name -> (its values, where they came from).
		typedef std::map< std::string, std::pair< std::vector< std::string >, std::string > > Metadata ;
		// Gives the current local time as text; the default is the wall clock.
		typedef std::function< std::string() > Clock ;
		// A file the run reads, and what it reads it as ("cohort 1 samples").
		struct Input {
			std::string role ;
			std::string path ;
		} ;
		// The files the run reads and the program's own file. The header
		// names each by what it is read as and its resolved absolute path
		// (links followed), with its size and last modification, taken when
		// the outputter is made, so that results made from another version of
		// a file or by another build can be told apart, however a path was
		// spelt (scripts/combine-results refuses to join such jobs, and
		// workflow/Snakefile reruns them). Without any, the header has no
		// such lines.
		struct Inputs {
			std::vector< Input > files ;
			std::string program ;
		} ;

		// A value as the header writes it, so that it reads back exactly: as
		// it is when it is not empty and holds no blank, '"', '\' or control
		// character; otherwise in double quotes as a JSON string ('"' and '\'
		// after a '\', control characters as \n, \t, \r or \u00XX). Other
		// bytes, those of non-ASCII characters among them, are written as
		// they are. The option values and the paths are written so, and the
		// analysis name is always quoted so.
		static std::string header_text( std::string const& value ) ;

		// The lines of the header that name the inputs, without their "# "
		// and the blank comment line before them: "Input files:" and a line
		// "  ROLE: PATH (SIZE bytes, modified TIME)" for each file, then
		// "Program: ..." (each part only where there is one). Empty without
		// any. Nothing is read: the files are only looked up.
		static std::string describe_inputs( Inputs const& inputs ) ;

		// Opens nothing yet.
		FlatFileOutputter(
			std::string const& filename,
			std::string const& analysis_name,
			Metadata const& metadata,
			Clock clock = Clock(),
			Inputs const& inputs = Inputs()
		) ;
		// Writes nothing more: rows still buffered and the completion line are
		// dropped, so an interrupted run is recognisable. The file is closed.
		~FlatFileOutputter() override ;

		// Writes the buffered rows (creating the file with its header if no
		// block was written yet); with bit 0 set, then the line
		// "# Completed successfully at <time>". Then flushes and closes the
		// file; raises ruzerev::OperationFailedError when anything could not be
		// written. Nothing can be stored afterwards.
		void finalise( int64_t options ) override ;
		// Kept until finalise(), which writes each note as a "#" line after
		// the rows, before the completion line.
		void set_note( std::string const& key, std::string const& text ) override ;
		int64_t analysis_id() const override { return 0 ; }

	private:
		std::string const m_filename ;
		std::string const m_analysis_name ;
		Metadata const m_metadata ;
		Clock const m_clock ;
		// The lines naming the inputs, or empty.
		std::string const m_inputs ;
		statfile::BuiltInTypeStatSink::UniquePtr m_sink ;
		bool m_finalised ;
		// Reused for the fields assembled per variant.
		std::string m_alternate_ids ;
		std::string m_other_alleles ;
		// The notes by key, in the order the keys came.
		std::vector< std::pair< std::string, std::string > > m_notes ;

		void store_block() override ;
		bool columns_are_fixed() const override { return bool( m_sink ) ; }
		std::string format_metadata() const ;
		void open_sink() ;
		void write_variant( std::size_t row ) ;
	} ;
}

#endif
