#ifndef TALIVEN_TESTS_SUPPORT_COMMAND_LINE_HPP
#define TALIVEN_TESTS_SUPPORT_COMMAND_LINE_HPP

// A command line as an entry point receives it: the program's name, then the
// arguments, as argc and argv (valid while the CommandLine lives).

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {
	class CommandLine {
	public:
		explicit CommandLine( std::vector< std::string > const& arguments, std::string const& program = "taliven" ):
			m_words( 1, program )
		{
			m_words.insert( m_words.end(), arguments.begin(), arguments.end() ) ;
			for( auto const& word: m_words ) {
				m_argv.push_back( word.c_str() ) ;
			}
		}
		CommandLine( CommandLine const& ) = delete ;
		CommandLine& operator=( CommandLine const& ) = delete ;

		int argc() const { return static_cast< int >( m_argv.size() ) ; }
		char const* const* argv() const { return m_argv.data() ; }

	private:
		std::vector< std::string > m_words ;
		std::vector< char const* > m_argv ;
	} ;

	// "-data c1.gen c1.sample -data c2.gen c2.sample ..." for n cohorts,
	// then the other arguments.
	inline std::vector< std::string > with_numbered_cohorts( std::size_t n, std::vector< std::string > const& arguments ) {
		std::vector< std::string > result ;
		for( std::size_t i = 1; i <= n; ++i ) {
			result.insert( result.end(), { "-data", "c" + std::to_string( i ) + ".gen", "c" + std::to_string( i ) + ".sample" } ) ;
		}
		result.insert( result.end(), arguments.begin(), arguments.end() ) ;
		return result ;
	}
}

#endif
