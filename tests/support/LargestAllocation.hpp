#ifndef TALIVEN_TESTS_SUPPORT_LARGEST_ALLOCATION_HPP
#define TALIVEN_TESTS_SUPPORT_LARGEST_ALLOCATION_HPP

// Records the largest single request to operator new, so that a test can show
// that a length read from a file does not size a buffer, and counts the
// requests, so that a test can show a loop allocates nothing. Include it in
// one source file of a test program only: it replaces the global operator new
// and delete of that program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testing_support {
	inline std::atomic< std::size_t > largest_allocation( 0 ) ;
	inline std::atomic< std::size_t > number_of_allocations( 0 ) ;

	inline void* allocate_and_record( std::size_t size ) {
		++number_of_allocations ;
		std::size_t seen = largest_allocation.load() ;
		while( size > seen && !largest_allocation.compare_exchange_weak( seen, size ) ) {}
		if( void* p = std::malloc( size ? size : 1 ) ) {
			return p ;
		}
		throw std::bad_alloc() ;
	}
}

void* operator new( std::size_t size ) { return testing_support::allocate_and_record( size ) ; }
void* operator new[]( std::size_t size ) { return testing_support::allocate_and_record( size ) ; }
void operator delete( void* p ) noexcept { std::free( p ) ; }
void operator delete[]( void* p ) noexcept { std::free( p ) ; }
void operator delete( void* p, std::size_t ) noexcept { std::free( p ) ; }
void operator delete[]( void* p, std::size_t ) noexcept { std::free( p ) ; }

#endif
