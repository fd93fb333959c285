#ifndef TALIVEN_TESTS_E2E_DATA_HPP
#define TALIVEN_TESTS_E2E_DATA_HPP

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TextFiles.hpp"
#include "TempDir.hpp"

namespace e2e {
	// Four samples with a continuous and a discrete covariate and a binary
	// phenotype, two of whose values are the words "case" and "control".
	std::string const four_samples =
		"ID_1 ID_2 missing age sex status\n"
		"0 0 0 C D B\n"
		"s1 s1 0 30.5 F 0\n"
		"s2 s2 0 41 M 1\n"
		"s3 s3 0 NA F case\n"
		"s4 s4 0 52.25 M control\n" ;

	// The same analysis run twice: on files cut down by hand, and with the
	// selection options added on the whole files (each set of files in its
	// own directory, under the same names).
	struct SelectionRuns {
		testing_support::Result by_hand ;
		testing_support::Result selected ;
	} ;

	// Both runs ended with status 0, and printed the same on standard error.
	inline ::testing::AssertionResult both_succeeded( SelectionRuns const& runs ) {
		if( runs.by_hand.status != 0 || runs.selected.status != 0 || runs.by_hand.err != runs.selected.err ) {
			return ::testing::AssertionFailure()
				<< "by hand: status " << runs.by_hand.status << "\n" << runs.by_hand.out << runs.by_hand.err
				<< "\nselected: status " << runs.selected.status << "\n" << runs.selected.out << runs.selected.err ;
		}
		return ::testing::AssertionSuccess() ;
	}

	inline SelectionRuns run_by_hand_and_selected(
		TempDir const& by_hand_dir,
		TempDir const& selected_dir,
		std::vector< std::string > const& data,
		std::vector< std::string > const& options,
		std::vector< std::string > const& selection
	) {
		std::vector< std::string > arguments = { "-data" } ;
		arguments.insert( arguments.end(), data.begin(), data.end() ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		SelectionRuns runs ;
		runs.by_hand = testing_support::run_taliven( by_hand_dir, arguments ) ;
		arguments.insert( arguments.end(), selection.begin(), selection.end() ) ;
		runs.selected = testing_support::run_taliven( selected_dir, arguments ) ;
		return runs ;
	}

	// A run that ended with status 255 and printed `line`, and whose results
	// file does not look complete.
	inline ::testing::AssertionResult declined_with( testing_support::Result const& result, std::string const& line, std::string const& results_file ) {
		bool const complete = testing_support::read_file( results_file ).find( "# Completed successfully" ) != std::string::npos ;
		if( result.status != 255 || result.out.find( line ) == std::string::npos || complete ) {
			return ::testing::AssertionFailure()
				<< "status " << result.status << ( complete ? ", results complete" : "" ) << ", expected the line\n" << line
				<< "\nin\n" << result.out << result.err ;
		}
		return ::testing::AssertionSuccess() ;
	}
}

#endif
