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
// (minimise m over y >= 0, m >= 0 with m c - sum y_i a_i = c: one equation
// per parameter), whose simplex multipliers at the optimum are b. Neither
// the coding nor the scale of the columns changes S: a reparametrisation
// b -> T b maps the cone onto itself. So the programs are run on the rows of
// an orthonormal basis of the columns' span (a pivoted QR factorisation of
// the columns scaled to unit length): as many parameters as the rows have
// dimensions, none of them nearly a combination of others, whatever the
// columns' order, coding or scale.
//
// A parameter (the genetic effect, say) runs away with the others where some
// direction of the cone moves it: where the rows of R leave it undetermined
// (some b with a_i'b = 0 on R has a nonzero entry there), S being non-empty,
// and the rows as a whole do not (a column all 0, or a combination of the
// others over every row, moves nothing: no row sees it, separated or not).
// Each is a rank: that of the chosen columns less what the others span, over
// R and over all rows, found by pivoted QR factorisations of the rows (the
// columns scaled to unit length over them), which neither the columns'
// order nor their scale changes. Otherwise it has a finite value at the
// supremum, however far the others run.
//
// Storage grows to the largest design seen and is then reused.

#include <vector>
#include <Eigen/Core>

namespace core {
	namespace separation {
		// The orders of m rows a failed program is tried again in (whose
		// pivots, not whose answer, depend on it): attempt 0 as given, 1
		// reversed, then by strides prime to m. The stride and offset of
		// an attempt: row t of its order is ( offset + t stride ) mod m.
		int const row_order_attempts = 6 ;
		void row_order( int attempt, long m, long* stride, long* offset ) ;

		class Cone {
		public:
			// Starts a design of p values per row.
			void start( int p ) ;
			// Adds a row: the design row times its outcome's sign.
			void add( double const* row ) ;
			int rows() const { return m_rows ; }

			// Finds S: the number of separated rows, -1 where the programs
			// did not finish on any of the orders of the rows they are
			// tried on (taken as no separation by the callers).
			// `known` (a flag per row, or nullptr) marks rows the caller
			// has shown to be separated (along a direction of some of the
			// parameters alone): they join S before the first program, so
			// the programs run over the others only. S is the same.
			int find_separated( char const* known = nullptr ) ;
			bool separated( int row ) const { return m_separated[ std::size_t( row ) ] != 0 ; }

			// After find_separated() found rows: whether a separating
			// direction moves any of the parameters whose entry of `chosen`
			// (p values) is true, beyond what no row sees.
			bool moves( bool const* chosen ) ;

			// Gives back the room the rows take (their copy and their
			// coordinates), which separated() does not read: a design of
			// many rows whose next program need not find it kept. The next
			// start() and add()s take it again.
			void release() ;

		private:
			int m_p = 0 ;
			int m_rows = 0 ;
			// The rows as added, then with their columns scaled to unit
			// length (n x p).
			std::vector< double > m_x ;
			// Each column's largest value and its scale to unit length.
			std::vector< double > m_largest ;
			std::vector< double > m_scale ;
			// The rows of the programs: the orthonormal basis' coordinates
			// (m_d of them), each row's scaled to a largest value of 1,
			// stored coordinate-major (m_d x n, the basis itself, n x m_d,
			// scaled in place, in the first columns of the n x p room its
			// factorisation took); room for a product with each column of
			// the dual program.
			int m_d = 0 ;
			Eigen::MatrixXd m_coordinates ;
			std::vector< double > m_products ;
			// Room for applying the basis' reflectors, and for the one
			// being applied; each row's largest coordinate in it.
			Eigen::VectorXd m_workspace ;
			Eigen::VectorXd m_reflector ;
			std::vector< double > m_row_largest ;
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
			std::vector< char > m_rejected ;
			// The order the programs look at the rows in for an entering
			// column (Bland's rule: the first).
			std::vector< int > m_order ;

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
			// The rank of the chosen columns less what the others span, over
			// the rows not separated (`rest`) or over all rows.
			int chosen_rank( bool const* chosen, bool rest ) const ;
		} ;
	}
}

#endif
