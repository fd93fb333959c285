#ifndef RUZEREV_CHECK_HPP
#define RUZEREV_CHECK_HPP

// Checks of programming errors (violated invariants that no input can reach).
// Unlike assert() these stay on in Release builds: a broken invariant stops the
// program with its condition and place instead of running on into undefined
// behaviour on users' data.

namespace ruzerev {
	[[noreturn]] void check_failed( char const* condition, char const* file, int line ) ;
}

#define RUZ_CHECK( condition ) \
	( ( condition ) ? static_cast< void >( 0 ) : ::ruzerev::check_failed( #condition, __FILE__, __LINE__ ) )

#endif
