#ifndef RIDAR_VECTOR_LANES_HPP
#define RIDAR_VECTOR_LANES_HPP

// The vectors of doubles the many-sample loops are written in (GCC's vector
// extensions: two lanes, SSE2 on x86-64, and four, AVX2), their loads,
// stores and broadcasts, the run-time questions which instruction sets this
// processor has (one function per set, asked once per program), and the
// choice a caller makes between the widest copy of a loop and its SSE2 base.
//
// A loop is written once as a template over the vector type and inlined
// into one function per instruction set, the wide one compiled with
// RIDAR_WIDE_TARGET, so that each copy is compiled for its own set. The
// helpers here are inlined always for that reason: a helper inlined into a
// RIDAR_WIDE_TARGET function is compiled for AVX2 with FMA there, and no
// vector is ever passed between differently compiled functions.

#include <cstdint>
#include <cstring>

#if defined( __x86_64__ ) || defined( __i386__ )
// The four-lane copies exist (behind has_avx2_fma()).
#define RIDAR_WIDE_VECTORS 1
#endif

// What the wide copies are compiled for; has_avx2_fma() asks the processor
// for the same.
#define RIDAR_WIDE_TARGET __attribute__(( target( "avx2,fma" ) ))

// For every helper a loop calls: see above.
#define RIDAR_VECTOR_INLINE inline __attribute__(( always_inline ))

// Inlined always, no vector crosses a call: the warning that the calling
// convention of wide vectors differs between instruction sets does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ridar {
	namespace lanes {
		// Two doubles and four, with integer vectors of the same shapes for
		// comparison masks and bit patterns.
		typedef double Pair __attribute__(( vector_size( 16 ) )) ;
		typedef std::int64_t PairBits __attribute__(( vector_size( 16 ) )) ;
		typedef double Quad __attribute__(( vector_size( 32 ) )) ;
		typedef std::int64_t QuadBits __attribute__(( vector_size( 32 ) )) ;

		template< typename V > struct Traits ;
		template<> struct Traits< Pair > { typedef PairBits Bits ; static int const count = 2 ; } ;
		template<> struct Traits< Quad > { typedef QuadBits Bits ; static int const count = 4 ; } ;

		// From and to memory of any alignment.
		template< typename V > RIDAR_VECTOR_INLINE V load( double const* p ) {
			V result ;
			std::memcpy( &result, p, sizeof( result ) ) ;
			return result ;
		}

		template< typename V > RIDAR_VECTOR_INLINE void store( double* p, V value ) {
			std::memcpy( p, &value, sizeof( value ) ) ;
		}

		// x in every lane.
		template< typename V > RIDAR_VECTOR_INLINE V broadcast( double x ) {
			return V{} + x ;
		}

		// Whether the processor has AVX (four-double vectors, no fused
		// multiply-add), asked once per program.
		inline bool has_avx() {
#ifdef RIDAR_WIDE_VECTORS
			static bool const supported = []() {
				__builtin_cpu_init() ;
				return __builtin_cpu_supports( "avx" ) != 0 ;
			}() ;
			return supported ;
#else
			return false ;
#endif
		}

		// Whether the processor has AVX2 and FMA, what RIDAR_WIDE_TARGET
		// compiles for, asked once per program.
		inline bool has_avx2_fma() {
#ifdef RIDAR_WIDE_VECTORS
			static bool const supported = []() {
				__builtin_cpu_init() ;
				return __builtin_cpu_supports( "avx2" ) && __builtin_cpu_supports( "fma" ) ;
			}() ;
			return supported ;
#else
			return false ;
#endif
		}

		// Which copy of a loop over many samples a caller runs: the one for
		// the widest vectors this processor has, or the SSE2 one (two
		// doubles, every x86-64 processor), the base the wider copies are
		// tested against.
		enum class Route { widest, sse2 } ;
	}
}

#pragma GCC diagnostic pop

#endif
