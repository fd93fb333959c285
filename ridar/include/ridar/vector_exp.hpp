#ifndef RIDAR_VECTOR_EXP_HPP
#define RIDAR_VECTOR_EXP_HPP

// e^x lane by lane for vectors of doubles (GCC's vector extensions: two
// lanes in SSE2, four in AVX2), the one exponential kernel of the loops that
// take many exponentials at a time. It holds where the scaling by 2^n keeps
// the result a normal number, |x| <= 707 or so: each caller decides its own
// range and works lanes outside it out with std::exp.
//
// Inlined always, so that a caller compiled for a wider instruction set
// (a target attribute) gets a copy compiled for that set, and no vector is
// ever passed between differently compiled functions.

#include <cstdint>

// Inlined always, no vector crosses a call: the warning that the calling
// convention of wide vectors differs between instruction sets does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ridar {
	// e^x within about one unit in the last place: x = n ln 2 + r with
	// |r| <= ln 2 / 2 (n rounded by adding 1.5 2^52, ln 2 in two parts so
	// that n ln2_hi is exact), e^r by its Taylor polynomial to degree 13 (the
	// remainder is below 5e-18), and n added to the exponent bits.
	// Where the compiler fuses multiplications and additions (FMA), the
	// results may differ from the unfused ones in their last bit.
	template< typename V >
	inline __attribute__(( always_inline )) V vector_exp( V x ) {
		typedef std::uint64_t Unsigned __attribute__(( vector_size( sizeof( V ) ) )) ;
		double const shift = 6755399441055744.0 ;
		V const k = x * 1.4426950408889634 + shift ;
		V const n = k - shift ;
		V const r = ( x - n * 6.93147180369123816490e-01 ) - n * 1.90821492927058770002e-10 ;
		V y = V{} + 1.0 / 6227020800.0 ;
		y = y * r + 1.0 / 479001600.0 ;
		y = y * r + 1.0 / 39916800.0 ;
		y = y * r + 1.0 / 3628800.0 ;
		y = y * r + 1.0 / 362880.0 ;
		y = y * r + 1.0 / 40320.0 ;
		y = y * r + 1.0 / 5040.0 ;
		y = y * r + 1.0 / 720.0 ;
		y = y * r + 1.0 / 120.0 ;
		y = y * r + 1.0 / 24.0 ;
		y = y * r + 1.0 / 6.0 ;
		y = y * r + 0.5 ;
		y = y * r + 1.0 ;
		y = y * r + 1.0 ;
		// The low bits of k hold n (plus 2^51, shifted out); unsigned lanes,
		// since the sum wraps by design.
		Unsigned const scale = ( Unsigned )k << 52 ;
		return ( V )( ( Unsigned )y + scale ) ;
	}
}

#pragma GCC diagnostic pop

#endif
