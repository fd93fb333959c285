#ifndef CORE_CLASSIC_DESIGN_COLUMNS_HPP
#define CORE_CLASSIC_DESIGN_COLUMNS_HPP

// Which covariate columns a test keeps over the samples it tests. The
// same decision for every method: a column that takes one value over those
// samples, or that the intercept and the columns kept before it make up,
// is left out, as the run on files without the other samples has no such
// column (a covariate 0 but in a level the covariates separate, two
// covariates equal but there, a conditioning variant carried only there).

#include <cmath>
#include <cstddef>
#include <vector>

namespace core {
	namespace design_columns {
		// A column is left out when the intercept and the columns kept
		// before it explain all but less than this share of its variance
		// over the samples (1 - R^2).
		double const dependence_limit = 1e-9 ;
		// A column whose centred sum of squares is at most this share of
		// its raw one holds one value over the samples, to the rounding of
		// the sums.
		double const constant_rounding = 1e-12 ;

		// The columns kept, from the cross products C'C of the k columns of
		// a design over its samples (k x k by row, symmetric; column 0 the
		// intercept, which is always kept): each later column in turn that
		// is neither constant nor a linear function of those kept before
		// it. The measure is free of the columns' scales and origins (so of
		// standardised or raw covariates, and of which level of a discrete
		// covariate is the reference): the share of the column's variance
		// that the kept columns leave unexplained, 1 - R^2 of its regression
		// on them, from the centred cross products by a Cholesky factor of
		// the kept columns (row q of `work`, k x k, holds kept column q's).
		// `report(column, kept, share)` is told of each column decided,
		// with the share of its variance left unexplained (0 for a constant
		// one). The kept columns, ascending, into *chosen;
		// returns whether any column was left out.
		template< typename Report >
		bool choose( double const* crossproducts, std::size_t k, double* work, std::vector< std::size_t >* chosen, Report&& report ) {
			double const samples = crossproducts[0] ;
			chosen->assign( 1, 0 ) ;
			bool dropped = false ;
			for( std::size_t column = 1; column < k; ++column ) {
				std::size_t const q_new = chosen->size() - 1 ;
				double const sum = crossproducts[ column ] ;
				double const square = crossproducts[ column * k + column ] ;
				double const variance = square - sum * ( sum / samples ) ;
				double* const row = work + q_new * k ;
				double residual = variance ;
				for( std::size_t q = 0; q < q_new; ++q ) {
					std::size_t const other = ( *chosen )[ q + 1 ] ;
					double value = crossproducts[ column * k + other ] - sum * ( crossproducts[ other ] / samples ) ;
					double const* const other_row = work + q * k ;
					for( std::size_t r = 0; r < q; ++r ) {
						value -= row[r] * other_row[r] ;
					}
					row[q] = value / other_row[q] ;
					residual -= row[q] * row[q] ;
				}
				// A share equal to the limit is not below it.
				bool const ok = variance > constant_rounding * square && residual >= dependence_limit * variance ;
				report( column, ok, ( variance > 0 ) ? residual / variance : 0.0 ) ;
				if( ok ) {
					row[ q_new ] = std::sqrt( residual ) ;
					chosen->push_back( column ) ;
				} else {
					dropped = true ;
				}
			}
			return dropped ;
		}
	}
}

#endif
