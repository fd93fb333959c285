#ifndef CORE_CLASSIC_SEPARATING_CONE_HPP
#define CORE_CLASSIC_SEPARATING_CONE_HPP

// Which rows of a logistic design some direction separates, decided from the
// rows alone by linear programs.
//
// Each row a_i is a design row times its outcome's sign (+1 case, -1
// control). A direction b with a_i'b >= 0 for every row and > 0 for some
// makes the likelihood rise without bound along it: the data are separated
// and no maximum likelihood estimate exists. The directions form a convex
// cone, so one direction is > 0 on every row that any direction puts above 0:
// these rows, S, tend to their outcome's probability 1 at the supremum, and
// the others, R, stay at 0 along every such direction. The supremum of the
// likelihood is the maximum over the rows of R alone, which are not
// separated among themselves.
//
// S is found by repeating the program
//     maximise c'b over a_i'b >= 0 (i in A), c'b <= 1,   c = sum over A of a_i
// whose value is 1 where some row of A is separated and 0 otherwise: the rows
// its solution puts above 0 join S and leave A. It is solved through its dual
// (minimise m over y >= 0, m >= 0 with m c - sum y_i a_i = c: p equations),
// whose simplex multipliers at the optimum are b. Neither the coding nor
// the scale of the columns changes S: a reparametrisation b -> T b maps the
// cone onto itself. The columns and rows are scaled to a largest value of 1
// before it, only for the rounding.
//
// A parameter (the genetic effect, say) runs away with the others where some
// direction of the cone moves it: where the rows of R leave it undetermined
// (some b with a_i'b = 0 on R has a nonzero entry there), S being non-empty.
// Otherwise it has a finite value at the supremum, however far the others
// run.
//
// Storage grows to the largest design seen and is then reused.

#include <vector>

namespace core {
	namespace separation {
		class Cone {
		public:
			// Starts a design of p values per row.
			void start( int p ) ;
			// Adds a row: the design row times its outcome's sign.
			void add( double const* row ) ;
			int rows() const { return m_rows ; }

			// Finds S: the number of separated rows, -1 where the programs
			// did not finish (taken as no separation by the callers).
			int find_separated() ;
			bool separated( int row ) const { return m_separated[ std::size_t( row ) ] != 0 ; }

			// After find_separated() found rows: whether a separating
			// direction moves any of the parameters whose entry of `chosen`
			// (p values) is true.
			bool moves( bool const* chosen ) ;

		private:
			int m_p = 0 ;
			int m_rows = 0 ;
			std::vector< double > m_a ;
			std::vector< char > m_separated ;
			std::vector< char > m_active ;
			// The simplex's storage: the basis inverse (p x p), the basic
			// variables and their values, the right-hand side, multipliers
			// the entering column, the artificial
			// columns' signs and a raw column.
			std::vector< double > m_inverse ;
			std::vector< int > m_basis ;
			std::vector< double > m_values ;
			std::vector< double > m_rhs ;
			std::vector< double > m_multipliers ;
			std::vector< double > m_column ;
			std::vector< double > m_sign ;
			std::vector< double > m_raw ;

			// One program over the active rows: false where it did not
			// finish; *found the rows it separated (marked, made inactive).
			bool separate_once( int* found ) ;
			// Column j of the dual program: 0 is m (c), 1 .. rows are -a_i,
			// rows + 1 .. rows + p the artificial ones.
			void column_of( int j, double* column ) const ;
			double cost_of( int j, bool first_phase ) const ;
			bool run_phase( bool first_phase ) ;
			// The basis inverse and basic values from the basis' columns.
			bool refactor() ;
			void pivot( int row, int entering ) ;
		} ;
	}
}

#endif
