/*
 * Translates host errno values into DOS error codes, and describes a DOS code by class, suggested
 * action and locus. The functions are plain switches without state, and each has a default, so an
 * unlisted value still gets an answer. A read-only host file system, for example, gives EROFS,
 * code 13h, class 03h, action 05h and locus 02h.
 */
#include "pc/dos/dos_errors.h"

#include <cerrno>

namespace pc::dos_error {

// Many host errors share one DOS code, so the errno cannot be recovered from the result. An errno
// of 0 would also come out as access denied; call this just after a failure.
uint16_t fromErrno(int error) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        // EEXIST becomes 05h, not kFileExists (50h); a caller that needs 50h has to choose it
        // itself.
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case ENOMEM:
            return kInsufficientMemory;
        case EROFS:
            return kWriteProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return kNotReady;
        case EIO:
            return kGeneralFailure;
        default:
            return kAccessDenied;
    }
}

uint8_t classOf(uint16_t error) {
    switch (error) {
        case kFileNotFound:
        case kPathNotFound:
        case kNoMoreFiles:
            return 0x08;  // not found
        case kTooManyOpenFiles:
        case kInsufficientMemory:
            return 0x01;  // out of resource
        case kAccessDenied:
        case kWriteProtected:
            return 0x03;  // authorization
        case kInvalidHandle:
        case kInvalidFunction:
        case kInvalidAccessCode:
        case kInvalidDrive:
            return 0x07;  // application error
        case kNotReady:
            return 0x02;  // temporary situation
        case kFileExists:
            return 0x0C;  // already exists
        default:
            return 0x0D;  // unknown
    }
}

uint8_t actionOf(uint16_t error) {
    switch (error) {
        case kNotReady:
        case kWriteProtected:
            return 0x05;  // prompt the user
        case kInsufficientMemory:
            return 0x04;  // abort after clean-up
        default:
            return 0x03;  // ask the user to re-enter
    }
}

// Errors not listed count as block device errors, including those about handles, such as
// kInvalidHandle.
uint8_t locusOf(uint16_t error) {
    switch (error) {
        case kInsufficientMemory:
            return 0x05;  // memory
        case kInvalidFunction:
            return 0x01;  // unknown
        default:
            return 0x02;  // block device
    }
}

}  // namespace pc::dos_error
