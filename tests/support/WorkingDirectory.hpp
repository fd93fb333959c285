/*
 * Switches the process-wide current directory on construction and puts the earlier one back on
 * destruction, so nested instances must end in reverse order.
 */
#ifndef TALIVEN_TESTS_SUPPORT_WORKING_DIRECTORY_HPP
#define TALIVEN_TESTS_SUPPORT_WORKING_DIRECTORY_HPP

#include <filesystem>
#include <string>

namespace testing_support {
	// Makes the directory the working directory for its lifetime.
	struct WorkingDirectory {
		explicit WorkingDirectory( std::string const& path ): m_previous( std::filesystem::current_path() ) {
			std::filesystem::current_path( path ) ;
		}
		~WorkingDirectory() { std::filesystem::current_path( m_previous ) ; }
		// A copy would restore the directory a second time.
		WorkingDirectory( WorkingDirectory const& ) = delete ;
		WorkingDirectory& operator=( WorkingDirectory const& ) = delete ;
	private:
		std::filesystem::path m_previous ;
	} ;
}

#endif
