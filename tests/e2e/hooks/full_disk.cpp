// Linked into a copy of the program that the database tests run to see what a
// run does when its database can no longer grow, as on a full disk:
// TALIVEN_TEST_DATABASE_BYTES gives the size past which no write may extend
// a main database file. Such a write fails as the operating system's "no
// space" does under SQLite (SQLITE_FULL); writes within the file's size, as a
// rollback makes, and the journal's writes go through. The limit is put into
// a file system of SQLite's (a VFS wrapping the default one), registered as
// the default before main() runs; without the variable nothing changes.
#include <cstdlib>
#include <string>
#include <sqlite3.h>

namespace {
	sqlite3_vfs* real_vfs = nullptr ;
	sqlite3_int64 database_limit = 0 ;

	struct LimitedFile {
		sqlite3_file base ;
		sqlite3_file* real ;
		bool main_database ;
	} ;

	sqlite3_file* real_of( sqlite3_file* file ) {
		return reinterpret_cast< LimitedFile* >( file )->real ;
	}

	int file_close( sqlite3_file* file ) {
		sqlite3_file* real = real_of( file ) ;
		int const result = real->pMethods->xClose( real ) ;
		sqlite3_free( real ) ;
		return result ;
	}

	int file_read( sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset ) {
		return real_of( file )->pMethods->xRead( real_of( file ), buffer, amount, offset ) ;
	}

	int file_write( sqlite3_file* file, void const* buffer, int amount, sqlite3_int64 offset ) {
		LimitedFile* const limited = reinterpret_cast< LimitedFile* >( file ) ;
		if( limited->main_database && offset + amount > database_limit ) {
			sqlite3_int64 size = 0 ;
			limited->real->pMethods->xFileSize( limited->real, &size ) ;
			if( offset + amount > size ) {
				return SQLITE_FULL ;
			}
		}
		return limited->real->pMethods->xWrite( limited->real, buffer, amount, offset ) ;
	}

	int file_truncate( sqlite3_file* file, sqlite3_int64 size ) {
		return real_of( file )->pMethods->xTruncate( real_of( file ), size ) ;
	}

	int file_sync( sqlite3_file* file, int flags ) {
		return real_of( file )->pMethods->xSync( real_of( file ), flags ) ;
	}

	int file_size( sqlite3_file* file, sqlite3_int64* size ) {
		return real_of( file )->pMethods->xFileSize( real_of( file ), size ) ;
	}

	int file_lock( sqlite3_file* file, int level ) {
		return real_of( file )->pMethods->xLock( real_of( file ), level ) ;
	}

	int file_unlock( sqlite3_file* file, int level ) {
		return real_of( file )->pMethods->xUnlock( real_of( file ), level ) ;
	}

	int file_check_reserved_lock( sqlite3_file* file, int* result ) {
		return real_of( file )->pMethods->xCheckReservedLock( real_of( file ), result ) ;
	}

	int file_control( sqlite3_file* file, int operation, void* argument ) {
		return real_of( file )->pMethods->xFileControl( real_of( file ), operation, argument ) ;
	}

	int file_sector_size( sqlite3_file* file ) {
		return real_of( file )->pMethods->xSectorSize( real_of( file ) ) ;
	}

	int file_device_characteristics( sqlite3_file* file ) {
		return real_of( file )->pMethods->xDeviceCharacteristics( real_of( file ) ) ;
	}

	// Version 1: no shared memory (the database runs in rollback-journal
	// mode) and no memory mapping.
	sqlite3_io_methods const limited_methods = {
		1, file_close, file_read, file_write, file_truncate, file_sync, file_size, file_lock, file_unlock,
		file_check_reserved_lock, file_control, file_sector_size, file_device_characteristics,
		nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
	} ;

	int vfs_open( sqlite3_vfs*, char const* name, sqlite3_file* file, int flags, int* out_flags ) {
		LimitedFile* const limited = reinterpret_cast< LimitedFile* >( file ) ;
		limited->base.pMethods = nullptr ;
		limited->real = static_cast< sqlite3_file* >( sqlite3_malloc( real_vfs->szOsFile ) ) ;
		if( limited->real == nullptr ) {
			return SQLITE_NOMEM ;
		}
		limited->real->pMethods = nullptr ;
		int const result = real_vfs->xOpen( real_vfs, name, limited->real, flags, out_flags ) ;
		if( limited->real->pMethods == nullptr ) {
			sqlite3_free( limited->real ) ;
			return result == SQLITE_OK ? SQLITE_CANTOPEN : result ;
		}
		limited->main_database = ( flags & SQLITE_OPEN_MAIN_DB ) != 0 ;
		limited->base.pMethods = &limited_methods ;
		return result ;
	}

	int vfs_delete( sqlite3_vfs*, char const* name, int sync_directory ) {
		return real_vfs->xDelete( real_vfs, name, sync_directory ) ;
	}

	int vfs_access( sqlite3_vfs*, char const* name, int flags, int* result ) {
		return real_vfs->xAccess( real_vfs, name, flags, result ) ;
	}

	int vfs_full_pathname( sqlite3_vfs*, char const* name, int size, char* result ) {
		return real_vfs->xFullPathname( real_vfs, name, size, result ) ;
	}

	int vfs_randomness( sqlite3_vfs*, int size, char* result ) {
		return real_vfs->xRandomness( real_vfs, size, result ) ;
	}

	int vfs_sleep( sqlite3_vfs*, int microseconds ) {
		return real_vfs->xSleep( real_vfs, microseconds ) ;
	}

	int vfs_current_time( sqlite3_vfs*, double* result ) {
		return real_vfs->xCurrentTime( real_vfs, result ) ;
	}

	int vfs_get_last_error( sqlite3_vfs*, int size, char* result ) {
		return real_vfs->xGetLastError( real_vfs, size, result ) ;
	}

	sqlite3_vfs limited_vfs ;

	struct RegisterLimitedVfs {
		RegisterLimitedVfs() {
			char const* const value = std::getenv( "TALIVEN_TEST_DATABASE_BYTES" ) ;
			if( value == nullptr ) {
				return ;
			}
			database_limit = std::stoll( value ) ;
			real_vfs = sqlite3_vfs_find( nullptr ) ;
			limited_vfs = sqlite3_vfs() ;
			limited_vfs.iVersion = 1 ;
			limited_vfs.szOsFile = int( sizeof( LimitedFile ) ) ;
			limited_vfs.mxPathname = real_vfs->mxPathname ;
			limited_vfs.zName = "limited" ;
			limited_vfs.xOpen = vfs_open ;
			limited_vfs.xDelete = vfs_delete ;
			limited_vfs.xAccess = vfs_access ;
			limited_vfs.xFullPathname = vfs_full_pathname ;
			limited_vfs.xRandomness = vfs_randomness ;
			limited_vfs.xSleep = vfs_sleep ;
			limited_vfs.xCurrentTime = vfs_current_time ;
			limited_vfs.xGetLastError = vfs_get_last_error ;
			sqlite3_vfs_register( &limited_vfs, 1 ) ;
		}
	} const register_limited_vfs ;
}
