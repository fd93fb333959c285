#ifndef CORE_NEWML_SCORE_CERTIFICATE_HPP
#define CORE_NEWML_SCORE_CERTIFICATE_HPP

#include <algorithm>
#include <cmath>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

// Whether weights y_r > 0 on rows a_r prove that no direction d separates
// the rows (a_r'd >= 0 for every row, > 0 for some), sparing the linear
// programs that decide it. Rows are handed over weighted, b_r = y_r a_r,
// one per row of `weighted`: the sum g = sum_r b_r is the score of a fit
// whose weights they are, M = sum_r b_r b_r'.
//
// A separating d has sum_r y_r a_r'd >= sqrt( d'Md ) (terms >= 0), so
// g'M^-1 g < 1/4 rules it out (g'd <= sqrt( g'M^-1 g ) sqrt( d'Md )). Sharper,
// for any v: the weights y'_r = y_r ( 1 - b_r'v ) have sum_r y'_r a_r =
// g - M v = e. Where every b_r'v <= 1/2 they are at least half the y_r, and
// a separating d would have
//   sqrt( d'Md ) / 2 <= sum_r y'_r a_r'd = e'd <= sqrt( e'M^-1 e ) sqrt( d'Md ),
// which e'M^-1 e < 1/4 contradicts for M positive definite. v = M^-1 g
// leaves e at rounding; and as b_r'v <= sqrt( b_r'M^-1 b_r ) sqrt( g'M^-1 g )
// with b_r'M^-1 b_r <= 1, this holds wherever the first bound does, and
// beyond it where the score's size is spread over many rows instead of
// resting on a few. Both are read only where M's least eigenvalue (on a
// unit diagonal) stands well above rounding: along a separation the
// weights of the rows it moves are nearly 0 and so is M along it, and a
// bound from a matrix that rounding has made up would prove what is false.
// *usable (where given) says whether they were read: false where M fails
// that test or something is not finite; *corrections (where given, and
// where they were read but the first bound did not prove it) each row's
// b_r'v. `sum` (where given) is g, the rows' column sums as
// weighted.colwise().sum() makes them, where the caller has them already.
namespace core {
	namespace impl {
		template< typename Rows >
		bool weights_rule_out_separation( Rows const& weighted, bool* usable = nullptr, Eigen::VectorXd* corrections = nullptr, Eigen::VectorXd const* sum = nullptr ) {
			bool ignored = false ;
			bool& read = usable ? *usable : ignored ;
			read = false ;
			Eigen::Index const p = weighted.cols() ;
			if( p == 0 || weighted.rows() == 0 || !weighted.allFinite() ) {
				return false ;
			}
			Eigen::VectorXd const g = sum ? *sum : Eigen::VectorXd( weighted.colwise().sum().transpose() ) ;
			Eigen::MatrixXd squares = Eigen::MatrixXd::Zero( p, p ) ;
			squares.template selfadjointView< Eigen::Lower >().rankUpdate( weighted.transpose() ) ;
			Eigen::VectorXd const scale = squares.diagonal().cwiseSqrt() ;
			if( !( scale.minCoeff() > 0 ) || !scale.allFinite() ) {
				return false ;
			}
			Eigen::MatrixXd const M = squares.template selfadjointView< Eigen::Lower >() ;
			Eigen::MatrixXd const scaled = scale.cwiseInverse().asDiagonal() * M * scale.cwiseInverse().asDiagonal() ;
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const solver( scaled ) ;
			if( solver.info() != Eigen::Success || !( solver.eigenvalues().minCoeff() > 1e-8 ) ) {
				return false ;
			}
			// x'M^-1 x, and M^-1 x, in the scaled units.
			auto const inverse_form = [&]( Eigen::VectorXd const& x ) {
				Eigen::VectorXd const along = solver.eigenvectors().transpose() * x.cwiseQuotient( scale ) ;
				return along.cwiseAbs2().cwiseQuotient( solver.eigenvalues() ).sum() ;
			} ;
			double const bound = inverse_form( g ) ;
			if( !std::isfinite( bound ) ) {
				return false ;
			}
			read = true ;
			if( bound < 0.25 ) {
				return true ;
			}
			Eigen::VectorXd const v = scale.cwiseInverse().asDiagonal()
				* ( solver.eigenvectors() * ( solver.eigenvectors().transpose() * g.cwiseQuotient( scale ) ).cwiseQuotient( solver.eigenvalues() ) ) ;
			if( !v.allFinite() ) {
				return false ;
			}
			Eigen::VectorXd const correction = weighted * v ;
			if( corrections ) {
				*corrections = correction ;
			}
			double const largest = correction.maxCoeff() ;
			if( !( largest <= 0.5 ) ) {
				return false ;
			}
			double const residual = inverse_form( g - M * v ) ;
			return residual < 0.25 ;
		}
	}
}

#endif
